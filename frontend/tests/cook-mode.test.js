import { cleanup, fireEvent, render, screen } from "@testing-library/svelte";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import CookMode from "../src/CookMode.svelte";
import { removeFakeBridge } from "./fake-bridge.js";
import { installFakeCook } from "./fake-cook.js";

const RISOTTO = {
  id: "52771",
  name: "Mushroom Risotto",
  steps: [
    "Heat the olive oil and soften the onion.",
    "Stir in the rice and simmer for 10-15 minutes, adding stock.",
    "Fold in the parmesan and rest 2 min.",
  ],
  ingredients: [
    { name: "Olive Oil", measure: "2 tbsp" },
    { name: "Onion", measure: "1" },
    { name: "Rice", measure: "300g" },
    { name: "Parmesan", measure: "" },
  ],
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  removeFakeBridge();
});

const settle = () => vi.advanceTimersByTimeAsync(0);

async function show(options) {
  const cook = installFakeCook(options);
  const { container } = render(CookMode);
  await settle();
  const text = (css) => container.querySelector(css)?.textContent.replace(/\s+/g, " ").trim() ?? null;
  const dots = () => [...container.querySelectorAll(".dots span")].map((dot) => dot.className.replace(/svelte-\S+/g, "").trim());
  const button = (name) => screen.getByRole("button", { name });
  const lines = () => [...container.querySelectorAll(".ings")].map((line) => line.textContent.replace(/\s+/g, " ").trim());
  return { cook, container, text, dots, button, lines };
}

