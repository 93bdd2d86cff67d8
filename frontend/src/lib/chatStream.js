// Reads the service's streamed answer: UTF-8 text made of blocks that each end with a blank line;
// a block that begins with "data:" carries a JSON object whose `delta` is the next piece of the
// answer. Other blocks are skipped, and text after the last blank line is dropped.

// Both bounds sit far above any real answer; past them the answer is refused instead of kept.
export const MAX_BLOCK_CHARS = 64 * 1024;
export const MAX_ANSWER_BYTES = 4 * 1024 * 1024;

const BLOCK_END = "\n\n";

export class AnswerTooLarge extends Error {}

// `push` takes the body's bytes as they arrive, in pieces of any size, and calls `onDelta` with
// each non-empty piece of text, in order. It throws the parse failure of a block that is not JSON.
export function createDeltaReader(onDelta) {
  const decoder = new TextDecoder("utf-8");
  let buffer = "";
  // Where to look for the next block end: the blank line may straddle two pieces.
  let searchFrom = 0;
  let bytes = 0;

  function takeBlock(block) {
    const trimmed = block.trim();
    if (!trimmed.startsWith("data:")) return;
    const delta = JSON.parse(trimmed.slice("data:".length))?.delta;
    if (typeof delta === "string" && delta !== "") onDelta(delta);
  }

  return {
    push(chunk) {
      bytes += chunk.byteLength;
      if (bytes > MAX_ANSWER_BYTES) throw new AnswerTooLarge(`answer larger than ${MAX_ANSWER_BYTES} bytes`);
      buffer += decoder.decode(chunk, { stream: true });
      let start = 0;
      for (let end = buffer.indexOf(BLOCK_END, searchFrom); end !== -1; end = buffer.indexOf(BLOCK_END, start)) {
        takeBlock(buffer.slice(start, end));
        start = end + BLOCK_END.length;
      }
      buffer = buffer.slice(start);
      searchFrom = Math.max(0, buffer.length - 1);
      if (buffer.length > MAX_BLOCK_CHARS) throw new AnswerTooLarge(`answer block larger than ${MAX_BLOCK_CHARS} characters`);
    },
    end() {
      buffer = "";
      searchFrom = 0;
    },
  };
}

// Reads a response body to its end through a delta reader. A failure of the body or of a block
// stops the request, so that nothing more of a broken answer is downloaded. A reply that has no
// body at all (a 204) is an answer that ended at once.
export async function readAnswerStream(body, onDelta) {
  if (body === null) return;
  const reader = body.getReader();
  const deltas = createDeltaReader(onDelta);
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      deltas.push(value);
    }
  } catch (error) {
    reader.cancel().catch(() => {});
    throw error;
  }
  deltas.end();
}
