// End to end: browsing in the real program against the stand-in service: a search from home,
// a filter, a recipe opened, saved and sent to the list, then a similar recipe.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { eventually, startOnMainPage } from "./harness.mjs";

let app;

before(async () => {
  app = await startOnMainPage(".sb input");
  // A toast shows for 2.2 s, which a loaded machine's WebDriver round trips can miss: the page
  // writes down each one as it appears.
  await app.exec(`window.toastsShown = [];
    new MutationObserver(() => {
      const toast = document.querySelector(".toast-note");
      if (toast) window.toastsShown.push(toast.textContent.trim());
    }).observe(document.body, { childList: true, subtree: true, characterData: true });`);
});

after(() => app?.stop());

const text = (css) => app.exec(`return document.querySelector(${JSON.stringify(css)})?.textContent.trim() ?? null;`);
const texts = (css) => app.exec(`return [...document.querySelectorAll(${JSON.stringify(css)})].map((e) => e.textContent.trim());`);
const shows = (css, expected) => eventually(async () => (await text(css)) === expected, { what: `${css} to read ${expected}` });
const toastShown = (expected) =>
  eventually(() => app.exec(`return window.toastsShown.includes(${JSON.stringify(expected)});`), { what: `the toast ${expected}` });
const service = (path) => fetch(app.origin + path).then((response) => response.json());

test("a search from home lists recipes by ingredient, and a cuisine narrows them", async () => {
  const { meals } = await service("/api/recipes?ingredient=chicken");
  await app.typeInto(".sb input", "chicken and rice\uE007");
  await shows(".page h1", "Recipes with chicken");
  assert.equal(await app.exec(`return location.hash;`), "#/find?ingredient=chicken");
  await eventually(async () => (await texts(".rcard .name")).length === meals.length, { what: "the meals" });
  assert.deepEqual(await texts(".rcard .name"), meals.map((meal) => meal.name));

  const cuisine = meals[0].area;
  await app.exec(`const list = document.querySelector(".filters select");
    list.value = ${JSON.stringify(cuisine)};
    list.dispatchEvent(new Event("change", { bubbles: true }));`);
  const kept = meals.filter((meal) => meal.area === cuisine);
  assert.deepEqual(await texts(".rcard .name"), kept.map((meal) => meal.name));
  assert.match(await text(".filters .count"), new RegExp(`^${kept.length} of ${meals.length} · `));
});

test("a recipe opens from its card; saving it shows on the favourites and on home", async () => {
  const name = await text(".rcard .name");
  await app.click(".rcard");
  await shows(".recipe h1", name);
  assert.match(await app.exec(`return location.hash;`), /^#\/recipe\?id=/);

  await app.click(".recipe .actions .btn:nth-child(2)");
  await toastShown("Saved to favorites");
  await shows(".recipe .actions .btn:nth-child(2)", "♥ Saved");

  await app.click(".tabs button:nth-child(3)");
  await shows(".page h1", "♥ Favorites");
  await eventually(async () => (await texts(".rcard .name")).includes(name), { what: "the favourite" });
  await app.click(".tabs button:nth-child(1)");
  await eventually(async () => (await texts(".grid .rcard .name")).includes(name), { what: "the favourite on home" });
});

test("all ingredients go to the list, the list button counts them, and a similar recipe opens", async () => {
  await app.click(".grid .rcard");
  await eventually(() => text(".recipe h1"), { what: "the recipe" });
  const name = await text(".recipe h1");
  const count = (await texts(".ing li")).length;
  await app.click(".recipe .actions .btn:nth-child(3)");
  await toastShown(`${count} ingredients added to your list`);
  await shows(".hdr .hbtns .btn:nth-child(2)", `+ List · ${count}`);

  await app.exec(`location.hash = "#/list";`);
  await eventually(async () => (await texts(".sitem .from")).length === count, { what: "the list" });
  assert.deepEqual(new Set(await texts(".sitem .from")), new Set([`for ${name}`]));

  await app.exec(`history.back();`);
  await eventually(() => app.exec(`return !!document.querySelector("h2.more");`), { what: "similar recipes" });
  const similar = await text(".grid .rcard .name");
  await app.click(".grid .rcard");
  await shows(".recipe h1", similar);
});