describe("CookMode", () => {
  it("shows the empty view until a recipe arrives, then walks its steps", async () => {
    const { cook, text, dots, button } = await show();
    expect(text(".bar .name")).toBe("Cook Mode");
    expect(text(".empty")).toBe("No recipe open Open a recipe in Pavlune and press Cook Mode.");
    expect(text(".empty strong")).toBe("No recipe open");

    cook.open(RISOTTO);
    await settle();
    expect(text(".bar .name")).toBe("Mushroom Risotto");
    expect(text(".stepno")).toBe("Step 1 of 3");
    expect(text(".text")).toBe(RISOTTO.steps[0]);
    expect(text(".ings")).toBe("Needs: 2 tbsp Olive Oil · 1 Onion");
    expect(dots()).toEqual(["on", "", ""]);
    expect(button("← Back").disabled).toBe(true);
    expect(text(".tiny")).toBe("Screen stays awake while Cook Mode is open.");
    // The first step names no time: only the presets and the field.
    expect([...document.querySelectorAll(".timer button")].map((b) => b.textContent)).toEqual(["5 min", "10 min"]);

    await fireEvent.click(button("Next →"));
    expect(text(".stepno")).toBe("Step 2 of 3");
    expect(text(".ings")).toBe("Needs: 300g Rice");
    expect(button("Start 15 min")).toBeTruthy();
    await fireEvent.click(button("Next →"));
    expect(text(".ings")).toBe("Needs: Parmesan");
    expect(screen.queryByRole("button", { name: "Next →" })).toBeNull();
    await fireEvent.click(button("Done — enjoy! 🍽"));
    await settle();
    expect(cook.calls("cook_close")).toEqual([{}]);

    await fireEvent.click(button("← Back"));
    expect(text(".stepno")).toBe("Step 2 of 3");
  });

  it("starts with the recipe cook mode already holds, and a null recipe shows the empty view", async () => {
    const { cook, text, button } = await show({ recipe: { name: "", steps: ["Only step"] } });
    expect(text(".bar .name")).toBe("Cook Mode");
    expect(text(".stepno")).toBe("Step 1 of 1");
    expect(button("← Back").disabled).toBe(true);
    expect(button("Done — enjoy! 🍽")).toBeTruthy();

    cook.open(null);
    await settle();
    expect(text(".empty strong")).toBe("No recipe open");
  });

  it("runs a step's timer: start, the polled time, cancel, and the mark when it is done", async () => {
    const { cook, container, text, dots, button, lines } = await show({ recipe: RISOTTO });
    await fireEvent.click(button("Next →"));
    await fireEvent.click(button("Start 15 min"));
    expect(cook.calls("timer_start")).toEqual([{ step: 1, secs: 900, label: RISOTTO.steps[1].slice(0, 60) }]);
    await vi.advanceTimersByTimeAsync(100);
    expect(text(".timer .big")).toBe("14:59");
    await vi.advanceTimersByTimeAsync(61_000);
    expect(text(".timer .big")).toBe("13:59");
    expect(dots()).toEqual(["", "on timed", ""]);

    await fireEvent.click(button("Cancel"));
    await settle();
    expect(cook.calls("timer_cancel")).toEqual([{ step: 1 }]);
    expect(button("5 min")).toBeTruthy();

    // A timer on another step shows on its own line, and its end marks that step.
    await fireEvent.click(button("5 min"));
    await fireEvent.click(button("← Back"));
    await vi.advanceTimersByTimeAsync(1000);
    expect(lines()).toEqual(["Needs: 2 tbsp Olive Oil · 1 Onion", "Other timers: step 2 4:59"]);
    expect(dots()).toEqual(["on", "timed", ""]);
    await vi.advanceTimersByTimeAsync(300_000);
    expect(dots()).toEqual(["on", "timed", ""]);
    expect(lines()).toEqual(["Needs: 2 tbsp Olive Oil · 1 Onion"]);

    await fireEvent.click(button("Next →"));
    expect(container.querySelector(".timer").classList.contains("done")).toBe(true);
    expect(text(".timer")).toBe("✓ Timer done OK");
    await fireEvent.click(button("OK"));
    expect(button("Start 15 min")).toBeTruthy();
    expect(dots()).toEqual(["", "on", ""]);
  });

  it("clears the done marks for a new recipe, and a new start replaces a step's mark", async () => {
    const { cook, dots, button, text } = await show({ recipe: RISOTTO });
    await fireEvent.click(button("5 min"));
    cook.emit("timer-done", { label: "x", step: 2 });
    // The refresh right after the end can still list the timer at 0:00; the next one does not.
    await vi.advanceTimersByTimeAsync(300_000);
    expect(text(".timer .big")).toBe("0:00");
    await vi.advanceTimersByTimeAsync(1000);
    expect(dots()).toEqual(["on timed", "", "timed"]);
    await fireEvent.click(button("OK"));
    await fireEvent.click(button("10 min"));
    expect(dots()).toEqual(["on", "", "timed"]);

    cook.open({ ...RISOTTO, name: "Again" });
    await vi.advanceTimersByTimeAsync(1000);
    expect(dots()).toEqual(["on timed", "", ""]);
  });

  it("starts a typed number of minutes on Enter, and leaves what cannot start", async () => {
    const { cook, button } = await show({ recipe: RISOTTO });
    // The field is drawn anew whenever the start controls come back.
    const field = () => screen.getByPlaceholderText("min");
    const type = async (value, key = "Enter") => {
      await fireEvent.input(field(), { target: { value } });
      await fireEvent.keyDown(field(), { key });
    };

    await type("2.5", "a");
    expect(cook.calls("timer_start")).toEqual([]);
    for (const value of ["abc", "0", "-3", ""]) {
      await type(value);
      expect(field().value).toBe(value);
    }
    await type("1e400");
    expect(field().value).toBe("");
    expect(cook.calls("timer_start")).toEqual([]);

    await type("0.001");
    expect(cook.calls("timer_start")).toEqual([{ step: 0, secs: 0, label: RISOTTO.steps[0] }]);
    await vi.advanceTimersByTimeAsync(200);
    expect(button("OK")).toBeTruthy();
    await fireEvent.click(button("OK"));
    await type("3 min");
    expect(cook.calls("timer_start").at(-1).secs).toBe(180);
  });

  it("drags the window from the bar but not from its buttons, and minimises it", async () => {
    const { cook, container, button } = await show();
    await fireEvent.mouseDown(container.querySelector(".bar .name"), { button: 0 });
    await fireEvent.mouseDown(button("–"), { button: 0 });
    await fireEvent.mouseDown(button("✕"), { button: 0 });
    await fireEvent.mouseDown(container.querySelector(".bar"), { button: 2 });
    await fireEvent.click(button("–"));
    await fireEvent.click(button("✕"));
    await settle();
    expect(cook.calls("shell:window")).toEqual([{ op: "start_dragging" }, { op: "minimize" }]);
    expect(screen.getByTitle("Minimize")).toBe(button("–"));
    expect(screen.getByTitle("End cooking")).toBe(button("✕"));
    expect(cook.calls("cook_close")).toEqual([{}]);
  });

  it("keeps the last list when polling fails, and logs a refused start", async () => {
    const { cook, text, button } = await show({ recipe: RISOTTO, refuse: ["timer_start"] });
    await fireEvent.click(button("5 min"));
    await vi.advanceTimersByTimeAsync(1000);
    expect(button("5 min")).toBeTruthy();
    expect(cook.calls("js_log")).toEqual([{ level: "error", msg: "unhandled: Command timer_start not found" }]);

    const polled = installFakeCook({ recipe: RISOTTO, refuse: ["timers_list"] });
    cleanup();
    render(CookMode);
    await vi.advanceTimersByTimeAsync(3000);
    expect(polled.calls("timers_list").length).toBeGreaterThanOrEqual(3);
    expect(text(".timer")).toBeNull();
    expect(screen.getByRole("button", { name: "5 min" })).toBeTruthy();
    expect(cook.calls("js_log")).toHaveLength(1);
  });

  it("asks for its timers once a second from its load on, hidden or shown, until it is removed", async () => {
    let visibility = "visible";
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
    const turn = async (state) => {
      visibility = state;
      document.dispatchEvent(new Event("visibilitychange"));
      await settle();
    };
    try {
      const { cook, text, button } = await show({ recipe: RISOTTO });
      const asked = () => cook.calls("timers_list").length;
      await fireEvent.click(button("Next →"));
      await fireEvent.click(button("Start 15 min"));
      await vi.advanceTimersByTimeAsync(3000);
      expect(text(".timer .big")).toBe("14:57");

      await turn("hidden");
      const whenHidden = asked();
      await vi.advanceTimersByTimeAsync(60_000);
      expect(asked()).toBe(whenHidden + 60);
      expect(text(".timer .big")).toBe("13:57");
      cook.emit("timer-done", { label: "x", step: 0 });
      await settle();
      expect(asked()).toBe(whenHidden + 61);

      // Showing the window again changes nothing in the pace.
      await turn("visible");
      expect(asked()).toBe(whenHidden + 61);
      await vi.advanceTimersByTimeAsync(1000);
      expect(asked()).toBe(whenHidden + 62);
      expect(text(".timer .big")).toBe("13:56");
      await fireEvent.click(button("← Back"));
      expect(text(".timer")).toBe("✓ Timer done OK");

      cleanup();
      const whenRemoved = asked();
      await vi.advanceTimersByTimeAsync(5000);
      expect(asked()).toBe(whenRemoved);
    } finally {
      delete document.visibilityState;
    }
  });

  it("shows step texts and names as text", async () => {
    const hostile = "<img src=x onerror=alert(1)>";
    const { container, text } = await show({ recipe: { name: hostile, steps: [hostile] } });
    expect(container.querySelector("img")).toBeNull();
    expect(text(".bar .name")).toBe(hostile);
    expect(text(".text")).toBe(hostile);
  });
});
