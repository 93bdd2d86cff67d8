import { fireEvent, render } from "@testing-library/svelte";
import { describe, expect, it, vi } from "vitest";
import OfflineBanner from "../src/OfflineBanner.svelte";
import ToastNote from "../src/ToastNote.svelte";
import WebSearchPage from "../src/WebSearchPage.svelte";
import { INFO, installFakeKitchen } from "./fake-kitchen.js";
import { settle, startEachPageTestClean } from "./page-test.js";

startEachPageTestClean();


describe("ToastNote", () => {
  it("shows a message for 2200 ms; a second one replaces it at once and gets its own full time", async () => {
    vi.useFakeTimers();
    const view = render(ToastNote);
    const shown = () => view.container.querySelector(".toast-note")?.textContent ?? null;
    expect(shown()).toBeNull();
    view.component.show("Saved to favorites");
    await vi.advanceTimersByTimeAsync(1000);
    expect(shown()).toBe("Saved to favorites");
    view.component.show("Removed from favorites");
    await vi.advanceTimersByTimeAsync(0);
    expect(shown()).toBe("Removed from favorites");
    await vi.advanceTimersByTimeAsync(2199);
    expect(shown()).toBe("Removed from favorites");
    await vi.advanceTimersByTimeAsync(1);
    expect(shown()).toBeNull();
    view.component.show("Short", 50);
    await vi.advanceTimersByTimeAsync(50);
    expect(shown()).toBeNull();
  });
});

describe("OfflineBanner", () => {
  it("starts hidden and follows each net-state change", async () => {
    const bridge = installFakeKitchen();
    const view = render(OfflineBanner);
    await settle();
    const shown = () => view.container.querySelector(".offline")?.textContent ?? null;
    expect(shown()).toBeNull();
    bridge.emit("net-state", { offline: true });
    await settle();
    expect(shown()).toBe("Offline — showing saved results. We'll refresh when you're back.");
    bridge.emit("net-state", { offline: false });
    await settle();
    expect(shown()).toBeNull();
  });
});

describe("WebSearchPage", () => {
  it("without a query shows the empty state and focuses the box 30 ms after it is shown", async () => {
    vi.useFakeTimers();
    installFakeKitchen();
    const view = render(WebSearchPage, { info: INFO, q: "" });
    const input = view.container.querySelector(".sb input");
    expect(input.placeholder).toBe("Search the web inside Pavlune");
    expect(view.container.querySelector(".empty").textContent.replace(/\s+/g, " ").trim()).toBe(
      "Web search, in-app Bing results render right here — recipes you pick open on Pavlune.",
    );
    await vi.advanceTimersByTimeAsync(30);
    expect(document.activeElement).toBe(input);
  });

  it("shows the route's query in the box and its results; a new search or a related one goes to its route", async () => {
    const bridge = installFakeKitchen({ web: () => ({ results: [{ title: "Soup", link: "https://soup.example/" }], related: ["soup easy"] }) });
    const view = render(WebSearchPage, { info: INFO, q: "soup" });
    await settle();
    const input = view.container.querySelector(".sb input");
    expect(input.value).toBe("soup");
    expect(bridge.calls("api_get")).toEqual([{ path: "/api/websearch?q=soup", maxAgeSec: 3600 }]);
    await fireEvent.click(view.getByRole("button", { name: "soup easy" }));
    expect(location.hash).toBe("#/web?q=soup%20easy");
    await view.rerender({ q: "soup easy" });
    expect(input.value).toBe("soup easy");
    await fireEvent.input(input, { target: { value: "stew & dumplings" } });
    await fireEvent.keyDown(input, { key: "Enter" });
    expect(location.hash).toBe("#/web?q=stew%20%26%20dumplings");
  });
});
