import { cleanup, fireEvent, render, screen } from "@testing-library/svelte";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import QuickAdd from "../src/QuickAdd.svelte";
import { removeFakeBridge } from "./fake-bridge.js";
import { installFakeStore } from "./fake-store.js";

const HINT = "Enter to add · Esc to close · Ctrl+Shift+A from anywhere";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  removeFakeBridge();
});

async function show(options) {
  const store = installFakeStore({ label: "quickadd", ...options });
  const { container } = render(QuickAdd);
  await vi.advanceTimersByTimeAsync(0);
  const input = screen.getByPlaceholderText("Add to shopping list…");
  const status = () => container.querySelector(".tiny").textContent;
  const add = async (text) => {
    await fireEvent.input(input, { target: { value: text } });
    await fireEvent.submit(input.form);
    await vi.advanceTimersByTimeAsync(0);
  };
  return { store, input, status, add };
}

describe("QuickAdd", () => {
  it("sends the trimmed text, confirms it, and hides the window 700 ms later", async () => {
    const { store, input, status, add } = await show();
    expect(status()).toBe(HINT);

    await add("  eggs ");
    expect(store.calls("shopping_add")).toEqual([{ text: "eggs", recipeId: null, recipeName: null }]);
    expect(status()).toBe("Added “eggs”");
    expect(input.value).toBe("");

    await vi.advanceTimersByTimeAsync(699);
    expect(store.calls("window_hide")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.calls("window_hide")).toEqual([{ label: "quickadd" }]);
    expect(status()).toBe(HINT);
  });

  it.each([
    ["typed on", "  flour, sugar", "  flour, sugar"],
    ["left as it was", "  flour ", ""],
  ])("once a pending add is stored, confirms it and keeps what was %s meanwhile", async (_, typedMeanwhile, left) => {
    const { store, input, status, add } = await show({ holdAdds: true });
    await add("  flour ");
    await fireEvent.input(input, { target: { value: typedMeanwhile } });
    store.releaseAdds();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.calls("shopping_add")).toEqual([{ text: "flour", recipeId: null, recipeName: null }]);
    expect(status()).toBe("Added “flour”");
    expect(input.value).toBe(left);
  });

  it("confirms an add that the store merged into an open item", async () => {
    const { status, add } = await show({ items: [{ id: 1, text: "milk" }] });
    await add("Milk");
    expect(status()).toBe("Added “Milk”");
  });

  it("restarts the one hide for each add, so only the last add's 700 ms count", async () => {
    const { store, status, add } = await show();
    await add("eggs");
    await vi.advanceTimersByTimeAsync(500);
    await add("flour");
    await vi.advanceTimersByTimeAsync(699);
    expect(store.calls("window_hide")).toEqual([]);
    expect(status()).toBe("Added “flour”");
    await vi.advanceTimersByTimeAsync(1);
    expect(store.calls("window_hide")).toHaveLength(1);
  });

  it("a new summons cancels the hide an earlier add asked for", async () => {
    const { store, status, add } = await show();
    await add("eggs");
    await vi.advanceTimersByTimeAsync(300);
    store.emit("quickadd-focus", null);
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.calls("window_hide")).toEqual([]);
    expect(status()).toBe(HINT);
  });

  it("does nothing for blanks", async () => {
    const { store, input, status, add } = await show();
    await add("   ");
    expect(store.calls("shopping_add")).toEqual([]);
    expect(input.value).toBe("   ");
    expect(status()).toBe(HINT);
  });

  it.each([
    ["answers that nothing was stored", { commands: { shopping_add: () => 0 } }, []],
    ["refuses the add", { refuse: ["shopping_add"] }, [{ level: "error", msg: "unhandled: Command shopping_add not found" }]],
  ])("keeps the text, says it was not added and stays up when the store %s", async (_, options, logged) => {
    const { store, input, status, add } = await show(options);
    await add(" eggs ");
    await vi.advanceTimersByTimeAsync(1000);
    expect(input.value).toBe(" eggs ");
    expect(status()).toBe("Not added: the list could not be saved");
    expect(store.calls("window_hide")).toEqual([]);
    expect(store.calls("js_log")).toEqual(logged);
  });

  it("after a failed add, the next one that is stored confirms and hides as usual", async () => {
    let full = true;
    const { store, input, status, add } = await show({
      commands: { shopping_add: () => (full ? 0 : 7) },
    });
    await add("eggs");
    expect(status()).toBe("Not added: the list could not be saved");
    full = false;
    await add(input.value);
    expect(status()).toBe("Added “eggs”");
    expect(input.value).toBe("");
    await vi.advanceTimersByTimeAsync(700);
    expect(store.calls("window_hide")).toHaveLength(1);
  });

  it("a summons clears the error and keeps the text", async () => {
    const { store, input, status, add } = await show({ commands: { shopping_add: () => 0 } });
    await add("eggs");
    store.emit("quickadd-focus", null);
    await vi.advanceTimersByTimeAsync(40);
    expect(status()).toBe(HINT);
    expect(input.value).toBe("eggs");
  });

  it("hides on Escape without adding, and keeps the typed text", async () => {
    const { store, input } = await show();
    await fireEvent.input(input, { target: { value: "half typed" } });
    await fireEvent.keyDown(window, { key: "Escape" });
    await fireEvent.keyDown(window, { key: "a" });
    expect(store.calls("window_hide")).toEqual([{ label: "quickadd" }]);
    expect(store.calls("shopping_add")).toEqual([]);
    expect(input.value).toBe("half typed");
  });

  it("focuses the input on mount with no timer, and 40 ms after each focus request with its text selected", async () => {
    const store = installFakeStore({ label: "quickadd" });
    render(QuickAdd);
    const input = screen.getByPlaceholderText("Add to shopping list…");
    expect(document.activeElement).toBe(input);

    await fireEvent.input(input, { target: { value: "tomatoes" } });
    input.blur();
    input.setSelectionRange(8, 8);
    store.emit("quickadd-focus", null);
    await vi.advanceTimersByTimeAsync(39);
    expect(document.activeElement).not.toBe(input);
    await vi.advanceTimersByTimeAsync(1);
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 8]);
  });

  it("shows a long item with markup in the confirmation as plain text", async () => {
    const { status, add } = await show();
    const long = "<b>" + "very long item ".repeat(20) + "</b>";
    await add(long);
    expect(status()).toBe(`Added “${long.trim()}”`);
    expect(document.querySelector(".qa b")).toBeNull();
  });
});
