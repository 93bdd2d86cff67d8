import { cleanup, fireEvent, render } from "@testing-library/svelte";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import SearchBox from "../src/lib/SearchBox.svelte";
import { removeFakeBridge } from "./fake-bridge.js";
import { deferred, installFakeKitchen } from "./fake-kitchen.js";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  removeFakeBridge();
  location.hash = "";
});

const suggestPath = (text) => "/suggest?format=site&q=" + encodeURIComponent(text);
const siteFor = (text) => [1, 2, 3].map((n) => ({ name: `${text} dish ${n}`, target: `/recipe?id=${text}${n}`, kind: "product", detail: "Beef · British" }));
const replyFor = (text) => ({ query: text, brand: null, site: siteFor(text), web: [`${text} soup`, `${text} stew`] });

// `answer(text)` gives the suggestion reply for a text, or a promise of it.
function show({ answer = replyFor, ...props } = {}) {
  const bridge = installFakeKitchen({
    web: (path) => {
      const text = decodeURIComponent(path.slice(suggestPath("").length));
      return answer(text);
    },
  });
  const handlers = { onSubmit: vi.fn(), onWeb: vi.fn(), onSite: vi.fn(), onEscape: vi.fn() };
  const view = render(SearchBox, { brand: "Pavlune", emoji: "🍳", ...handlers, ...props });
  const input = view.container.querySelector("input");
  const type = async (value) => {
    await fireEvent.input(input, { target: { value } });
  };
  const key = (name) => fireEvent.keyDown(input, { key: name });
  const labels = () => [...view.container.querySelectorAll(".drop .row .label")].map((label) => label.textContent);
  const active = () => [...view.container.querySelectorAll(".drop .row")].findIndex((row) => row.classList.contains("active"));
  const lookups = () => bridge.calls("api_get").map(({ path }) => path);
  return { ...view, ...handlers, bridge, input, type, key, labels, active, lookups };
}

