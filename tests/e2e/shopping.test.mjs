// End to end: the shopping list in the main window and the quick-add window of the real program,
// driven the way a user does it: the global shortcut and the keyboard through X, the pages read
// through WebDriver. The data folder is a small file system of its own, which the last test fills.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  eventually,
  focusWindow,
  holdDatabaseWriteLock,
  pressKeys,
  sleep,
  smallDataFolder,
  startOnMainPage,
  typeText,
  visibleWindow,
} from "./harness.mjs";

// The Enter key, in WebDriver's key codes.
const ENTER = "\uE007";

let app;
let disk;

before(async () => {
  disk = await smallDataFolder();
  // A returning user: onboarding would hold the keyboard while it shows.
  app = await startOnMainPage(".hdr");
  // Quick add's confirmation stays up for 700 ms only, which a loaded machine may read past: every
  // text its status line shows is kept as it comes.
  await app.switchTo("quickadd");
  await app.exec(`
    window.__statuses = [];
    const line = document.querySelector(".qa .tiny");
    new MutationObserver(() => window.__statuses.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });`);
  await app.switchTo("main");
  await app.exec(`location.hash = "#/list";`);
  await eventually(() => app.exec(`return document.querySelector(".page h1")?.textContent === "🛒 Shopping list";`), {
    what: "the list page",
  });
});

after(async () => {
  await app?.stop();
  if (disk?.mounted) await disk.unmount();
});

const listTexts = () => app.exec(`return [...document.querySelectorAll(".sitem .txt")].map((e) => e.firstChild.textContent.trim());`);

const quickAddShowed = (status) =>
  eventually(() => app.switchTo("quickadd").then(() => app.exec(`return window.__statuses.includes(args[0]);`, status)), {
    what: `quick add to show ${status}`,
  });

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

  await quickAddShowed("Added “eggs”");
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

// Another program holds the database while the user adds an item and goes on typing the next one:
// the add is stored once the lock is gone, and the newer text stays in the box.
test("in the list page, text typed while an add waits for the database stays once the add is stored", async () => {
  await app.switchTo("main");
  const box = () => app.exec(`return document.querySelector(".addrow input").value;`);
  const release = await holdDatabaseWriteLock();
  try {
    await app.typeInto(".addrow input", "flour" + ENTER);
    await app.typeInto(".addrow input", " and sugar");
    assert.equal(await box(), "flour and sugar");
    assert.ok(!(await listTexts()).includes("flour"), "stored while the lock was held");
  } finally {
    await release();
  }
  await eventually(async () => (await listTexts()).includes("flour"), { what: "flour on the list" });
  assert.equal(await box(), "flour and sugar");
  // The kept text is the next item.
  await app.typeInto(".addrow input", ENTER);
  await eventually(async () => (await listTexts()).includes("flour and sugar"), { what: "the next item on the list" });
  assert.equal(await box(), "");
});

test("in quick add, text typed while an add waits for the database stays once the add is stored", async () => {
  await eventually(async () => !(await visibleWindow("quickadd")), { what: "quick add to hide" });
  const quickAdd = () => app.exec(`return [document.querySelector(".qa .tiny").textContent, document.querySelector(".qa input").value];`);
  const release = await holdDatabaseWriteLock();
  try {
    await summonQuickAdd();
    await typeText("rice");
    await pressKeys("Return");
    await typeText(" and beans");
    await app.switchTo("quickadd");
    // The keys go through the display server, and the page may still be taking the last of them.
    await eventually(async () => (await quickAdd())[1] === "rice and beans", { what: "the typed text in the box" });
  } finally {
    await release();
  }
  assert.deepEqual(await eventually(async () => (await quickAdd())[0].startsWith("Added") && quickAdd(), { what: "the confirmation" }), [
    "Added “rice”",
    "rice and beans",
  ]);
  await eventually(async () => !(await visibleWindow("quickadd")), { what: "quick add to hide" });
  assert.equal(await quickAddValue(), "rice and beans");
  await app.switchTo("main");
  await eventually(async () => (await listTexts()).includes("rice"), { what: "rice on the list" });
  // The next summons selects the kept text, so the next test types over it.
});

test("on a full disk both pages keep the typed item and say it was not added; with room again it is", async (t) => {
  if (!disk.mounted) return t.skip(`no file system of its own for the data folder: ${disk.refusal}`);
  // The window of the add before may still be up, with its hide to come.
  await eventually(async () => !(await visibleWindow("quickadd")), { what: "quick add to hide" });
  await app.switchTo("main");
  const before = await listTexts();
  disk.fill();

  await summonQuickAdd();
  await typeText("butter");
  await pressKeys("Return");
  await app.switchTo("quickadd");
  const quickAdd = () => app.exec(`return [document.querySelector(".qa .tiny").textContent, document.querySelector(".qa input").value];`);
  assert.deepEqual(await eventually(async () => (await quickAdd())[0].startsWith("Not") && quickAdd()), ["Not added: the list could not be saved", "butter"]);
  // Past the time a confirmation stays up, the window is still there.
  await sleep(1000);
  assert.ok(await visibleWindow("quickadd"));

  await app.switchTo("main");
  await app.typeInto(".addrow input", "bread" + ENTER);
  const listPage = () => app.exec(`return [document.querySelector(".slist .err")?.textContent, document.querySelector(".addrow input").value];`);
  assert.deepEqual(await eventually(async () => (await listPage())[0] && listPage()), ["Not added: the list could not be saved", "bread"]);
  assert.deepEqual(await listTexts(), before);

  disk.empty();
  await app.typeInto(".addrow input", ENTER);
  assert.deepEqual(await eventually(async () => (await listPage())[1] === "" && listPage()), [null, ""]);
  await summonQuickAdd();
  await pressKeys("Return");
  await quickAddShowed("Added “butter”");
  await app.switchTo("main");
  assert.deepEqual(await eventually(async () => (await listTexts()).length === before.length + 2 && listTexts()), ["butter", "bread", ...before]);
});
