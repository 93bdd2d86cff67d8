import { describe, expect, it, vi } from "vitest";
import { AnswerTooLarge, MAX_BLOCK_CHARS, createDeltaReader, readAnswerStream } from "../src/lib/chatStream.js";

const encode = (text) => new TextEncoder().encode(text);
const data = (object) => `data: ${JSON.stringify(object)}\n\n`;

// Everything a stream may hold: multi-byte characters of two, three and four bytes, blocks that
// are not data, white space around a block, keys other than delta, an empty delta, a delta that is
// not text, and a last block that never gets its blank line.
const ANSWER = [
  data({ delta: "Crème " }),
  ": keep-alive\n\n",
  "event: ping\ndata: {\"delta\":\"skipped\"}\n\n",
  `  ${data({ delta: "brûlée “à la” " }).trimEnd()}  \n\n`,
  data({ delta: "" }),
  data({ delta: 42 }),
  data({ id: 7, delta: "🍳 and 🍽", model: "x" }),
  "data:{\"delta\":\"\\n\\n- done\"}\n\n",
  data({ delta: "dropped: no blank line after it" }).trimEnd(),
].join("");
const EXPECTED = ["Crème ", "brûlée “à la” ", "🍳 and 🍽", "\n\n- done"];
const BYTES = encode(ANSWER);

function readInPieces(pieces) {
  const deltas = [];
  const reader = createDeltaReader((delta) => deltas.push(delta));
  for (const piece of pieces) reader.push(piece);
  reader.end();
  return deltas;
}

describe("the answer stream reader", () => {
  it("gives the same pieces whatever byte the body is split at", () => {
    const splits = [];
    for (let at = 0; at <= BYTES.length; at++) {
      const deltas = readInPieces([BYTES.subarray(0, at), BYTES.subarray(at)]);
      if (JSON.stringify(deltas) !== JSON.stringify(EXPECTED)) splits.push({ at, deltas });
    }
    expect(splits).toEqual([]);
  });

  it("gives the same pieces when every byte arrives alone, or split at two places at once", () => {
    expect(readInPieces([...BYTES].map((byte) => Uint8Array.of(byte)))).toEqual(EXPECTED);
    const wrong = [];
    for (let a = 0; a < BYTES.length; a += 7)
      for (let b = a; b <= BYTES.length; b += 5) {
        const deltas = readInPieces([BYTES.subarray(0, a), BYTES.subarray(a, b), BYTES.subarray(b)]);
        if (JSON.stringify(deltas) !== JSON.stringify(EXPECTED)) wrong.push([a, b]);
      }
    expect(wrong).toEqual([]);
  });

  it("hands over each piece as soon as its block is complete", () => {
    const deltas = [];
    const reader = createDeltaReader((delta) => deltas.push(delta));
    reader.push(encode('data: {"delta":"one"}\n'));
    expect(deltas).toEqual([]);
    reader.push(encode('\ndata: {"delta":"tw'));
    expect(deltas).toEqual(["one"]);
    reader.push(encode('o"}\n\n'));
    expect(deltas).toEqual(["one", "two"]);
  });

  it("fails on a data block that is not JSON, after the pieces before it", () => {
    const deltas = [];
    const reader = createDeltaReader((delta) => deltas.push(delta));
    expect(() => reader.push(encode(data({ delta: "a" }) + "data: {this is not json\n\n" + data({ delta: "b" })))).toThrow(
      SyntaxError,
    );
    expect(deltas).toEqual(["a"]);
  });

  it("refuses a block that never ends and an answer beyond its bound", () => {
    const reader = createDeltaReader(() => {});
    expect(() => reader.push(encode("data: " + "x".repeat(MAX_BLOCK_CHARS)))).toThrow(AnswerTooLarge);

    const long = createDeltaReader(() => {});
    const block = encode(data({ delta: "y".repeat(60_000) }));
    expect(() => {
      for (let i = 0; i < 100; i++) long.push(block);
    }).toThrow(/answer larger than 4194304 bytes/);
  });
});

describe("readAnswerStream", () => {
  const streamOf = (pieces, { failAfter = false } = {}) => {
    const cancel = vi.fn();
    const queue = [...pieces];
    // One piece per read, as a network body delivers them; a failure comes after the last one.
    const body = new ReadableStream({
      pull(controller) {
        if (queue.length > 0) controller.enqueue(encode(queue.shift()));
        else if (failAfter) controller.error(new TypeError("Load failed"));
        else controller.close();
      },
      cancel,
    });
    return { body, cancel };
  };

  it("reads the body to its end", async () => {
    const deltas = [];
    await readAnswerStream(streamOf([data({ delta: "a" }), data({ delta: "b" })]).body, (d) => deltas.push(d));
    expect(deltas).toEqual(["a", "b"]);
  });

  it("passes on a broken body's failure, and stops reading at a bad block", async () => {
    const deltas = [];
    await expect(readAnswerStream(streamOf([data({ delta: "a" })], { failAfter: true }).body, (d) => deltas.push(d))).rejects.toThrow(
      "Load failed",
    );
    expect(deltas).toEqual(["a"]);

    const bad = streamOf(["data: nope\n\n", data({ delta: "never" })]);
    await expect(readAnswerStream(bad.body, () => {})).rejects.toThrow(SyntaxError);
    expect(bad.cancel).toHaveBeenCalled();
  });
});
