// Injected into the top document of every page of the program, in the bridge's own script world,
// which no page script and no frame can reach. It alone holds the channel to the native side, and
// it passes on only what the top document posted to itself: a message from any frame is refused,
// and the first such refusal is reported so that the native side can log it.
(() => {
  "use strict";
  const channel = window.webkit.messageHandlers.bridge;
  const pageOrigin = "%ORIGIN%";
  let refusalReported = false;

  function answer(id, reply) {
    document.dispatchEvent(new CustomEvent("pavlune:reply", { detail: id + " " + reply }));
  }

  window.addEventListener("message", (event) => {
    const data = event.data;
    if (data === null || typeof data !== "object" || !("pavlune" in data)) return;
    if (event.source !== window || event.origin !== pageOrigin) {
      if (!refusalReported) {
        refusalReported = true;
        channel.postMessage(JSON.stringify({ refused: String(event.origin) })).catch(() => {});
      }
      return;
    }
    const { pavlune: id, message } = data;
    if (typeof id !== "number" || typeof message !== "string") return;
    channel.postMessage(message).then(
      (reply) => answer(id, reply),
      (error) => answer(id, "0" + JSON.stringify(String(error))),
    );
  });
})();
