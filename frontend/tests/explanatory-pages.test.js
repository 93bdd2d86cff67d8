import { cleanup, fireEvent, render, screen } from "@testing-library/svelte";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import ExtensionRoute from "../src/ExtensionRoute.svelte";
import WebAppRoute from "../src/WebAppRoute.svelte";
import { browserLink } from "../src/lib/browserLink.svelte.js";
import { typingFrames } from "../src/lib/typing.js";
import { removeFakeBridge } from "./fake-bridge.js";
import { installFakeNative } from "./fake-native.js";

const INFO = { brand: "Pavlune", base: "https://pavlune.orvenko.example", version: "0.2.1" };
const text = (element) => element.textContent.replace(/\s+/g, " ").trim();

let native;
beforeEach(() => {
  vi.useFakeTimers();
  native = installFakeNative();
});
afterEach(() => {
  cleanup();
  browserLink.stop();
  vi.useRealTimers();
  removeFakeBridge();
});

describe("typingFrames", () => {
  it.each([
    ["chicken", ["c", "ch", "chi", "chic", "chick", "chicke", "chicken", "chicken", "chicken"]],
    ["ab", ["a", "ab", "ab", "ab"]],
    ["🍳x", ["🍳", "🍳x", "🍳x", "🍳x"]],
    ["", []],
  ])("%s", (word, frames) => expect(typingFrames(word)).toEqual(frames));
});

describe("ExtensionPage", () => {
  const typed = (container) => container.querySelector(".omni .typed").firstChild?.textContent ?? "";
  const dropdown = (container) => [...container.querySelectorAll(".dd .ddrow")].map(text);

  it("types the word every 750 ms and shows the suggestions from the third letter to the held word, every 6750 ms", async () => {
    const { container } = render(ExtensionRoute, { info: INFO });
    const seen = [[typed(container), dropdown(container).length > 0]];
    for (let tick = 0; tick < 12; tick++) {
      await vi.advanceTimersByTimeAsync(750);
      seen.push([typed(container), dropdown(container).length > 0]);
    }
    expect(seen).toEqual([
      ["", false],
      ["c", false],
      ["ch", false],
      ["chi", true],
      ["chic", true],
      ["chick", true],
      ["chicke", true],
      ["chicken", true],
      ["chicken", true],
      ["chicken", true],
      ["c", false],
      ["ch", false],
      ["chi", true],
    ]);
    expect(dropdown(container)).toEqual([
      "Saved: Brown Stew Chicken Favorite · Jamaican Saved",
      "chi — recipes on Pavlune Recipes, cook mode & shopping list",
      "🔍 chi recipes easy — Bing Search",
      "🔍 chi thighs oven — Bing Search",
      "🔍 chi soup — Bing Search",
    ]);
  });

  it("stands still with the word typed out on a desktop set to reduce motion", async () => {
    vi.stubGlobal("matchMedia", (query) => ({ matches: query === "(prefers-reduced-motion: reduce)" }));
    try {
      const { container } = render(ExtensionRoute, { info: INFO });
      await vi.advanceTimersByTimeAsync(0);
      expect(typed(container)).toBe("chicken");
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("stops typing when the page goes", async () => {
    const { unmount } = render(ExtensionRoute, { info: INFO });
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("explains the extension, its permission and its value, and sets it up in two steps", async () => {
    const { container } = render(ExtensionRoute, { info: INFO });
    expect(text(container.querySelector("h1"))).toBe("🧩 Pavlune Search — Chrome extension");
    expect(text(container.querySelector(".sub"))).toBe(
      "A default-search extension for Google Chrome and Edge. It puts Pavlune in the address bar, and once you connect this browser, your saved things come first.",
    );
    expect(text(container.querySelector(".ntp"))).toBe("b Default search engine: Pavlune · results by Microsoft Bing");
    expect(container.querySelector('[title="Extensions"]').textContent).toBe("🧩");
    expect(container.querySelector('[title="Pavlune Search (pinned)"]')).not.toBeNull();
    expect(text(container.querySelector(".dialog"))).toBe(
      "Add “Pavlune Search”? It can: Change your search settings to: pavlune.orvenko.example Cancel Add extension",
    );
    expect(container.querySelectorAll(".dialog button")).toHaveLength(0);
    expect([...container.querySelectorAll("h2")].map(text)).toEqual(["What it adds — beyond search", "Set it up: two steps"]);
    expect([...container.querySelectorAll(".cards:not(.setup) .feature b")].map(text)).toEqual([
      "Your saved recipes, first",
      "Real recipes from the bar",
      "Back in the app, ready to cook",
      "Search only, no permissions",
    ]);
    expect([...container.querySelectorAll(".setup .feature > b")].map(text)).toEqual(["Add the extension", "Connect this browser"]);
    expect(container.querySelector(".setup .bl b").textContent).toBe("your favorite recipes");

    await fireEvent.click(screen.getByRole("button", { name: "Get the extension ↗" }));
    expect(native.opened).toEqual([INFO.base + "/extension?src=app"]);
  });
});

describe("WebAppPage", () => {
  it("shows the web version with the host, and opens it and the support mail", async () => {
    const { container } = render(WebAppRoute, { info: INFO });
    expect(text(container.querySelector(".phone"))).toBe("Pavlune pavlune.orvenko.example");
    expect(text(container.querySelector("h1"))).toBe("Pavlune, everywhere.");
    expect(text(container.querySelector(".lead"))).toBe(
      "Your saved recipes and shopping list — on the web too, so they’re with you in the supermarket.",
    );
    expect([...container.querySelectorAll(".pitch li")].map(text)).toEqual([
      "Same favorites and shopping list as this app, ticked off on your phone.",
      "Cook Mode works on a tablet propped on the counter.",
      "Installs on Android and iPhone like an app — no store needed.",
    ]);
    expect([...container.querySelectorAll(".steps .card p")].map(text)).toEqual([
      "Open pavlune.orvenko.example in Chrome → tap Install app in the menu (or the button on the page). It lands on your home screen and opens full-screen.",
      "Open pavlune.orvenko.example in Safari → Share → Add to Home Screen. Same app, full screen, no App Store needed.",
      "The desktop app adds what a browser can't: background checks, native notifications, hotkeys and tray. The web app and the desktop app talk to the same service.",
    ]);
    expect(container.querySelector(".steps code").textContent).toBe("pavlune.orvenko.example");
    expect(text(container.querySelector(".wa > .tiny"))).toBe("Support: support@pavlune.orvenko.example · A Orvenko product");

    await fireEvent.click(screen.getByRole("button", { name: "Open pavlune.orvenko.example ↗" }));
    await fireEvent.click(screen.getByRole("button", { name: "support@pavlune.orvenko.example" }));
    expect(native.opened).toEqual([INFO.base, "mailto:support@pavlune.orvenko.example"]);
  });
});
