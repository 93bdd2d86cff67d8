// End to end: cook mode in the real program. A recipe opened for cooking shows in the cook window
// and keeps the screen awake (the private bus's screen saver records it), the page's step timers
// run natively and mark their steps when done, and ending cook mode hides the window and lets the
// screen sleep again.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { eventually, resizePage, startProgram, startScreenSaver, visibleWindow } from "./harness.mjs";

let app;
let screensaver;
let recipe;

before(async () => {
  screensaver = await startScreenSaver(process.env.PAVLUNE_SCREENSAVER);
  app = await startProgram({ program: process.env.PAVLUNE_PROGRAM, service: process.env.PAVLUNE_SERVICE });
  await app.switchTo("main");
  recipe = await app.exec(`return (await window.__pavlune.invoke("api_get", { path: "/api/daily", maxAgeSec: 0 })).data;`);
});

after(async () => {
  await app?.stop();
  screensaver?.stop();
});

const cookPage = () =>
  app.exec(`
    const text = (css) => document.querySelector(css)?.textContent.replace(/\\s+/g, " ").trim() ?? null;
    return {
      name: text(".bar .name"),
      step: text(".stepno"),
      timer: text(".timer"),
      done: !!document.querySelector(".timer.done"),
      dots: [...document.querySelectorAll(".dots span")].map((dot) => dot.classList.contains("timed")),
    };`);

// Types minutes into the step's field and presses Enter, as the user does.
const startMinutes = (minutes) =>
  app.exec(`
    const field = document.querySelector(".timer input");
    field.value = args[0];
    field.dispatchEvent(new Event("input", { bubbles: true }));
    field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));`, minutes);

const click = (name) =>
  app.exec(`[...document.querySelectorAll("button")].find((button) => button.textContent.trim() === args[0]).click();`, name);

test("the recipe page's cook action shows the recipe in the cook window and keeps the screen awake", async () => {
  assert.equal(await visibleWindow("cook"), null);
  assert.equal(screensaver.held(), 0);
  await app.switchTo("main");
  await app.exec(`location.hash = "#/daily";`);
  await eventually(() => app.exec(`return document.querySelector(".recipe h1")?.textContent === args[0];`, recipe.name), {
    what: "today's recipe page",
  });
  await click("🍳 Cook Mode");

  await eventually(() => visibleWindow("cook"), { what: "the cook window" });
  await eventually(() => screensaver.held() === 1, { what: "keep-awake to be held" });
  await app.switchTo("cook");
  const shown = await eventually(async () => { const page = await cookPage(); return page.name === recipe.name && page; }, { what: "the recipe" });
  assert.equal(shown.step, `Step 1 of ${recipe.steps.length}`);
});

test("at the cook window's own size and its smallest, every step's timer row keeps its parts inside it", async () => {
  await app.switchTo("cook");
  assert.deepEqual(await app.exec(`return [innerWidth, innerHeight];`), [440, 600]);
  // The parts of the timer row that stick out of it, and how far the page scrolls sideways; the row
  // may take a second line on a narrow window.
  const misfits = () =>
    app.exec(`
      const row = document.querySelector(".timer").getBoundingClientRect();
      const outside = [...document.querySelectorAll(".timer > *")]
        .filter((part) => { const box = part.getBoundingClientRect(); return box.left < row.left || box.right > row.right + 0.5; })
        .map((part) => part.textContent.trim() || part.tagName.toLowerCase());
      return { outside, sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth };`);
  const spacing = () =>
    app.exec(`return [getComputedStyle(document.querySelector(".timer")).columnGap, getComputedStyle(document.querySelector(".timer button")).padding];`);
  const sizes = [[440, 600], [360, 420]];
  const found = [];
  for (const [width, height] of sizes) {
    await resizePage(app, "cook", width, height);
    for (let step = 0; step < recipe.steps.length; step++) {
      if (step > 0) await click("Next →");
      found.push(await misfits());
    }
    for (let step = recipe.steps.length - 1; step > 0; step--) await click("← Back");
  }
  await resizePage(app, "cook", 440, 600);
  assert.deepEqual(found, sizes.flatMap(() => recipe.steps.map(() => ({ outside: [], sideways: 0 }))));
  assert.deepEqual(await spacing(), ["12px", "7px 12px"]);
  assert.equal((await cookPage()).step, `Step 1 of ${recipe.steps.length}`);
});

