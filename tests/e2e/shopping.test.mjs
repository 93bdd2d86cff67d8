// End to end: the shopping list in the main window and the quick-add window of the real program,
// driven the way a user does it: the global shortcut and the keyboard through X, the pages read
// through WebDriver.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { eventually, focusWindow, pressKeys, sleep, startProgram, typeText, visibleWindow } from "./harness.mjs";

let app;

before(async () => {
  app = await startProgram({ program: process.env.PAVLUNE_PROGRAM, service: process.env.PAVLUNE_SERVICE });
  await app.switchTo("main");
  await app.exec(`location.hash = "#/list";`);
  await eventually(() => app.exec(`return document.querySelector(".page h1")?.textContent === "🛒 Shopping list";`), {
    what: "the list page",
  });
});

after(() => app?.stop());

const listTexts = () => app.exec(`return [...document.querySelectorAll(".sitem .txt")].map((e) => e.firstChild.textContent.trim());`);

const quickAddValue = async () => {
  await app.switchTo("quickadd");
  return app.exec(`return document.querySelector(".qa input").value;`);
};

// From the main window, as the user works there. Nothing here goes through WebDriver: switching
// its window moves the focus by itself, which a user's keyboard would never do.
async function summonQuickAdd() {
  await focusWindow("main");
  await pressKeys("ctrl+shift+a");
  await eventually(() => visibleWindow("quickadd"), { what: "the quick-add window" });
  // The page focuses and selects its input 40 ms after the request; no user types sooner.
  await sleep(200);
  // Without a window manager the first key after the window comes back is lost before it reaches
  // the page; a lone Shift takes that place.
  await pressKeys("shift");
}

test("an add in quick add shows in the main window's list and then hides quick add", async () => {
  assert.deepEqual(await listTexts(), []);
  await summonQuickAdd();
  await typeText("  eggs ");
  await pressKeys("Return");

  await app.switchTo("quickadd");
  assert.equal(await app.exec(`return document.querySelector(".qa .tiny").textContent;`), "Added “eggs”");
  await eventually(async () => !(await visibleWindow("quickadd")), { what: "quick add to hide" });
  await app.switchTo("main");
  assert.deepEqual(await eventually(async () => (await listTexts()).length > 0 && listTexts()), ["eggs"]);
});

test("Escape hides quick add without adding; the shortcut brings it back with the text selected", async () => {
  await summonQuickAdd();
  await typeText("half");
  await pressKeys("Escape");
  await eventually(async () => !(await visibleWindow("quickadd")), { what: "quick add to hide" });
  assert.equal(await quickAddValue(), "half");

  // The keys reach the input, and replace the old text, only if it has the focus and the text is selected.
  await summonQuickAdd();
  await typeText("milk");
  await pressKeys("Return");

  await app.switchTo("main");
  assert.deepEqual(await eventually(async () => (await listTexts()).length > 1 && listTexts()), ["milk", "eggs"]);
});