describe("SearchBox lookups", () => {
  it("looks up nothing under two characters, and once 150 ms after the last keystroke", async () => {
    const box = show();
    await box.type("c");
    await vi.advanceTimersByTimeAsync(1000);
    expect(box.lookups()).toEqual([]);

    await box.type("ch");
    await vi.advanceTimersByTimeAsync(149);
    await box.type(" chi ");
    await vi.advanceTimersByTimeAsync(149);
    expect(box.lookups()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(box.lookups()).toEqual([suggestPath("chi")]);
    expect(box.labels()).toEqual(["chi dish 1", "chi dish 2", "chi dish 3", "chi soup", "chi stew"]);
    // A single emoji is two UTF-16 code units, so it is long enough.
    await box.type("🍕");
    await vi.advanceTimersByTimeAsync(150);
    expect(box.lookups()).toEqual([suggestPath("chi"), suggestPath("🍕")]);
  });

  it("drops a late reply for an older text: typing fast never shows it", async () => {
    const pending = {};
    const box = show({ answer: (text) => (pending[text] = deferred()).promise });
    await box.type("ch");
    await vi.advanceTimersByTimeAsync(150);
    await box.type("chi");
    await vi.advanceTimersByTimeAsync(150);

    pending.chi.resolve(replyFor("chi"));
    await vi.advanceTimersByTimeAsync(0);
    pending.ch.resolve(replyFor("ch"));
    await vi.advanceTimersByTimeAsync(0);
    expect(box.labels()[0]).toBe("chi dish 1");
  });

  it("leaves the list closed when the text is cut below two characters before the reply", async () => {
    const pending = deferred();
    const box = show({ answer: () => pending.promise });
    await box.type("ch");
    await vi.advanceTimersByTimeAsync(150);
    await box.type("c");
    pending.resolve(replyFor("ch"));
    await vi.advanceTimersByTimeAsync(0);
    expect(box.container.querySelector(".drop")).toBeNull();
  });

  it("keeps the rows it showed when a lookup fails, and says nothing", async () => {
    const box = show({ answer: (text) => (text === "chi" ? replyFor(text) : Promise.reject("network error: down")) });
    await box.type("chi");
    await vi.advanceTimersByTimeAsync(150);
    await box.type("chil");
    await vi.advanceTimersByTimeAsync(150);
    expect(box.labels()[0]).toBe("chi dish 1");
    expect(box.bridge.calls("js_log")).toEqual([]);
  });
});

describe("SearchBox keys and pointer", () => {
  async function opened(props) {
    const box = show(props);
    await box.type("pa");
    await vi.advanceTimersByTimeAsync(150);
    return box;
  }

  it("walks the rows with the arrow keys, wrapping, and Enter picks the highlighted row", async () => {
    const box = await opened();
    const seen = [];
    for (let i = 0; i < 6; i++) {
      await box.key("ArrowDown");
      seen.push(box.active());
    }
    expect(seen).toEqual([0, 1, 2, 3, 4, 0]);
    await box.key("ArrowUp");
    expect(box.active()).toBe(4);
    await box.key("Enter");
    expect(box.onWeb).toHaveBeenCalledExactlyOnceWith("pa stew");
    expect(box.container.querySelector(".drop")).toBeNull();
  });

  it("Enter with no row highlighted submits the trimmed text; a field of blanks submits nothing", async () => {
    const box = await opened();
    await box.type("  pasta bake ");
    await box.key("Enter");
    expect(box.onSubmit).toHaveBeenCalledExactlyOnceWith("pasta bake");
    await box.type("   ");
    await box.key("Enter");
    expect(box.onSubmit).toHaveBeenCalledTimes(1);
  });

  it("Escape closes an open list, and only then calls onEscape", async () => {
    const box = await opened();
    await box.key("Escape");
    expect(box.container.querySelector(".drop")).toBeNull();
    expect(box.onEscape).not.toHaveBeenCalled();
    await box.key("Escape");
    expect(box.onEscape).toHaveBeenCalledTimes(1);
  });

  it("highlights the row under the pointer, and a click on a site row hands over its target", async () => {
    const box = await opened();
    const row = box.container.querySelectorAll(".drop .row")[1];
    await fireEvent.mouseEnter(row);
    expect(box.active()).toBe(1);
    await fireEvent.click(row);
    expect(box.onSite).toHaveBeenCalledExactlyOnceWith("/recipe?id=pa2", siteFor("pa")[1]);
  });

  it("closes 120 ms after the field loses the focus, and reopens with the same rows on focus", async () => {
    const box = await opened();
    await fireEvent.blur(box.input);
    await vi.advanceTimersByTimeAsync(119);
    expect(box.labels()).toHaveLength(5);
    await vi.advanceTimersByTimeAsync(1);
    expect(box.labels()).toEqual([]);
    await fireEvent.focus(box.input);
    expect(box.labels()).toHaveLength(5);
    expect(box.lookups()).toHaveLength(1);
  });

  it("the clear button empties the field, closes the list, refocuses, and a reply under way stays away", async () => {
    const pending = deferred();
    const box = show({ answer: () => pending.promise });
    await box.type("pasta");
    await vi.advanceTimersByTimeAsync(150);
    await fireEvent.click(box.getByRole("button", { name: "Clear" }));
    pending.resolve(replyFor("pasta"));
    await vi.advanceTimersByTimeAsync(0);
    expect(box.input.value).toBe("");
    expect(document.activeElement).toBe(box.input);
    expect(box.container.querySelector(".drop")).toBeNull();
    expect(box.queryByRole("button", { name: "Clear" })).toBeNull();
  });

  it("without onWeb and onSite, a web row submits and a site row follows its target as a route", async () => {
    const box = await opened({ onWeb: undefined, onSite: undefined });
    await fireEvent.click(box.container.querySelectorAll(".drop .row")[4]);
    expect(box.onSubmit).toHaveBeenCalledExactlyOnceWith("pa stew");
    await box.type("pas");
    await vi.advanceTimersByTimeAsync(150);
    await fireEvent.click(box.container.querySelector(".drop .row"));
    expect(location.hash).toBe("#/recipe?id=pas1");
  });
});

describe("SearchBox drawing", () => {
  it("shows sections, tags, the brand row and the footer, and the service's texts only as text", async () => {
    const hostile = "<img src=x onerror=alert(1)>";
    const box = show({
      answer: (text) =>
        text === "pav"
          ? { query: "pav", brand: { name: "Pavlune", annotation: "Recipes" }, site: [], web: [hostile] }
          : { query: text, site: [{ name: "Compare a and b", target: "/compare?ids=1,2", kind: "compare" }, ...siteFor(text)], web: ["x"] },
    });
    await box.type("pa");
    await vi.advanceTimersByTimeAsync(150);
    const texts = (css) => [...box.container.querySelectorAll(css)].map((e) => e.textContent.trim());
    expect(texts(".drop .sec")).toEqual(["From Pavlune", "From the web · Bing"]);
    expect(texts(".drop .tag")).toEqual(["Compare", "Web"]);
    expect(box.container.querySelector(".drop .tag.brand-tag").textContent).toBe("Compare");
    expect(texts(".drop .ann.price")).toEqual(["Beef · British", "Beef · British", "Beef · British"]);
    expect(texts(".drop .foot")).toEqual(["One search, two worlds — Bing results open right inside Pavlune"]);

    await box.type("pav");
    await vi.advanceTimersByTimeAsync(150);
    expect(texts(".drop .sec")).toEqual(["From the web · Bing"]);
    expect(box.container.querySelector(".row.brand .brand-ico").textContent).toBe("🍳");
    expect(box.labels()).toEqual(["Pavlune", hostile]);
    expect(box.container.querySelector(".drop img")).toBeNull();
    await fireEvent.click(box.container.querySelector(".row.brand"));
    expect(box.onSubmit).toHaveBeenCalledExactlyOnceWith("pav");
  });

  it("takes the focus 30 ms after it is shown when asked to, and footNote replaces the footer", async () => {
    const box = show({ autofocus: true, footNote: "Only recipes" });
    await vi.advanceTimersByTimeAsync(29);
    expect(document.activeElement).not.toBe(box.input);
    await vi.advanceTimersByTimeAsync(1);
    expect(document.activeElement).toBe(box.input);
    await box.type("pa");
    await vi.advanceTimersByTimeAsync(150);
    expect(box.container.querySelector(".foot").textContent).toBe("Only recipes");
  });
});
