import { invoke } from "./shell.js";

// Logging must never become a second failure: a refused call or a missing bridge is dropped here.
export function forwardLog(level, msg) {
  try {
    invoke("js_log", { level, msg }).catch(() => {});
  } catch {
    // nothing left to report it to
  }
}

// The one text for a failure nobody handles, used both by the page-wide forwarding and by the
// places that hand a failed command over to the log on purpose.
export function reportRejection(reason) {
  forwardLog("error", "unhandled: " + (reason?.stack ? reason.stack : String(reason)));
}

// Forwards the page's uncaught errors, unhandled rejections and console.error calls to the native
// log. Returns a function that undoes it.
export function installErrorForwarding() {
  const onError = (event) => forwardLog("error", `${event.message} @ ${event.filename}:${event.lineno}`);
  const onRejection = (event) => reportRejection(event.reason);
  const previousConsoleError = console.error;

  window.addEventListener("error", onError);
  window.addEventListener("unhandledrejection", onRejection);
  console.error = (...args) => {
    forwardLog("error", args.map(String).join(" "));
    previousConsoleError.apply(console, args);
  };

  return () => {
    window.removeEventListener("error", onError);
    window.removeEventListener("unhandledrejection", onRejection);
    console.error = previousConsoleError;
  };
}
