// Named wrappers of the native commands, as appApi.js and log.js have theirs. The native table of
// the commands and their argument keys is app/command_table.json; a test holds every wrapper to it.
import { invoke, listen } from "./shell.js";
import { retryWhileRejected, STARTUP_RETRY } from "./retry.js";

export const productApi = Object.freeze({
  info: () => retryWhileRejected(() => invoke("product_info"), STARTUP_RETRY),
});

// Reads through the native web cache; `maxAgeSec` is how old a cached answer may be.
export function apiGet(path, maxAgeSec = 0) {
  return invoke("api_get", { path, maxAgeSec });
}

// The chat answer, streamed by the native client: `open` sends the request body (a JSON text) and
// gives the answer's number, each `read` the next piece ({status, text, done}) once there is one,
// `cancel` ends the answer and its connection.
export const chatStreamApi = Object.freeze({
  open: (body) => invoke("chat_open", { body }),
  read: (stream) => invoke("chat_read", { stream }),
  cancel: (stream) => invoke("chat_cancel", { stream }),
});

export const settingsApi = Object.freeze({
  all: () => invoke("settings_all"),
  set: (key, value) => invoke("settings_set", { key, value }),
});

export const windowApi = Object.freeze({
  show: (label) => invoke("window_show", { label }),
  hide: (label) => invoke("window_hide", { label }),
});

export const startupApi = Object.freeze({
  get: () => invoke("startup_get"),
  set: (enabled) => invoke("startup_set", { enabled }),
});

// Hands out (once) the route a deep link left pending, or null.
export const frontendReady = () => invoke("frontend_ready");

// The handler gets the event's payload alone; the promise gives the function that stops listening.
export function subscribe(event, handler) {
  return listen(event, handler);
}

// For a component: listens from now until the returned function is called, also when that happens
// before the listener is in place.
export function subscribeWhileShown(event, handler) {
  let stopped = false;
  let remove = null;
  subscribe(event, (payload) => {
    if (!stopped) handler(payload);
  }).then(
    (remover) => {
      if (stopped) remover();
      else remove = remover;
    },
    () => {},
  );
  return () => {
    stopped = true;
    remove?.();
  };
}

export const suggest = (text) =>
  apiGet("/suggest?format=site&q=" + encodeURIComponent(text), 300).then((reply) => reply.data);

export const webSearch = (query) =>
  apiGet("/api/websearch?q=" + encodeURIComponent(query), 3600).then((reply) => reply.data);
