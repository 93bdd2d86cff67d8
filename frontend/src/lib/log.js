import { invoke } from "./shell.js";

// Stack frames kept per error: enough to find the place, short enough for one log record.
const STACK_FRAMES = 3;

// Logging must never become a second failure, so a refused or missing bridge is ignored.
export function forwardLog(level, msg) {
  return invoke("js_log", { level, msg }).catch(() => {});
}

function describeError(error) {
  const message = `${error.name ?? "Error"}: ${error.message}`;
  // V8 repeats the message as the stack's first line; WebKit starts straight with the frames.
  const frames = String(error.stack ?? "")
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line && line !== message && line !== error.message)
    .slice(0, STACK_FRAMES);
  return [message, ...frames].join(" | ");
}

function describe(value) {
  if (value instanceof Error) return describeError(value);
  if (typeof value === "string") return value;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

function describeErrorEvent(event) {
  if (event.error != null) return describe(event.error);
  const where = event.filename ? ` (${event.filename}:${event.lineno}:${event.colno})` : "";
  return `${event.message}${where}`;
}

// Forwards the page's uncaught errors, unhandled rejections and console.error calls to the native
// log, plus one line saying the page has started. Returns a function that undoes it.
export function installPageLogger(pageName) {
  const onError = (event) => forwardLog("error", describeErrorEvent(event));
  const onRejection = (event) => forwardLog("error", `Unhandled rejection: ${describe(event.reason)}`);
  const originalConsoleError = console.error;

  window.addEventListener("error", onError);
  window.addEventListener("unhandledrejection", onRejection);
  console.error = (...args) => {
    originalConsoleError.apply(console, args);
    forwardLog("error", args.map(describe).join(" "));
  };
  forwardLog("info", "frontend booted " + pageName);

  return () => {
    window.removeEventListener("error", onError);
    window.removeEventListener("unhandledrejection", onRejection);
    console.error = originalConsoleError;
  };
}
