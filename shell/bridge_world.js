// Injected into the top document of every page of the program, in the bridge's own script world,
// which no page script and no frame can reach. It alone holds the channel to the native side and
// passes on the calls the top document's bridge makes as events on that document:
// "<call id> <message>" out, "<call id> <1 or 0><JSON text>" back.
(() => {
  "use strict";
  const channel = window.webkit.messageHandlers.bridge;

  function answer(id, reply) {
    document.dispatchEvent(new CustomEvent("pavlune:reply", { detail: id + " " + reply }));
  }

  document.addEventListener("pavlune:call", (event) => {
    const text = event.detail;
    if (typeof text !== "string") return;
    const space = text.indexOf(" ");
    const id = text.slice(0, space);
    channel.postMessage(text.slice(space + 1)).then(
      (reply) => answer(id, reply),
      (error) => answer(id, "0" + JSON.stringify(String(error))),
    );
  });
})();
