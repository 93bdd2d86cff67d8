// Injected into the top document of every page of the program, in the page's own script world,
// before the page's scripts run: the pages' side of the native bridge (command calls, native events)
// and the URL opener's click hook. It holds no channel to the native side itself: a call is an
// event on this document, which the bridge's own script world (the only one that can reach the
// native side) hears and answers with another. A frame of another origin cannot reach this
// document, and no frame has the bridge's world.
(() => {
  "use strict";
  const pending = new Map();
  const listeners = new Map();
  let nextCall = 1;
  let nextListener = 1;

  // Replies arrive as "<call id> <1 or 0><JSON text>".
  document.addEventListener("pavlune:reply", (event) => {
    const text = event.detail;
    if (typeof text !== "string") return;
    const space = text.indexOf(" ");
    const id = Number(text.slice(0, space));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const reply = text.slice(space + 1);
    let value;
    try {
      value = JSON.parse(reply.slice(1));
    } catch (error) {
      call.reject(String(error));
      return;
    }
    if (reply[0] === "1") call.resolve(value);
    else call.reject(value);
  });

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      let message;
      try {
        message = JSON.stringify({ cmd, args: args === undefined ? {} : args });
      } catch (error) {
        reject(String(error));
        return;
      }
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent("pavlune:call", { detail: id + " " + message }));
    });
  }

  function listen(event, handler) {
    const id = nextListener++;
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
