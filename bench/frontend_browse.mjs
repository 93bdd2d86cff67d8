// Figures of the main window's browsing in the real program against the stand-in service, which
// answers at once, each beside a bare one-view WebKitGTK program (bare_webview) measured in the
// same run, both started by WebKitWebDriver:
// - start to home showing today's pick and the favourites: from the program's exec until both the
//   pick card and the first favourite card are in the page, with the program's own page load and
//   the bare page's load (both from exec) beside it; every round on a fresh data folder holding
//   five favourites and no cached answers, so today's pick comes from the service; once as a first
//   run (onboarding over home) and once as a later one. The WebDriver
//   session only answers once the page has loaded and often after home is drawn, so the time a
//   card went in is read afterwards from the request its picture made as it did;
// - a keystroke in the search box to its suggestions drawn: the text set by one input event, to the
//   first frame with the list of its reply, less the 150 ms pause, for 200 different texts;
// - total PSS of the program's process tree with the main window on a recipe and the cook and
//   quick-add pages loaded, against the bare program with its one page.
// Run inside scripts/gui-session:
//   node bench/frontend_browse.mjs <pavlune (test build)> <bare_webview> <pavlune-service> [rounds]
import { cpSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { eventually, freePort, sleep, startProgram as startOnPort } from "../tests/e2e/harness.mjs";
import { median, NOW, PAINTED_WHEN, percentile, pidOf, totalPssKiB } from "./measure.mjs";

const [program, bare, service, roundsText = "5"] = process.argv.slice(2);
const rounds = Number(roundsText);
const FAVORITES = ["52771", "52775", "52781", "52790", "52804"];
const TEXTS = 200;
const LOOKUP_PAUSE_MS = 150;

// One origin for the service of every program started here, so that the favourites' pictures,
// whose addresses name it, load in every round.
const servicePort = await freePort();
const startProgram = (options) => startOnPort({ servicePort, ...options });

const freshFolder = () => mkdtempSync(join(tmpdir(), "pavlune-bench-browse-"));
// The web process may still be writing as the program ends; a leftover folder is fine.
const removeQuietly = (folder) => rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });

// A data folder with the favourites and nothing in the web cache: made by a program whose web
// origin does not answer, so every read fails and none is kept. `onboarded` makes it a later run's,
// past the first run's onboarding.
async function favoritesFolder({ onboarded }) {
  const data = freshFolder();
  const app = await startProgram({ program, service, env: { XDG_DATA_HOME: data, PAVLUNE_API_ORIGIN: "http://127.0.0.1:9" }, stdio: "ignore" });
  await app.switchTo("main");
  const summaries = await Promise.all(FAVORITES.map((id) => fetch(`${app.origin}/api/recipe/${id}`).then((r) => r.json())));
  await app.exec(
    `for (const { id, name, thumb, category, area } of args[0])
       await window.__pavlune.invoke("fav_toggle", { fav: { recipeId: id, name, thumb, category, area, addedAt: 0 } });
     if (args[1]) await window.__pavlune.invoke("settings_set", { key: "onboarded", value: "1" });`,
    summaries,
    onboarded,
  );
  await app.stop();
  return data;
}

const PAGE_LOADED = `performance.timeOrigin + performance.getEntriesByType("navigation")[0].loadEventEnd`;

async function startToHome(template) {
  const data = freshFolder();
  cpSync(template, data, { recursive: true });
  const app = await startProgram({ program, service, env: { XDG_DATA_HOME: data }, stdio: "ignore" });
  await app.switchTo("main");
  const { home, loaded } = await app.exec(`
    ${PAINTED_WHEN(`document.querySelector(".pick img") && document.querySelectorAll(".grid .rcard img").length === ${FAVORITES.length}`)};
    const requested = (image) => performance.getEntriesByName(image.src)[0]?.startTime ?? NaN;
    const cards = [document.querySelector(".pick img"), document.querySelector(".grid .rcard img")];
    return { home: performance.timeOrigin + Math.max(...cards.map(requested)), loaded: ${PAGE_LOADED} };`);
  if (Number.isNaN(home)) throw new Error("a picture of home made no request");
  await app.stop();
  removeQuietly(data);
  return { home: home - app.startedAt, loaded: loaded - app.startedAt };
}

async function startToBareLoaded() {
  const app = await startProgram({ program: bare, service, stdio: "ignore" });
  const loaded = await app.exec(`
    while (document.readyState !== "complete") await new Promise((r) => setTimeout(r, 1));
    return ${PAGE_LOADED};`);
  await app.stop();
  return loaded - app.startedAt;
}

