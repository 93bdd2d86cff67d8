// Front-end figures of the shopping list in the real program, each against the bare round trip of
// one message to a plain WebKitGTK view (bare_webview's echo) measured in the same run:
// - start to the list page showing 1,000 items (the store filled first): from the program's exec
//   to the frame after the 1,000th row is in the page, the list opened by a link to it;
// - an add in quick add to the main window's list showing it: from the submit in the quick-add
//   page to the frame after the row appears in the main page (both pages read one clock).
// Run inside scripts/gui-session:
//   node bench/frontend_list.mjs <pavlune (test build)> <bare_webview> <pavlune-service> [rounds]
import { startProgram } from "../tests/e2e/harness.mjs";
import { median, NOW, PAINTED_WHEN } from "./measure.mjs";

const [program, bare, service, roundsText = "5"] = process.argv.slice(2);
const rounds = Number(roundsText);
const ITEMS = 1000;
const ADDS = 30;

async function fillStore() {
  const app = await startProgram({ program, service, stdio: "ignore" });
  await app.exec(`
    const items = Array.from({ length: ${ITEMS} }, (_, i) => "item " + i + " for the benchmark");
    for (let i = 0; i < items.length; i += 100)
      await window.__pavlune.invoke("shopping_add_many", { items: items.slice(i, i + 100), recipeId: null, recipeName: null });`);
  await app.stop();
}

// Gives the time from exec to the list painted, then the time the page takes to open the list
// route again (from the hash change to the list painted) and one read of the whole list.
async function startToList() {
  const app = await startProgram({ program, service, args: ["orvenko-pavlune://list"], stdio: "ignore" });
  await app.switchTo("main");
  const listPainted = PAINTED_WHEN(`document.querySelectorAll(".sitem").length >= ${ITEMS}`);
  // Until deep links reach the page, the route is set the way the link would set it.
  const painted = await app.exec(`
    if (location.hash !== "#/list") location.hash = "#/list";
    return ${listPainted};`);
  const reopen = await app.exec(`
    location.hash = "#/";
    await new Promise((r) => setTimeout(r, 200));
    const at = ${NOW};
    location.hash = "#/list";
    return ${listPainted} - at;`);
  const read = await app.exec(`
    const at = performance.now();
    for (let i = 0; i < 10; i++) await window.__pavlune.invoke("shopping_list", {});
    return (performance.now() - at) / 10;`);
  await app.stop();
  return { start: painted - app.startedAt, reopen, read };
}

async function quickAddToList() {
  const app = await startProgram({ program, service, stdio: "ignore" });
  await app.switchTo("main");
  // WebDriver runs one script at a time, so the main page notes when each row shows and the
  // benchmark reads the notes afterwards.
  await app.exec(`location.hash = "#/list";
    ${PAINTED_WHEN(`document.querySelectorAll(".sitem").length >= ${ITEMS}`)};
    window.shownAt = {};
    new MutationObserver(() => {
      for (const row of document.querySelectorAll(".sitem .txt")) {
        const text = row.firstChild.textContent.trim();
        if (text.startsWith("quick ") && !(text in window.shownAt)) {
          window.shownAt[text] = null;
          requestAnimationFrame(() => (window.shownAt[text] = ${NOW}));
        }
      }
    }).observe(document.querySelector(".slist"), { childList: true, subtree: true });`);
  const delays = [];
  for (let i = 0; i < ADDS; i++) {
    const text = `quick ${i}`;
    await app.switchTo("quickadd");
    const submitted = await app.exec(`
      const input = document.querySelector(".qa input");
      input.value = ${JSON.stringify(text)};
      input.dispatchEvent(new Event("input", { bubbles: true }));
      const at = ${NOW};
      input.form.requestSubmit();
      return at;`);
    await app.switchTo("main");
    const shown = await app.exec(`
      while (!window.shownAt[${JSON.stringify(text)}]) await new Promise((r) => setTimeout(r, 5));
      return window.shownAt[${JSON.stringify(text)}];`);
    delays.push(shown - submitted);
  }
  await app.stop();
  return delays;
}

// Round trips of `call` (a script expression giving a promise), as the median of batches of ten.
async function roundTrip(binary, call) {
  const app = await startProgram({ program: binary, service, stdio: "ignore" });
  const perCall = await app.exec(`
    const call = () => ${call};
    for (let i = 0; i < 50; i++) { try { await call(); break; } catch { await new Promise((r) => setTimeout(r, 150)); } }
    const batches = [];
    for (let b = 0; b < 100; b++) {
      const t = performance.now();
      for (let j = 0; j < 10; j++) await call();
      batches.push((performance.now() - t) / 10);
    }
    return batches;`);
  await app.stop();
  return median(perCall);
}

await fillStore();
const starts = [];
for (let round = 0; round < rounds; round++) starts.push(await startToList());
const pick = (key) => starts.map((round) => round[key]);
const adds = await quickAddToList();
const echo = await roundTrip(bare, `window.webkit.messageHandlers.echo.postMessage(JSON.stringify({ cmd: "product_info", args: {} }))`);
const bridge = await roundTrip(program, `window.__pavlune.invoke("product_info", {})`);

const line = (label, ms, note) =>
  console.log(`${label.padEnd(38)} ${ms.toFixed(1).padStart(8)} ms   ${(ms / echo).toFixed(0).padStart(6)}x the bare round trip   (${note})`);
console.log(`bare round trip (echo)                 ${echo.toFixed(3).padStart(8)} ms   (median of 100 batches of 10)`);
console.log(`program round trip (product_info)      ${bridge.toFixed(3).padStart(8)} ms   ${(bridge / echo).toFixed(2)}x the bare round trip`);
line(`start to list showing ${ITEMS} items`, median(pick("start")), `median of ${rounds}`);
line(`list route opened with ${ITEMS} items`, median(pick("reopen")), `hash change to painted, median of ${rounds}`);
line(`shopping_list of ${ITEMS} items`, median(pick("read")), `one read, mean of 10, median of ${rounds}`);
line(`quick add to the main list`, median(adds), `median of ${ADDS} adds beside ${ITEMS} items`);
line(`quick add to the main list, slowest`, Math.max(...adds), `of ${ADDS}`);
