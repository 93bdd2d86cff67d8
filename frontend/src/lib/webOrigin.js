// Requests the pages send themselves to the product's web origin: no native cache, no offline flag.

const JSON_HEADERS = Object.freeze({ "content-type": "application/json" });

// Far above any answer these requests expect, far below what could hurt the page.
export const MAX_REPLY_BYTES = 256 * 1024;

// `signal`, when given, aborts the request.
export function postJson(url, body, signal) {
  return fetch(url, { method: "POST", headers: { ...JSON_HEADERS }, body: JSON.stringify(body), signal });
}

// Reads a reply of at most `limit` bytes as one JSON value. A longer one fails as soon as it is
// known to be longer, before anything of it is parsed or kept.
export async function readJsonReply(response, limit = MAX_REPLY_BYTES) {
  const declared = Number(response.headers.get("content-length"));
  if (declared > limit) throw new Error(`reply of ${declared} bytes is too large`);
  if (!response.body) return JSON.parse(await response.text());

  const reader = response.body.getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > limit) {
      reader.cancel().catch(() => {});
      throw new Error(`reply of more than ${limit} bytes is too large`);
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.byteLength;
  }
  return JSON.parse(new TextDecoder().decode(bytes));
}
