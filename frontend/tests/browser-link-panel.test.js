import { cleanup, fireEvent, render, screen } from "@testing-library/svelte";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import BrowserLinkPanel from "../src/lib/BrowserLinkPanel.svelte";
import OpenedFromBrowser from "../src/lib/OpenedFromBrowser.svelte";
import { browserLink, linkState } from "../src/lib/browserLink.svelte.js";
import { removeFakeBridge } from "./fake-bridge.js";
import { installFakeNative } from "./fake-native.js";
import { installFakeOrigin, jsonReply } from "./fake-origin.js";

const INFO = { brand: "Pavlune", base: "https://pavlune.orvenko.example", version: "0.2.1" };
const TOKEN = "0123456789abcdef0123456789abcdef";
const text = (element) => element.textContent.replace(/\s+/g, " ").trim();
const buttons = (container) => [...container.querySelectorAll("button")].map((b) => ({ text: text(b), disabled: b.disabled }));

let native;
let origin;

async function startLink({ settings = {}, polls = () => ({ browser: false }) } = {}) {
  native = installFakeNative({ settings });
  origin = installFakeOrigin((request) => {
    if (request.path === "/api/link/status") return jsonReply(polls());
    if (request.path === "/api/link/sync") return jsonReply({ browser: false, items: 0 });
    return jsonReply({});
  });
  await browserLink.init(INFO, async () => []);
}

beforeEach(() => vi.useFakeTimers());

afterEach(() => {
  cleanup();
  browserLink.stop();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  removeFakeBridge();
  location.hash = "";
});

describe("BrowserLinkPanel", () => {
  it.each([
    {
      state: { token: "" },
      lines: [
        "Show your favorite recipes first in your browser’s address bar, and open them here with one click. Works with the Pavlune Search extension.",
        "Opens a page in your default browser to connect it. Only the names of what you save are sent to pavlune.orvenko.example. Nothing about your browsing.",
      ],
      buttons: ["Connect this browser ↗"],
    },
    { state: { token: TOKEN }, lines: ["⏳ Waiting for your browser. Finish in the tab that just opened."], buttons: ["Open it again ↗", "Cancel"] },
    ...[
      [0, "items show"],
      [1, "item shows"],
      [2, "items show"],
    ].map(([items, says]) => ({
      state: { token: TOKEN, browser: true, items },
      lines: [`✓ Browser connected · ${items} saved ${says} first in your address bar`],
      buttons: ["Disconnect"],
    })),
    {
      state: { token: TOKEN, browser: true, items: 3, error: "Offline — will retry" },
      lines: ["✓ Browser connected · 3 saved items show first in your address bar", "Offline — will retry"],
      buttons: ["Disconnect"],
    },
  ])("shows $state", async ({ state, lines, buttons: labels }) => {
    Object.assign(linkState, state);
    const { container } = render(BrowserLinkPanel, { info: INFO, what: "your favorite recipes" });
    expect([...container.querySelectorAll(".bl p")].map(text)).toEqual(lines);
    expect(buttons(container).map((b) => b.text)).toEqual(labels);
    expect(container.textContent).not.toContain(TOKEN);
    expect(container.querySelector("b")?.textContent).toBe(state.token ? undefined : "your favorite recipes");
  });

  it("connects with its source, stays disabled through the wait and is enabled again after the 40th poll", async () => {
    await startLink();
    const { container } = render(BrowserLinkPanel, { info: INFO, what: "x", src: "settings" });
    await fireEvent.click(screen.getByRole("button", { name: "Connect this browser ↗" }));
    await vi.advanceTimersByTimeAsync(0);
    expect(native.opened).toEqual([`${INFO.base}/link?t=${linkState.token}&src=settings`]);
    expect(buttons(container)).toEqual([
      { text: "Open it again ↗", disabled: true },
      { text: "Cancel", disabled: false },
    ]);
    await vi.advanceTimersByTimeAsync(40 * 3000);
    expect(buttons(container)[0]).toEqual({ text: "Open it again ↗", disabled: false });
    expect(container.textContent).not.toContain(linkState.token);
  });

  it("shows the browser once a poll reports it, and Cancel and Disconnect go back to the connect state", async () => {
    let connected = false;
    await startLink({ polls: () => ({ browser: connected }) });
    const { container } = render(BrowserLinkPanel, { info: INFO, what: "x" });
    await fireEvent.click(screen.getByRole("button", { name: "Connect this browser ↗" }));
    await vi.advanceTimersByTimeAsync(3000);
    await fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await vi.advanceTimersByTimeAsync(3000);
    expect(buttons(container)).toEqual([{ text: "Connect this browser ↗", disabled: false }]);
    expect(native.settings.browser_link).toBe("");

    connected = true;
    await fireEvent.click(screen.getByRole("button", { name: "Connect this browser ↗" }));
    await vi.advanceTimersByTimeAsync(3000);
    expect(text(container.querySelector(".bl p"))).toBe("✓ Browser connected · 0 saved items show first in your address bar");
    const token = native.settings.browser_link;
    await fireEvent.click(screen.getByRole("button", { name: "Disconnect" }));
    await vi.advanceTimersByTimeAsync(0);
    expect(origin.to("/api/link/unlink").map((r) => r.body)).toEqual([{ t: expect.any(String) }, { t: token }]);
    expect(buttons(container)).toEqual([{ text: "Connect this browser ↗", disabled: false }]);
  });
});

describe("OpenedFromBrowser", () => {
  const now = Date.now();
  const recent = Array.from({ length: 8 }, (_, i) => ({
    path: `/recipe?id=${i + 1}`,
    title: `Recipe ${i + 1}`,
    image: i === 1 ? null : `https://pavlune.orvenko.example/images/${i + 1}.png`,
    at: now - i * 120_000,
  }));

  it("shows the first six openings with their pictures and times while a browser is connected", async () => {
    vi.setSystemTime(now);
    Object.assign(linkState, { token: TOKEN, browser: true, recent });
    const { container } = render(OpenedFromBrowser);
    expect(text(container.querySelector(".br h2"))).toBe("Opened from your browser");
    const items = [...container.querySelectorAll(".br .item")];
    expect(items.map(text)).toEqual([
      "Recipe 1 just now · from the address bar",
      "Recipe 2 2 min ago · from the address bar",
      "Recipe 3 4 min ago · from the address bar",
      "Recipe 4 6 min ago · from the address bar",
      "Recipe 5 8 min ago · from the address bar",
      "Recipe 6 10 min ago · from the address bar",
    ]);
    expect(items.map((item) => item.querySelector("img")?.getAttribute("src") ?? null)).toEqual([
      recent[0].image,
      null,
      ...recent.slice(2, 6).map((r) => r.image),
    ]);
    expect(items[0].querySelector("b").textContent).toBe("Recipe 1");

    await fireEvent.click(items[2]);
    expect(location.hash).toBe("#/recipe?id=3");
  });

  it.each([
    ["no browser", { token: TOKEN, browser: false, recent }],
    ["no openings", { token: TOKEN, browser: true, recent: [] }],
  ])("shows nothing with %s", (_, state) => {
    Object.assign(linkState, state);
    const { container } = render(OpenedFromBrowser, { title: "Lately" });
    expect(container.innerHTML.replace(/<!---->/g, "")).toBe("");
  });

  it("takes its heading from the title", () => {
    Object.assign(linkState, { token: TOKEN, browser: true, recent: recent.slice(0, 1) });
    const { container } = render(OpenedFromBrowser, { title: "Lately" });
    expect(text(container.querySelector("h2"))).toBe("Lately");
  });
});
