import { afterEach, describe, expect, it, vi } from "vitest";
import { currentWindow, invoke, listen, openUrl } from "../src/lib/shell.js";
import { installFakeBridge, removeFakeBridge } from "./fake-bridge.js";

afterEach(removeFakeBridge);

describe("invoke", () => {
  it("passes the command to the native side and settles with its answer", async () => {
    const bridge = installFakeBridge({
      respond: (cmd, args) => {
        if (cmd === "fails") throw "no such recipe";
        return { cmd, args };
      },
    });

    await expect(invoke("recipe_get", { id: 7 })).resolves.toEqual({ cmd: "recipe_get", args: { id: 7 } });
    await expect(invoke("no_args")).resolves.toEqual({ cmd: "no_args", args: {} });
    await expect(invoke("fails")).rejects.toBe("no such recipe");
    expect(bridge.invoke).toHaveBeenCalledTimes(3);
  });

  it("rejects every call without the native side, also the shell and window helpers", async () => {
    for (const call of [() => invoke("product_info"), () => openUrl("https://example.org"), currentWindow.show]) {
      await expect(call()).rejects.toBe("native bridge unavailable");
    }
    await expect(listen("changed", () => {})).rejects.toBe("native bridge unavailable");
    expect(currentWindow.label).toBeNull();
  });
});

describe("shell commands", () => {
  it.each([
    ["show", () => currentWindow.show(), "shell:window", { op: "show" }],
    ["hide", () => currentWindow.hide(), "shell:window", { op: "hide" }],
    ["setFocus", () => currentWindow.setFocus(), "shell:window", { op: "set_focus" }],
    ["minimize", () => currentWindow.minimize(), "shell:window", { op: "minimize" }],
    ["startDragging", () => currentWindow.startDragging(), "shell:window", { op: "start_dragging" }],
    ["openUrl", () => openUrl("mailto:cook@example.org"), "shell:open_url", { url: "mailto:cook@example.org" }],
  ])("%s sends %s", async (_, call, cmd, args) => {
    const bridge = installFakeBridge();
    await call();
    expect(bridge.invoke).toHaveBeenCalledExactlyOnceWith(cmd, args);
  });

  it("reads the label of the window it runs in", () => {
    installFakeBridge({ label: "quickadd" });
    expect(currentWindow.label).toBe("quickadd");
  });
});

describe("listen", () => {
  it("delivers events until the returned function is called, and only once unlistens", async () => {
    const bridge = installFakeBridge();
    const seen = vi.fn();
    const other = vi.fn();
    const unlisten = await listen("list_changed", seen);
    await listen("list_changed", other);

    bridge.emit("list_changed", { count: 1 });
    bridge.emit("timer_done", { id: 3 });
    unlisten();
    unlisten();
    bridge.emit("list_changed", { count: 2 });

    expect(seen.mock.calls).toEqual([[{ count: 1 }]]);
    expect(other.mock.calls).toEqual([[{ count: 1 }], [{ count: 2 }]]);
    expect(bridge.unlisten).toHaveBeenCalledTimes(1);
  });
});