test("a 1-minute timer counts down, and a 0-minute timer on the next step marks it done", async () => {
  await app.switchTo("cook");
  await startMinutes("1");
  const running = await eventually(async () => { const page = await cookPage(); return /^⏲ 0:5\d Cancel$|^⏲ 1:00 Cancel$/.test(page.timer) && page; }, { what: "the running timer" });
  assert.equal(running.done, false);

  await click("Next →");
  await startMinutes("0");
  assert.equal((await cookPage()).timer.startsWith("⏲ "), true, "0 minutes start nothing");
  await startMinutes("0.001");
  const done = await eventually(async () => { const page = await cookPage(); return page.done && page; }, { what: "the done mark" });
  assert.equal(done.timer, "✓ Timer done OK");
  assert.deepEqual(done.dots.slice(0, 2), [true, true]);

  const timers = await app.exec(`return window.__pavlune.invoke("timers_list", {});`);
  assert.deepEqual(timers.map(({ step, label }) => ({ step, label })), [{ step: 0, label: recipe.steps[0].slice(0, 60) }]);
});

test("the hidden cook page goes on asking for its timers every second, so it shows their time and marks when shown again", async () => {
  const showCook = (shown) =>
    app.switchTo("main").then(() => app.exec(`return window.__pavlune.invoke(args[0], { label: "cook" });`, shown ? "window_show" : "window_hide"));
  await app.switchTo("cook");
  // Counts the timer reads the page sends to the native side.
  await app.exec(`
    window.__asks = 0;
    document.addEventListener("pavlune:call", (event) => {
      if (event.detail.includes('"cmd":"timers_list"')) window.__asks += 1;
    });`);
  await app.exec(`await window.__pavlune.invoke("timer_start", { step: 2, secs: 8, label: "third step" });`);
  const otherTimers = () => app.exec(`return [...document.querySelectorAll(".ings")].map((line) => line.textContent).find((line) => line.includes("step 3")) ?? null;`);

  await showCook(false);
  await eventually(async () => !(await visibleWindow("cook")), { what: "the cook window to hide" });
  await app.switchTo("cook");
  await eventually(() => app.exec(`return document.visibilityState === "hidden";`), { what: "the page to know it is hidden" });
  const [hiddenAsks, hiddenLine] = [await app.exec(`return window.__asks;`), await otherTimers()];
  // A page that stopped asking while hidden would never get there; how soon it does is the load's.
  const asks = () => app.exec(`return window.__asks;`);
  await eventually(async () => (await asks()) >= hiddenAsks + 3, { what: "three more timer reads while hidden" });
  await eventually(async () => (await otherTimers()) !== hiddenLine, { what: "the third step's time to move on while hidden" });
  // The third step's timer ends unseen; its mark and its leaving the list both reach the page.
  await eventually(() => app.exec(`return document.querySelectorAll(".dots span")[2].classList.contains("timed");`), {
    what: "the mark of the timer that ended while hidden",
  });
  await eventually(async () => (await otherTimers()) === null, { what: "the ended timer to leave the page" });

  await showCook(true);
  await eventually(() => visibleWindow("cook"), { what: "the cook window" });
  await app.switchTo("cook");
  const shownAsks = await asks();
  await eventually(async () => (await asks()) >= shownAsks + 2, { what: "two more timer reads while shown" });
  await click("Next →");
  await eventually(async () => (await cookPage()).timer === "✓ Timer done OK", { what: "the third step's done mark" });
});

test("ending cook mode hides the window, lets the screen sleep and cancels the timers", async () => {
  await app.switchTo("cook");
  await app.exec(`document.querySelector('.bar button[title="End cooking"]').click();`);
  await eventually(async () => !(await visibleWindow("cook")), { what: "the cook window to hide" });
  await eventually(() => screensaver.held() === 0, { what: "keep-awake to be released" });
  assert.deepEqual(await app.exec(`return window.__pavlune.invoke("timers_list", {});`), []);
  assert.equal(await app.exec(`return window.__pavlune.invoke("cook_current", {});`), null);
});
