// End to end: the main window at the smallest size it allows, 780 × 540, in the real program. On
// every route the page fits the window's width (nothing scrolls sideways, nothing reaches past the
// page's right edge to be cut off) and the header's seven tabs stay on one line each, all in view.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { eventually, picturesInViewLoaded, resizePage, startOnMainPage } from "./harness.mjs";

const SMALLEST = { width: 780, height: 540 };

// Every row of the main window's routes, each with what shows once its page has its content.
const ROUTES = [
  ["/", ".pick"],
  ["/find?ingredient=chicken", ".grid .rcard"],
  ["/find?q=zzz", ".page .empty"],
  ["/recipe?id=52775", "h2.more"],
  ["/daily", "h2.more"],
  ["/list", ".slist .sitem"],
  ["/favorites", ".grid .rcard"],
  ["/web", ".page .empty"],
  ["/web?q=pasta", ".web .res"],
  ["/settings", ".settings .bl"],
  ["/extension", ".ext .chrome"],
  ["/webapp", ".wa .phone"],
];

let app;

before(async () => {
  app = await startOnMainPage(".sb input");
  // Content for the pages that list the user's own things.
  await app.exec(`const invoke = window.__pavlune.invoke;
    await invoke("shopping_add", { text: "Olive oil, extra virgin — the big tin from the market stall by the station", recipeId: null, recipeName: null });
    await invoke("shopping_add", { text: "Parmesan", recipeId: "52772", recipeName: "Teriyaki Chicken Casserole" });
    await invoke("fav_toggle", { fav: { recipeId: "52772", name: "Teriyaki Chicken Casserole", addedAt: 0 } });`);
  await resizePage(app, "main", SMALLEST.width, SMALLEST.height);
});

after(() => app?.stop());

// What does not fit: the page region's and the document's sideways overflow, the elements of the
// page that reach past its right edge, and the tabs that wrap or lie outside the header.
const misfits = () =>
  app.exec(`
    const page = document.querySelector(".page");
    const edge = page.getBoundingClientRect().left + page.clientWidth;
    const name = (e) => e.tagName.toLowerCase() + (e.className && typeof e.className === "string" ? "." + e.className.trim().split(/\\s+/).join(".") : "");
    const beyond = [...page.querySelectorAll("*")]
      .filter((e) => { const r = e.getBoundingClientRect(); return r.width > 0 && r.right > edge + 0.5; })
      .map((e) => name(e) + " " + (e.textContent ?? "").trim().slice(0, 30));
    const header = document.querySelector(".hdr").getBoundingClientRect();
    const tabs = [...document.querySelectorAll(".tabs button")].flatMap((tab) => {
      const text = document.createRange();
      text.selectNodeContents(tab);
      const lines = new Set([...text.getClientRects()].map((r) => Math.round(r.top))).size;
      const box = tab.getBoundingClientRect();
      const problems = [];
      if (lines !== 1) problems.push(tab.textContent.trim() + ": " + lines + " lines");
      if (box.left < header.left || box.right > header.right) problems.push(tab.textContent.trim() + ": outside the header");
      return problems;
    });
    return {
      page: page.scrollWidth - page.clientWidth,
      document: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      beyond,
      tabs,
      tabCount: document.querySelectorAll(".tabs button").length,
    };`);

for (const [route, ready] of ROUTES) {
  test(`at 780 × 540, ${route} fits the window's width and keeps every tab on one line`, async () => {
    await app.exec(`location.hash = ${JSON.stringify("#" + route)};`);
    await eventually(() => app.exec(`return !!document.querySelector(${JSON.stringify(ready)});`), { what: `${route}: ${ready}` });
    // Pictures arrive after the text, and a late one could still widen the page.
    await picturesInViewLoaded(app);
    assert.deepEqual(await misfits(), { page: 0, document: 0, beyond: [], tabs: [], tabCount: 7 });
  });
}
