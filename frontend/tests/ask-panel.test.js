import { cleanup, fireEvent, render, screen } from "@testing-library/svelte";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import AskPanel from "../src/lib/AskPanel.svelte";
import { removeFakeBridge } from "./fake-bridge.js";
import { deltas, heldReply, installFakeWeb, jsonReply, streamReply, textReply } from "./fake-web.js";

const BASE = "https://pavlune.example";
const CONTEXT = { title: "Mushroom Risotto", facts: "Italian; about 40 min; ingredients: 300g Rice" };
const SUGGESTIONS = { searches: ["risotto tips", "arborio rice"], replies: ["Can I freeze it?"] };

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  removeFakeBridge();
});

const settle = (ms = 0) => vi.advanceTimersByTimeAsync(ms);
const clean = (element) => element?.textContent.replace(/\s+/g, " ").trim() ?? null;
// The markup drawn, without the anchors the component runtime leaves between blocks.
const markup = (element) => element.innerHTML.replace(/<!---->/g, "");

function show(props = {}, routes = {}, commands = {}) {
  const web = installFakeWeb(
    {
      "/api/chat": () => streamReply(deltas("Use **arborio**", " rice.")),
      "/api/chat-suggest": () => jsonReply(SUGGESTIONS),
      "/api/report": () => textReply(null, 204),
      ...routes,
    },
    { commands },
  );
  const onSearch = vi.fn();
  // `context` is also a mount option's name, so the properties go in by name.
  const view = render(AskPanel, { props: { base: BASE, brand: "Pavlune", emoji: "🍳", context: CONTEXT, onSearch, ...props } });
  const input = screen.getByPlaceholderText("Ask anything about Mushroom Risotto…");
  const askButton = () => screen.getByRole("button", { name: /^(Ask|…)$/ });
  const ask = async (text) => {
    await fireEvent.input(input, { target: { value: text } });
    await fireEvent.submit(input.form);
  };
  const bubbles = (css) => [...view.container.querySelectorAll(css)].map(clean);
  const sent = (path) => web.to(path).map((request) => request.body);
  return { ...view, web, onSearch, input, askButton, ask, bubbles, sent };
}

describe("AskPanel before a question", () => {
  it("shows its heading, badges, starters, input bar and footer in the in-app wording", async () => {
    const { container, onSearch, input, askButton } = show({
      starters: ["Is it allergen-free?", "Make it for 6 people"],
      badges: ["Gluten", "Dairy"],
    });
    expect(clean(container.querySelector(".head .tiny"))).toBe("Ask Pavlune · conversational search");
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("🍳 Ask about Mushroom Risotto");
    expect([...container.querySelectorAll(".pill.warn")].map(clean)).toEqual(["⚠ Gluten", "⚠ Dairy"]);
    expect([...container.querySelectorAll(".chip.q")].map(clean)).toEqual(["💬 Is it allergen-free?", "💬 Make it for 6 people"]);
    expect(screen.queryByRole("button", { name: "Clear" })).toBeNull();
    expect(container.querySelector(".thread")).toBeNull();
    expect(askButton().disabled).toBe(true);
    expect([...container.querySelectorAll(".foot > *")].map(clean)).toEqual([
      "AI-generated answers may be inaccurate.",
      "Answers by Pavlune. Web results and suggestions from Bing open inside the app.",
    ]);

    const web = screen.getByRole("button", { name: "Web results" });
    expect(web.title).toBe("Bing web results, inside Pavlune");
    await fireEvent.click(web);
    await fireEvent.input(input, { target: { value: "  saffron  " } });
    await fireEvent.click(web);
    expect(onSearch.mock.calls).toEqual([["Mushroom Risotto"], ["saffron"]]);
  });

  it("uses the Bing wording when asked to", async () => {
    const { container } = show({ handoff: "bing" });
    const button = screen.getByRole("button", { name: "Search on Bing ↗" });
    expect(button.title).toBe("Opens Bing in your browser");
    expect(clean(container.querySelector(".foot > :last-child"))).toBe(
      "Answers by Pavlune. Links marked ↗ open on Bing, our search partner.",
    );
  });
});

