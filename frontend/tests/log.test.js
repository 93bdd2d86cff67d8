import { afterEach, describe, expect, it, vi } from "vitest";
import { forwardLog, installPageLogger } from "../src/lib/log.js";
import { installFakeBridge, removeFakeBridge } from "./fake-bridge.js";

function loggedLines(bridge) {
  return bridge.invoke.mock.calls.filter(([cmd]) => cmd === "js_log").map(([, args]) => args);
}

// The page's console output is not under test; only what reaches the native side is.
function silenceConsole() {
  for (const method of ["log", "warn"]) vi.spyOn(console, method).mockImplementation(() => {});
  return vi.spyOn(console, "error").mockImplementation(() => {});
}

let uninstall = () => {};
afterEach(() => {
  uninstall();
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("forwardLog", () => {
  it.each([
    ["a refusing native side", () => installFakeBridge({ respond: () => Promise.reject("log full") })],
    ["no native side", () => {}],
  ])("swallows the failure with %s", async (_, setUp) => {
    setUp();
    await expect(forwardLog("info", "hello")).resolves.toBeUndefined();
  });
});

describe("installPageLogger", () => {
  it("sends the boot line, then errors, rejections and console.error, and nothing else", async () => {
    const bridge = installFakeBridge();
    silenceConsole();
    uninstall = installPageLogger("cook");

    const thrown = new TypeError("timer is undefined");
    thrown.stack = "TypeError: timer is undefined\n    at tick (cook.js:3:9)\n    at run (cook.js:9:1)";
    window.dispatchEvent(new ErrorEvent("error", { error: thrown, message: thrown.message }));
    window.dispatchEvent(
      new ErrorEvent("error", { message: "Script error.", filename: "pavlune://app/x.js", lineno: 4, colno: 2 }),
    );
    const rejection = new Event("unhandledrejection");
    rejection.reason = "recipe not found";
    window.dispatchEvent(rejection);
    console.error("saving failed:", { code: 5 });
    console.warn("ignored");
    console.log("ignored");

    expect(loggedLines(bridge)).toEqual([
      { level: "info", msg: "frontend booted cook" },
      { level: "error", msg: "TypeError: timer is undefined | at tick (cook.js:3:9) | at run (cook.js:9:1)" },
      { level: "error", msg: "Script error. (pavlune://app/x.js:4:2)" },
      { level: "error", msg: "Unhandled rejection: recipe not found" },
      { level: "error", msg: 'saving failed: {"code":5}' },
    ]);
  });

  it("keeps WebKit's frame-only stacks and stops forwarding once undone", () => {
    const bridge = installFakeBridge();
    const originalError = silenceConsole();
    uninstall = installPageLogger("main");
    const thrown = new Error("boom");
    thrown.stack = "explode@pavlune://app/assets/main.js:1:20\nglobal code@pavlune://app/assets/main.js:1:40";
    console.error(thrown);

    uninstall();
    console.error("after");
    window.dispatchEvent(new ErrorEvent("error", { message: "after" }));

    expect(console.error).toBe(originalError);
    expect(loggedLines(bridge).map(({ msg }) => msg)).toEqual([
      "frontend booted main",
      "Error: boom | explode@pavlune://app/assets/main.js:1:20 | global code@pavlune://app/assets/main.js:1:40",
    ]);
  });
});
