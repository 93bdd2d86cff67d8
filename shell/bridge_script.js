// Injected into every page of the program before its own scripts run. It is the pages' side of the
// native bridge: command calls, native events and the URL opener's click hook.
(() => {
  "use strict";
  const channel = window.webkit.messageHandlers.pavlune;
  const listeners = new Map();
  let nextId = 1;

  function invoke(cmd, args) {
    return channel.postMessage(JSON.stringify({ cmd, args: args === undefined ? {} : args })).then((reply) => {
      const value = JSON.parse(reply.slice(1));
      if (reply[0] === "1") return value;
      throw value;
    });
  }

  function listen(event, handler) {
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return id;
  }

  function unlisten(event, id) {
    const set = listeners.get(event);
    if (set) set.delete(id);
  }

  // Called by the native side for each event addressed to this page.
  function emit(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const handler of [...set.values()]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  const openable = ["http:", "https:", "mailto:", "tel:"];
  const pageHook = "%PAGE_HOOK%" === "on";
  if (pageHook) document.addEventListener(
    "click",
    (event) => {
      if (event.button !== 0 || event.altKey || event.metaKey || event.defaultPrevented) return;
      const link = event.target instanceof Element ? event.target.closest("a[href]") : null;
      if (!link) return;
      if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
      let url;
      try {
        url = new URL(link.href, document.baseURI);
      } catch {
        return;
      }
      if (!openable.includes(url.protocol)) return;
      event.preventDefault();
      invoke("shell:open_url", { url: url.href }).catch((error) => console.error(error));
    },
    true,
  );

  Object.defineProperty(window, "__pavlune", {
    value: Object.freeze({ invoke, listen, unlisten, emit, label: "%LABEL%" }),
    writable: false,
    configurable: false,
  });
})();
