// The frames of a word being typed and then held: "c", "ch", … "chicken", then the whole word twice
// more, so that the finished word stays a moment before typing starts over.
export function typingFrames(word) {
  const letters = Array.from(word ?? "");
  const frames = letters.map((_, i) => letters.slice(0, i + 1).join(""));
  return letters.length === 0 ? [] : [...frames, frames.at(-1), frames.at(-1)];
}