describe("AskPanel answering", () => {
  it("sends the question, shows the waiting phases, then the answer as it streams, then suggestions", async () => {
    const { web, ask, input, askButton, bubbles, container, onSearch, sent } = show({}, {
      "/api/chat": () => streamReply(deltas("Use **arbo", "rio**", "", " rice.\n\n- stir\n- rest"), { gapMs: 2000 }),
    });
    await ask("   ");
    expect(web.requests).toEqual([]);

    await ask("  Which rice?  ");
    expect(bubbles(".u")).toEqual(["Which rice?"]);
    expect(input.value).toBe("");
    expect(input.disabled).toBe(true);
    expect(askButton().textContent.trim()).toBe("…");
    // The answer goes through the native client, which sends the body as the page wrote it.
    expect(web.to("/api/chat")[0].via).toBe("native");
    expect(sent("/api/chat")).toEqual([
      JSON.stringify({ messages: [{ role: "user", content: "Which rice?" }], context: CONTEXT }),
    ]);

    const phase = () => clean(container.querySelector(".a .thinking"));
    expect(container.querySelector(".a .spin")).not.toBeNull();
    expect(phase()).toBe("Searching for Mushroom Risotto");
    await settle(900);
    expect(phase()).toBe("Reading results");
    await settle(900);
    expect(phase()).toBe("Thinking");
    await settle(2000);
    expect(phase()).toBe(null);
    expect(container.querySelector(".a strong")).toBeNull();
    await settle(2000);
    expect(markup(container.querySelector(".a"))).toBe("<p>Use <strong>arborio</strong></p>");
    await settle(6000);
    expect(markup(container.querySelector(".a"))).toBe("<p>Use <strong>arborio</strong> rice.</p><ul><li>stir</li><li>rest</li></ul>");
    expect(input.disabled).toBe(false);

    expect(web.to("/api/chat-suggest")[0]).toMatchObject({
      via: "fetch",
      url: `${BASE}/api/chat-suggest`,
      method: "POST",
      headers: { "content-type": "application/json" },
    });
    expect(JSON.parse(sent("/api/chat-suggest")[0])).toEqual({
      messages: [
        { role: "user", content: "Which rice?" },
        { role: "assistant", content: "Use **arborio** rice.\n\n- stir\n- rest" },
      ],
      context: CONTEXT,
    });
    expect(clean(container.querySelector(".handoff > .tiny"))).toBe("Search suggestions from Bing");
    expect([...container.querySelectorAll(".handoff .chip")].map(clean)).toEqual([
      "🔎 risotto tips",
      "🔎 arborio rice",
      "💬 Can I freeze it?",
    ]);
    await fireEvent.click(screen.getByRole("button", { name: "🔎 arborio rice" }));
    expect(onSearch).toHaveBeenCalledWith("arborio rice");

    await fireEvent.click(screen.getByRole("button", { name: "💬 Can I freeze it?" }));
    expect(container.querySelector(".handoff")).toBeNull();
    expect(JSON.parse(sent("/api/chat")[1]).messages.map((m) => m.content)).toEqual([
      "Which rice?",
      "Use **arborio** rice.\n\n- stir\n- rest",
      "Can I freeze it?",
    ]);
  });

  it.each([
    ["a 500 with an error text", () => jsonReply({ error: "the kitchen is closed" }, 500), "the kitchen is closed"],
    ["a 500 that is not JSON", () => textReply("<h1>oops</h1>", 500), "HTTP 500"],
    ["a 503 whose error is not text", () => jsonReply({ error: { code: 1 } }, 503), "HTTP 503"],
    ["a broken connection", () => streamReply([], { fail: true }), "Load failed"],
  ])("takes the question back out after %s", async (_, reply, error) => {
    const { ask, bubbles, container, web } = show({}, { "/api/chat": reply });
    await ask("Which rice?");
    await settle(100);
    expect(clean(container.querySelector(".error"))).toBe(error);
    expect(container.querySelector(".thread")).toBeNull();
    expect(web.to("/api/chat-suggest")).toEqual([]);

    web.fetch.mockClear();
    await ask("Again?");
    expect(clean(container.querySelector(".error"))).toBe(null);
    expect(bubbles(".u")).toEqual(["Again?"]);
  });

  // An answer that ends without text is an answer all the same: only a failure takes a question back.
  it.each([
    ["a stream without any piece", () => streamReply([": only a comment\n\n", "data: {\"delta\":\"\"}\n\n", "data: {\"delta\":\"cut off"])],
    ["an answer with an empty body", () => streamReply([])],
    ["a 204 without a body", () => textReply(null, 204)],
  ])("keeps the question and asks for suggestions after %s, without an error", async (_, reply) => {
    const { ask, bubbles, container, sent, input } = show({}, { "/api/chat": reply });
    await ask("Which rice?");
    await settle(100);
    expect(container.querySelector(".error")).toBeNull();
    expect(bubbles(".u")).toEqual(["Which rice?"]);
    expect(bubbles(".a")).toEqual([""]);
    expect(container.querySelector(".a .thinking")).toBeNull();
    expect(screen.queryByRole("button", { name: "⚑ Report" })).toBeNull();
    expect(JSON.parse(sent("/api/chat-suggest")[0]).messages).toEqual([
      { role: "user", content: "Which rice?" },
      { role: "assistant", content: "" },
    ]);
    expect([...container.querySelectorAll(".handoff .chip")].map(clean)).toEqual(["🔎 risotto tips", "🔎 arborio rice", "💬 Can I freeze it?"]);
    expect(input.disabled).toBe(false);
  });

  it("keeps the part of an answer that arrived before the stream broke, with the error under it", async () => {
    const { ask, bubbles, container } = show({}, {
      "/api/chat": () => streamReply([...deltas("Half an"), "data: {\"delta\":\" ans", "wer\"}\n\ndata: {nope\n\n"]),
    });
    await ask("Which rice?");
    await settle(100);
    expect(bubbles(".a")).toEqual(["Half an answer"]);
    expect(clean(container.querySelector(".error"))).toMatch(/JSON/);
    expect(screen.getByRole("button", { name: "⚑ Report" })).toBeTruthy();
  });

  it("abandons an answer on Clear: the request stops, no error, and the panel takes a new question at once", async () => {
    const { ask, web, container, input, bubbles } = show({}, {
      "/api/chat": () => streamReply(deltas("one", " two", " three"), { gapMs: 500 }),
    });
    await ask("Slow one?");
    await settle(600);
    expect(bubbles(".a")).toEqual(["one"]);
    await fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(web.to("/api/chat")[0].cancelled).toBe(true);
    expect(container.querySelector(".thread")).toBeNull();
    expect(input.disabled).toBe(false);

    await ask("Next one?");
    await settle(5000);
    expect(bubbles(".u")).toEqual(["Next one?"]);
    expect(bubbles(".a")).toEqual(["one two three"]);
    expect(container.querySelector(".error")).toBeNull();
    expect(web.to("/api/chat-suggest")).toHaveLength(1);
  });

  // Whatever makes the panel stop reading an answer also ends the native client's request, or the
  // origin would go on sending to nobody.
  const MIB_OF_BLOCKS = deltas("x".repeat(1000))[0].repeat(1024);
  it.each([
    ["Clear before the answer's head came", heldReply().route, "clear", null],
    ["Clear while it streams", () => streamReply(deltas("one", " two"), { gapMs: 500 }), "clear", null],
    ["an answer past the size limit", () => streamReply(Array(5).fill(MIB_OF_BLOCKS), { gapMs: 1 }), null, "answer larger than 4194304 bytes"],
    ["a block that is not JSON", () => streamReply([...deltas("Half"), "data: {nope\n\n", ...deltas("never")]), null, /JSON/],
  ])("ends the native request on %s", async (_, route, action, error) => {
    const { ask, web, container } = show({}, { "/api/chat": route });
    await ask("Which rice?");
    await settle(700);
    if (action === "clear") await fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    await settle(100);
    expect(web.to("/api/chat")[0].cancelled).toBe(true);
    if (error) expect(clean(container.querySelector(".error"))).toMatch(error);
    else expect(container.querySelector(".error")).toBeNull();
  });

  it("drops a suggestion reply that comes after a newer question started", async () => {
    const late = heldReply();
    let asked = 0;
    const { ask, container } = show({}, {
      "/api/chat": () => streamReply(deltas("an", " answer"), { gapMs: 500 }),
      "/api/chat-suggest": () => (asked++ === 0 ? late.route() : jsonReply({ searches: ["newer"], replies: [] })),
    });
    await ask("First?");
    await settle(1500);
    await ask("Second?");
    late.release(jsonReply(SUGGESTIONS));
    await settle(100);
    expect(container.querySelector(".handoff")).toBeNull();
    await settle(1500);
    expect([...container.querySelectorAll(".handoff .chip")].map(clean)).toEqual(["🔎 newer"]);
    expect(clean(container.querySelector(".handoff"))).not.toContain("Keep asking");
  });

  it("starts again only when the subject changes, not when the same subject comes in a new object", async () => {
    const { ask, rerender, container, bubbles, web } = show({}, {
      "/api/chat": () => streamReply(deltas("a", "b"), { gapMs: 500 }),
    });
    await ask("Which rice?");
    await rerender({ context: { ...CONTEXT } });
    await settle(2000);
    expect(bubbles(".a")).toEqual(["ab"]);

    await ask("More?");
    await rerender({ context: { ...CONTEXT, title: "Paella" } });
    expect(web.to("/api/chat")[1].cancelled).toBe(true);
    expect(container.querySelector(".thread")).toBeNull();
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("🍳 Ask about Paella");
    await rerender({ context: { ...CONTEXT, title: "Paella", facts: "Spanish" } });
    await ask("Saffron?");
    expect(JSON.parse(web.to("/api/chat")[2].body).context).toEqual({ ...CONTEXT, title: "Paella", facts: "Spanish" });
  });

  it("shows the service's text as text", async () => {
    const hostile = '<img src=x onerror="alert(1)"> <script>alert(2)</script> [x](javascript:alert(3))';
    const { ask, container } = show({}, { "/api/chat": () => streamReply(deltas(hostile)) });
    await ask("<b>bold?</b>");
    await settle(100);
    expect(container.querySelector(".thread img, .thread script, .thread a, .thread b")).toBeNull();
    expect(clean(container.querySelector(".a"))).toBe(hostile);
    expect(clean(container.querySelector(".u"))).toBe("<b>bold?</b>");
  });
});

