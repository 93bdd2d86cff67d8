import { afterEach, describe, expect, it, vi } from "vitest";
import { forwardLog, installErrorForwarding, reportRejection } from "../src/lib/log.js";
import { installFakeBridge, removeFakeBridge } from "./fake-bridge.js";

function loggedLines(bridge) {
  return bridge.invoke.mock.calls.filter(([cmd]) => cmd === "js_log").map(([, args]) => args);
}

let uninstall = () => {};
afterEach(() => {
  uninstall();
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("forwardLog", () => {
  it.each([
    ["a native side that refuses later", () => installFakeBridge({ respond: () => Promise.reject("log full") })],
    ["a native side that throws at once", () => (window.__pavlune = { invoke: () => { throw new Error("gone"); } })],
    ["no native side", () => {}],
  ])("returns at once and swallows the failure with %s", async (_, setUp) => {
    setUp();
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    expect(forwardLog("info", "hello")).toBeUndefined();
    await new Promise((resolve) => setTimeout(resolve, 0));
    process.off("unhandledRejection", unhandled);
    expect(unhandled).not.toHaveBeenCalled();
  });
});

describe("installErrorForwarding", () => {
  it("forwards errors, rejections and console.error with their texts, and nothing else", () => {
    const bridge = installFakeBridge();
    const previous = vi.fn();
    console.error = previous;
    for (const method of ["log", "warn"]) vi.spyOn(console, method).mockImplementation(() => {});
    uninstall = installErrorForwarding();

    window.dispatchEvent(
      new ErrorEvent("error", { message: "timer is undefined", filename: "pavlune://app/assets/cook-x.js", lineno: 3 }),
    );
    const withStack = new Error("recipe not found");
    withStack.stack = "Error: recipe not found\n    at load (main.js:4:2)";
    for (const reason of [withStack, "plain text", 42]) {
      const rejection = new Event("unhandledrejection");
      rejection.reason = reason;
      window.dispatchEvent(rejection);
    }
    console.error("saving failed:", 5, null);
    console.warn("stays in the page");
    console.log("stays in the page");

    expect(loggedLines(bridge)).toEqual([
      { level: "error", msg: "timer is undefined @ pavlune://app/assets/cook-x.js:3" },
      { level: "error", msg: "unhandled: Error: recipe not found\n    at load (main.js:4:2)" },
      { level: "error", msg: "unhandled: plain text" },
      { level: "error", msg: "unhandled: 42" },
      { level: "error", msg: "saving failed: 5 null" },
    ]);
    expect(previous).toHaveBeenCalledExactlyOnceWith("saving failed:", 5, null);
  });

  it("stops forwarding once undone, and a deliberate report reads like an unhandled one", () => {
    const bridge = installFakeBridge();
    const previous = vi.fn();
    console.error = previous;
    uninstall = installErrorForwarding();
    uninstall();
    console.error("after");
    window.dispatchEvent(new ErrorEvent("error", { message: "after" }));
    reportRejection("Command cook_open not found");

    expect(console.error).toBe(previous);
    expect(loggedLines(bridge)).toEqual([{ level: "error", msg: "unhandled: Command cook_open not found" }]);
  });
});
