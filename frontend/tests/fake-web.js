import { vi } from "vitest";

// Stands in for the network under the page's fetch: each request to the web origin is answered by
// the route for its path, which gets the parsed body and gives a reply made with the helpers
// below. Bodies are timed with setTimeout, so fake timers pace a stream, and an aborted request
// fails the way the web view fails it.
export function installFakeWeb(routes) {
  const requests = [];
  const fetch = vi.fn(async (url, init = {}) => {
    const { pathname } = new URL(url);
    const request = { url, path: pathname, method: init.method, headers: init.headers, body: init.body, signal: init.signal };
    requests.push(request);
    const route = routes[pathname];
    if (!route) throw new TypeError("Load failed");
    const reply = await route(JSON.parse(init.body ?? "null"), request);
    if (init.signal?.aborted) throw new DOMException("Fetch is aborted", "AbortError");
    return reply(init.signal);
  });
  vi.stubGlobal("fetch", fetch);
  return { fetch, requests, to: (path) => requests.filter((request) => request.path === path) };
}

const encoder = new TextEncoder();

// A reply whose body arrives in `pieces` (texts or byte arrays), `gapMs` apart; `fail` ends it
// with a broken connection after the last piece.
export function streamReply(pieces, { status = 200, gapMs = 10, fail = false } = {}) {
  return (signal) => {
    const queue = pieces.map((piece) => (typeof piece === "string" ? encoder.encode(piece) : piece));
    let timer;
    const body = new ReadableStream({
      start(controller) {
        signal?.addEventListener("abort", () => {
          clearTimeout(timer);
          controller.error(new DOMException("Fetch is aborted", "AbortError"));
        });
      },
      pull(controller) {
        return new Promise((resolve) => {
          timer = setTimeout(() => {
            if (queue.length > 0) controller.enqueue(queue.shift());
            else if (fail) controller.error(new TypeError("Load failed"));
            else controller.close();
            resolve();
          }, gapMs);
        });
      },
    });
    return new Response(body, { status, headers: { "content-type": "text/event-stream" } });
  };
}

export const deltas = (...texts) => texts.map((delta) => `data: ${JSON.stringify({ delta })}\n\n`);

export const jsonReply =
  (value, status = 200) =>
  () =>
    new Response(JSON.stringify(value), { status, headers: { "content-type": "application/json" } });

// A null text gives a reply without a body, as a 204 has.
export const textReply =
  (text, status = 200) =>
  () =>
    new Response(text, { status });

// A reply the test lets go of: `release(reply)` answers the request with it.
export function heldReply() {
  let release;
  const held = new Promise((resolve) => (release = resolve));
  return { route: () => held, release };
}