describe("AskPanel reports", () => {
  const PRODUCT = { product_info: () => ({ id: "pavlune", version: "0.2.1" }), js_log: () => null };

  async function answered(routes, commands) {
    const panel = show({}, routes, commands);
    await panel.ask("First question?");
    await settle(100);
    await panel.ask("Second question?");
    await settle(100);
    return panel;
  }

  it("sends the reason, the trimmed note and the answer with its question, then thanks", async () => {
    const { container, sent } = await answered({}, PRODUCT);
    const links = () => screen.queryAllByRole("button", { name: "⚑ Report" });
    expect(links()).toHaveLength(2);

    await fireEvent.click(links()[0]);
    expect(links()).toHaveLength(1);
    await fireEvent.click(links()[0]);
    const form = container.querySelector(".report");
    expect(container.querySelectorAll(".report")).toHaveLength(1);
    expect(form.closest(".rep").previousElementSibling).toBe(container.querySelectorAll(".a")[1]);
    const reason = screen.getByRole("combobox", { name: "Reason" });
    expect([...reason.options].map((option) => option.value)).toEqual(["Offensive", "Inaccurate", "Unsafe", "Other"]);
    expect(reason.value).toBe("Offensive");
    const note = screen.getByPlaceholderText("Optional note");
    expect(note.maxLength).toBe(500);

    await fireEvent.change(reason, { target: { value: "Inaccurate" } });
    await fireEvent.input(note, { target: { value: "   " + "é".repeat(600) + "  " } });
    await fireEvent.submit(form);
    await settle(10);
    expect(sent("/api/report")).toEqual([
      JSON.stringify({
        app: "pavlune",
        reason: "Inaccurate",
        note: "é".repeat(500),
        question: "Second question?",
        answer: "Use **arborio** rice.",
        version: "0.2.1",
      }),
    ]);
    expect(clean(container.querySelectorAll(".rep")[1])).toBe("Thanks — we'll review it.");
    expect(links()).toHaveLength(1);

    // Opening the form again starts from the first reason and an empty note.
    await fireEvent.click(links()[0]);
    expect(screen.getByRole("combobox", { name: "Reason" }).value).toBe("Offensive");
    await fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(container.querySelector(".report")).toBeNull();
  });

  it("thanks also when the report fails, warning only the console, and names the app by its origin without product information", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { container, sent } = await answered({ "/api/report": () => textReply("", 500) });
    await fireEvent.click(screen.getAllByRole("button", { name: "⚑ Report" })[0]);
    await fireEvent.submit(container.querySelector(".report"));
    expect(screen.getByRole("button", { name: "…" }).disabled).toBe(true);
    await settle(40 * 150);
    expect(JSON.parse(sent("/api/report")[0])).toMatchObject({ app: "pavlune", question: "First question?", version: "" });
    expect(warn).toHaveBeenCalledWith("report: HTTP 500");
    expect(clean(container.querySelector(".rep"))).toBe("Thanks — we'll review it.");
    warn.mockRestore();
  });
});
