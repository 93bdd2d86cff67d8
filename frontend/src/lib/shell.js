// The only module that touches the object the native side injects before any page script runs.
// Everything else in the front end reaches the native side through these functions, so a page
// opened in a plain browser fails in one predictable way instead of throwing at random places.

const BRIDGE_UNAVAILABLE = "native bridge unavailable";

function bridge() {
  return globalThis.window?.__pavlune;
}

export function invoke(cmd, args = {}) {
  const native = bridge();
  if (!native) return Promise.reject(BRIDGE_UNAVAILABLE);
  try {
    return Promise.resolve(native.invoke(cmd, args));
  } catch (error) {
    return Promise.reject(error);
  }
}

export async function listen(event, handler) {
  const native = bridge();
  if (!native) throw BRIDGE_UNAVAILABLE;
  const id = native.listen(event, handler);
  let listening = true;
  // Safe to call more than once: components tend to unlisten both on teardown and on error paths.
  return () => {
    if (!listening) return;
    listening = false;
    native.unlisten(event, id);
  };
}

export function openUrl(url) {
  return invoke("shell:open_url", { url });
}

const windowOp = (op) => () => invoke("shell:window", { op });

export const currentWindow = Object.freeze({
  get label() {
    return bridge()?.label ?? null;
  },
  show: windowOp("show"),
  hide: windowOp("hide"),
  setFocus: windowOp("set_focus"),
  minimize: windowOp("minimize"),
  startDragging: windowOp("start_dragging"),
});
