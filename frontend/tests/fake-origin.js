import { vi } from "vitest";

// Stands in for the product's web origin at the page's own fetch: `answer` gets each request (its
// body parsed) and returns the Response, or a promise of one, or throws as a network failure would.
export function installFakeOrigin(answer) {
  const requests = [];
  const fetch = vi.fn(async (url, init = {}) => {
    const request = {
      url: String(url),
      path: new URL(url).pathname,
      method: init.method ?? "GET",
      headers: init.headers ?? {},
      rawBody: init.body,
      body: init.body === undefined ? undefined : JSON.parse(init.body),
    };
    requests.push(request);
    return answer(request);
  });
  vi.stubGlobal("fetch", fetch);
  return { requests, to: (path) => requests.filter((request) => request.path === path) };
}

export const jsonReply = (value, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { "content-type": "application/json" } });

// A promise of a reply that the test settles when it wants to.
export function heldReply() {
  let settle;
  const promise = new Promise((resolve) => (settle = resolve));
  return { promise, send: (response) => settle(response) };
}
