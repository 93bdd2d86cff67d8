import { afterEach, expect, it } from "vitest";
import { postAnswerStream } from "../src/lib/answerStream.js";
import { installFakeCommands, removeFakeBridge } from "./fake-bridge.js";

afterEach(removeFakeBridge);

// An answer that never ends, whose opening waits until the test lets it go.
function endlessAnswer() {
  let open;
  const opened = new Promise((resolve) => (open = resolve));
  const bridge = installFakeCommands({
    label: "main",
    commands: {
      chat_open: () => opened.then(() => 7),
      chat_read: () => ({ status: 200, text: "more ", done: false }),
      chat_cancel: () => null,
    },
  });
  return { bridge, open };
}

it("ends the native request when the page lets go while it is still being opened", async () => {
  const { bridge, open } = endlessAnswer();
  const abandon = new AbortController();
  const answer = postAnswerStream("{}", abandon.signal);
  abandon.abort(new DOMException("gone", "AbortError"));
  open();

  await expect(answer).rejects.toThrow("gone");
  expect(bridge.calls("chat_cancel")).toEqual([{ stream: 7 }]);
  expect(bridge.calls("chat_read")).toEqual([]);
});
