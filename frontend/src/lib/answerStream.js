// The chat answer's request, sent by the native client rather than the web view's own fetch. Once
// the page cancels a streamed answer, the web view's network process goes on reading it as fast as
// the origin sends it, and the page's next requests wait behind all it read. The native client
// reads only as far ahead as the page has asked, and a cancel ends the connection at once.
import { chatStreamApi } from "./api.js";
import { reportRejection } from "./log.js";

// What the web view says of a request that broke: an answer fails in the same words either way.
const LOAD_FAILED = "Load failed";
const encoder = new TextEncoder();
const NO_BODY_STATUSES = new Set([204, 205, 304]);

// POSTs `body` (a JSON text) to the origin's answer stream and gives, once the answer's status is
// known, a Response whose body is read through the native client as its reader asks for more.
// Aborting `signal` or cancelling the body ends the answer; a broken one fails as a fetch would.
export async function postAnswerStream(body, signal) {
  signal?.throwIfAborted();
  const stream = await chatStreamApi.open(body);
  // Whether the native side still holds the answer: it lets go by itself of one that ended.
  let held = true;
  let controller = null;
  const onAbort = () => {
    cancel();
    controller?.error(signal.reason);
  };
  const settled = () => signal?.removeEventListener("abort", onAbort);
  function cancel() {
    settled();
    if (!held) return;
    held = false;
    chatStreamApi.cancel(stream).catch(reportRejection);
  }
  signal?.addEventListener("abort", onAbort);
  // An abort while the answer was being opened fired before anyone listened.
  if (signal?.aborted) {
    cancel();
    throw signal.reason;
  }

  const read = () =>
    chatStreamApi.read(stream).then(
      (piece) => {
        if (piece.done) held = false;
        return piece;
      },
      () => {
        // A read that fails has ended the answer on the native side already.
        held = false;
        settled();
        if (signal?.aborted) throw signal.reason;
        throw new TypeError(LOAD_FAILED);
      },
    );

  const first = await read();
  if (first.status < 200 || first.status > 599) {
    cancel();
    throw new TypeError(LOAD_FAILED);
  }
  const take = (piece) => {
    if (piece.text !== "") controller.enqueue(encoder.encode(piece.text));
    if (piece.done) {
      settled();
      controller.close();
    }
  };
  // Only these statuses may have no body; any other answer that ended empty is an empty stream,
  // as the web view's own fetch gives it.
  if (NO_BODY_STATUSES.has(first.status)) {
    cancel();
    return new Response(null, { status: first.status });
  }
  const pieces = new ReadableStream({
    start(streamController) {
      controller = streamController;
      take(first);
    },
    pull: async () => take(await read()),
    cancel,
  });
  return new Response(pieces, { status: first.status });
}
