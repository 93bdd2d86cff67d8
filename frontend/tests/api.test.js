import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { apiGet, productApi, settingsApi, startupApi, subscribeWhileShown, suggest, webSearch, windowApi } from "../src/lib/api.js";
import { externalLinks } from "../src/lib/links.js";
import { installFakeBridge, removeFakeBridge } from "./fake-bridge.js";

const INFO = { brand: "Pavlune", emoji: "🍳", tagline: "Turn what you have into dinner." };

// A native side that refuses product_info `refusals` times (numbering its errors) before answering.
function nativeStartingUp(refusals) {
  let calls = 0;
  return installFakeBridge({
    respond: (cmd) => {
      if (cmd !== "product_info") throw `unexpected ${cmd}`;
      calls++;
      if (calls <= refusals) throw `not ready ${calls}`;
      return INFO;
    },
  });
}

afterEach(removeFakeBridge);

describe("productApi.info", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("asks again 150 ms after each refusal; a success on the third try comes after two waits", async () => {
    const bridge = nativeStartingUp(2);
    let info;
    productApi.info().then((value) => (info = value));

    await vi.advanceTimersByTimeAsync(149);
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.invoke).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(149);
    expect(info).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);

    expect(info).toEqual(INFO);
    expect(bridge.invoke).toHaveBeenCalledTimes(3);
    expect(bridge.invoke).toHaveBeenCalledWith("product_info", {});
  });

  it("fails with the 40th refusal only after waiting once more", async () => {
    const bridge = nativeStartingUp(40);
    let outcome;
    productApi.info().then(
      (value) => (outcome = { value }),
      (error) => (outcome = { error }),
    );

    await vi.advanceTimersByTimeAsync(150 * 40 - 1);
    expect(bridge.invoke).toHaveBeenCalledTimes(40);
    expect(outcome).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toEqual({ error: "not ready 40" });
  });

  it("without the native bridge fails with one predictable text", async () => {
    const outcome = productApi.info().catch((error) => error);
    await vi.advanceTimersByTimeAsync(150 * 40);
    expect(await outcome).toBe("native bridge unavailable");
  });
});

describe("command wrappers", () => {
  it.each([
    ["apiGet without an age", () => apiGet("/api/daily"), "api_get", { path: "/api/daily", maxAgeSec: 0 }],
    ["apiGet with an age", () => apiGet("/api/categories", 86400), "api_get", { path: "/api/categories", maxAgeSec: 86400 }],
    ["settingsApi.all", () => settingsApi.all(), "settings_all", {}],
    ["settingsApi.set", () => settingsApi.set("onboarded", "1"), "settings_set", { key: "onboarded", value: "1" }],
    ["windowApi.show", () => windowApi.show("quickadd"), "window_show", { label: "quickadd" }],
    ["windowApi.hide", () => windowApi.hide("quickadd"), "window_hide", { label: "quickadd" }],
    ["startupApi.get", () => startupApi.get(), "startup_get", {}],
    ["startupApi.set", () => startupApi.set(true), "startup_set", { enabled: true }],
    ["suggest", () => suggest("mac & cheese"), "api_get", { path: "/suggest?format=site&q=mac%20%26%20cheese", maxAgeSec: 300 }],
    ["webSearch", () => webSearch("pad thai/ä"), "api_get", { path: "/api/websearch?q=pad%20thai%2F%C3%A4", maxAgeSec: 3600 }],
    [
      "externalLinks.bing",
      () => externalLinks.bing("pad thai recipe"),
      "shell:open_url",
      { url: "https://www.bing.com/search?q=pad%20thai%20recipe&form=ORVENKO" },
    ],
    ["externalLinks.open", () => externalLinks.open("mailto:cook@example.org"), "shell:open_url", { url: "mailto:cook@example.org" }],
  ])("%s", async (_, call, cmd, args) => {
    const bridge = installFakeBridge({ respond: () => ({ data: { answer: 1 } }) });
    await call();
    expect(bridge.invoke).toHaveBeenCalledExactlyOnceWith(cmd, args);
  });

  it("suggest and webSearch hand over the reply's data", async () => {
    installFakeBridge({ respond: () => ({ data: { results: [] }, source: "live", fetchedAt: 1 }) });
    await expect(suggest("x")).resolves.toEqual({ results: [] });
    await expect(webSearch("x")).resolves.toEqual({ results: [] });
  });
});

describe("subscribeWhileShown", () => {
  it("delivers payloads until stopped, also when stopped before the listener was in place", async () => {
    const bridge = installFakeBridge();
    const seen = vi.fn();
    const stop = subscribeWhileShown("shopping-changed", seen);
    await Promise.resolve();
    bridge.emit("shopping-changed", { n: 1 });
    stop();
    bridge.emit("shopping-changed", { n: 2 });

    const early = vi.fn();
    subscribeWhileShown("net-state", early)();
    await Promise.resolve();
    bridge.emit("net-state", { offline: true });

    expect(seen.mock.calls).toEqual([[{ n: 1 }]]);
    expect(early).not.toHaveBeenCalled();
    expect(bridge.unlisten).toHaveBeenCalledTimes(2);
  });
});