// Prefixes of the words in the recipes' names, each typed once, so that every lookup goes to the
// service rather than to the cache.
async function typedTexts(origin) {
  const { meals } = await fetch(`${origin}/api/recipes?q=`).then((r) => r.json());
  const texts = new Set();
  for (const word of meals.flatMap((meal) => meal.name.toLowerCase().split(/[^a-zà-ÿ]+/)))
    for (let length = 2; length <= word.length; length++) texts.add(word.slice(0, length));
  return [...texts].slice(0, TEXTS);
}

// Clearing the box between texts drops its reply, so a list drawn after the input event is the
// new text's own.
async function keystrokeToSuggestions() {
  const app = await startProgram({ program, service, stdio: "ignore" });
  await app.switchTo("main");
  await eventually(() => app.exec(`return !!document.querySelector(".sb input");`), { what: "the home search box" });
  const texts = await typedTexts(app.origin);
  if (texts.length < TEXTS) throw new Error(`only ${texts.length} different texts to type`);
  const delays = await app.exec(
    `const input = document.querySelector(".sb input");
     const type = (text) => {
       input.value = text;
       input.dispatchEvent(new Event("input", { bubbles: true }));
     };
     input.focus();
     const delays = [];
     for (const text of args[0]) {
       type("");
       await new Promise((r) => requestAnimationFrame(r));
       const at = ${NOW};
       type(text);
       const drawn = ${PAINTED_WHEN(`document.querySelector(".sb .drop .row")`)};
       delays.push(drawn - at);
     }
     type("");
     return delays;`,
    texts,
  );
  await app.stop();
  return delays.map((ms) => ms - LOOKUP_PAUSE_MS);
}

async function memoryOnRecipe() {
  const app = await startProgram({ program, service, stdio: "ignore" });
  await app.switchTo("main");
  await app.exec(`location.hash = "#/recipe?id=52775";
    ${PAINTED_WHEN(`document.querySelector("h2.more") && [...document.images].every((image) => image.complete)`)};`);
  // Both other pages load hidden at start and say so in the log; the settling matches the baseline.
  await sleep(2000);
  const kib = totalPssKiB(pidOf(program));
  await app.stop();
  return kib;
}

async function memoryBare() {
  const app = await startProgram({ program: bare, service, stdio: "ignore" });
  await app.exec(`while (document.readyState !== "complete") await new Promise((r) => setTimeout(r, 1));`);
  await sleep(2000);
  const kib = totalPssKiB(pidOf(bare));
  await app.stop();
  return kib;
}

const firstRun = await favoritesFolder({ onboarded: false });
const laterRun = await favoritesFolder({ onboarded: true });
const starts = [];
const laterStarts = [];
const bareStarts = [];
const memory = [];
const bareMemory = [];
for (let round = 0; round < rounds; round++) {
  starts.push(await startToHome(firstRun));
  laterStarts.push(await startToHome(laterRun));
  bareStarts.push(await startToBareLoaded());
  memory.push(await memoryOnRecipe());
  bareMemory.push(await memoryBare());
}
removeQuietly(firstRun);
removeQuietly(laterRun);
const delays = await keystrokeToSuggestions();

const bareStart = median(bareStarts);
const ms = (value) => `${value.toFixed(0).padStart(6)} ms`;
const ratio = (value, base) => `${(value / base).toFixed(2)}x`;
const homeStart = median(starts.map((s) => s.home));
const pageStart = median(starts.map((s) => s.loaded));
console.log(`bare page loaded from exec               ${ms(bareStart)}   (median of ${rounds})`);
console.log(`main page loaded from exec               ${ms(pageStart)}   ${ratio(pageStart, bareStart)} the bare page   (median of ${rounds})`);
const laterHomeStart = median(laterStarts.map((s) => s.home));
console.log(`home with today's pick and favourites    ${ms(homeStart)}   ${ratio(homeStart, bareStart)} the bare page   (first run, under onboarding; median of ${rounds})`);
console.log(`the same on a later run                  ${ms(laterHomeStart)}   ${ratio(laterHomeStart, bareStart)} the bare page   (median of ${rounds})`);
console.log(
  `keystroke to suggestions drawn           median ${median(delays).toFixed(1)} ms   p95 ${percentile(delays, 0.95).toFixed(1)} ms   (${delays.length} texts, less the ${LOOKUP_PAUSE_MS} ms pause)`,
);
const mib = (kib) => `${(kib / 1024).toFixed(1).padStart(6)} MiB`;
const pss = median(memory);
const barePss = median(bareMemory);
console.log(
  `total PSS, main window on a recipe       ${mib(pss)}   bare ${mib(barePss).trim()}   ${ratio(pss, barePss)} (goal ≤ 1.00x: ${pss <= barePss ? "met" : "missed"}, median of ${rounds})`,
);
