import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { fireEvent, render } from "@testing-library/svelte";
import { describe, expect, it } from "vitest";
import RecipePage from "../src/RecipePage.svelte";
import { deferred, INFO, installFakeKitchen, meal, recipe } from "./fake-kitchen.js";
import { settle, startEachPageTestClean, texts } from "./page-test.js";

startEachPageTestClean();

// The pages' style sheet, so that the cascade decides what a test reads of a box.
const STYLES = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../src/lib/styles.css"), "utf8");

const STEW = recipe("52772", {
  name: "Beef Stew",
  youtube: "https://video.example/stew",
  source: null,
  ingredients: [
    { name: "Beef", measure: "500g" },
    { name: "Onion", measure: "" },
    { name: "Flour", measure: "2 tbsp" },
  ],
});

function kitchen(recipes, { similar = () => ({ meals: [meal("s1"), meal("s2")] }), ...options } = {}) {
  return installFakeKitchen({
    web: (path) => {
      if (path === "/api/daily") return recipes.daily;
      if (path.startsWith("/api/similar/")) return similar(path);
      const id = decodeURIComponent(path.slice("/api/recipe/".length));
      if (recipes[id]) return recipes[id];
      throw `HTTP 404 for https://pavlune.example${path}: {"error":"recipe not found"}`;
    },
    ...options,
  });
}

async function show(props, bridge) {
  const view = render(RecipePage, { info: INFO, ...props });
  await settle();
  await settle();
  const button = (name) => view.getByRole("button", { name });
  return { ...view, bridge, button };
}

describe("RecipePage", () => {
  it("shows the recipe, its searches and similar recipes, read with their cache ages", async () => {
    const view = await show({ id: "52772" }, kitchen({ 52772: STEW }));
    expect(view.bridge.calls("api_get")).toEqual([
      { path: "/api/recipe/52772", maxAgeSec: 604800 },
      { path: "/api/similar/52772", maxAgeSec: 86400 },
    ]);
    expect(texts(view.container, ".recipe h1")).toEqual(["Beef Stew"]);
    expect(texts(view.container, ".recipe div:has(> h1) > .tiny")).toEqual(["Beef · British · ~22 min (est.)"]);
    expect(view.container.querySelector(".hero").getAttribute("src")).toBe("https://img.example/52772.png");
    expect(texts(view.container, ".recipe h3")).toEqual(["Ingredients (3)"]);
    expect(texts(view.container, ".ing li")).toEqual(["Beef500g", "Onion", "Flour2 tbsp"]);
    expect(texts(view.container, ".steps li")).toEqual(["Chop the onions.", "Simmer for 20 minutes."]);
    expect(texts(view.container, ".recipe .links .btn")).toEqual(["▶ Video ↗", "Continue on Bing ↗"]);
    expect(texts(view.container, ".pill.sponsored")).toEqual(["Sponsored · Bing Videos", "Sponsored · Bing Shopping"]);
    // The flour makes it a gluten-free idea too.
    expect(texts(view.container, ".sbox:first-child .chip.kw")).toHaveLength(12);
    expect(texts(view.container, ".sbox:last-child .tiny.sb-label")).toEqual(["Ingredients", "Gear & pantry for this recipe"]);
    expect(texts(view.container, "h2.more")).toEqual(["More like this"]);
    expect(texts(view.container, ".grid .rcard .name")).toEqual(["Meal s1", "Meal s2"]);

    await fireEvent.click(view.button("▶ Video ↗"));
    await fireEvent.click(view.button("Continue on Bing ↗"));
    await fireEvent.click(view.button("🎬how to make Beef Stew"));
    await fireEvent.click(view.button("🛒Onion"));
    await fireEvent.click(view.button("🔪chef's knife"));
    expect(view.bridge.calls("shell:open_url").map(({ url }) => url)).toEqual([
      "https://video.example/stew",
      "https://www.bing.com/search?q=Beef%20Stew%20recipe&form=ORVENKO",
      "https://www.bing.com/videos/search?q=how%20to%20make%20Beef%20Stew&form=ORVENKO",
      "https://www.bing.com/shop?q=Onion&form=ORVENKO",
      "https://www.bing.com/shop?q=chef's%20knife&form=ORVENKO",
    ]);
  });

  it("shows today's pick on /daily, with its meta line and a source link", async () => {
    const view = await show({ id: "", daily: true }, kitchen({ daily: recipe("9", { name: "Pie", category: "Dessert", area: "American" }) }));
    expect(view.bridge.calls("api_get")[0]).toEqual({ path: "/api/daily", maxAgeSec: 21600 });
    expect(texts(view.container, ".recipe div:has(> h1) > .tiny")).toEqual(["Today's pick · Dessert · American · ~22 min (est.)"]);
    expect(texts(view.container, ".recipe .links .btn")).toEqual(["Source ↗", "Continue on Bing ↗"]);
  });

  it.each([
    ["a recipe the service does not know", "404", 'HTTP 404 for https://pavlune.example/api/recipe/404: {"error":"recipe not found"}'],
    ["no id at all", "", 'HTTP 404 for https://pavlune.example/api/recipe/: {"error":"recipe not found"}'],
    ["a reply without a recipe", "empty", "no recipe in the reply"],
  ])("shows why it could not load %s, and no actions", async (_, id, message) => {
    const view = await show({ id }, kitchen({ empty: { name: "no id" } }));
    expect(texts(view.container, ".empty")).toEqual([`Couldn't load ${message}`]);
    expect(view.container.querySelector(".recipe")).toBeNull();
  });

  it("shows only the newest load when the id changes before the first answer", async () => {
    const answers = { a: deferred(), b: deferred() };
    const view = await show({ id: "a" }, kitchen({ a: answers.a.promise, b: answers.b.promise }));
    expect(view.container.querySelector(".spin")).not.toBeNull();
    await view.rerender({ id: "b" });
    answers.b.resolve(recipe("b", { name: "Bee" }));
    await settle();
    answers.a.resolve(recipe("a", { name: "Ay" }));
    await settle();
    expect(texts(view.container, ".recipe h1")).toEqual(["Bee"]);
    expect(view.bridge.calls("api_get").map(({ path }) => path)).toEqual(["/api/recipe/a", "/api/recipe/b", "/api/similar/b"]);
  });

  it("saves and unsaves with a toast each time, and follows favourites changed elsewhere", async () => {
    const view = await show({ id: "52772" }, kitchen({ 52772: STEW }));
    const toast = () => view.container.querySelector(".toast-note")?.textContent;
    await fireEvent.click(view.button("♡ Save"));
    await settle();
    expect(toast()).toBe("Saved to favorites");
    expect(view.bridge.calls("fav_toggle")).toEqual([
      { fav: { recipeId: "52772", name: "Beef Stew", thumb: "https://img.example/52772.png", category: "Beef", area: "British", addedAt: 0 } },
    ]);
    await fireEvent.click(view.button("♥ Saved"));
    await settle();
    expect(toast()).toBe("Removed from favorites");
    expect(view.queryByRole("button", { name: "♡ Save" })).not.toBeNull();

    await view.bridge.invoke("fav_toggle", { fav: { recipeId: "52772", name: "Beef Stew" } });
    await settle();
    expect(view.queryByRole("button", { name: "♥ Saved" })).not.toBeNull();
  });

  it.each([
    ["a save that was not stored", [], "♡ Save", false, "Not saved to favorites", "♡ Save"],
    ["a removal that did not happen", [{ recipeId: "52772", name: "Beef Stew" }], "♥ Saved", true, "Not removed from favorites", "♥ Saved"],
  ])("says so, in place of the confirmation, after %s", async (_, favorites, pressed, stored, said, shown) => {
    const view = await show({ id: "52772" }, kitchen({ 52772: STEW }, { favorites, commands: { fav_toggle: () => stored } }));
    await fireEvent.click(view.button(pressed));
    await settle();
    expect(view.container.querySelector(".toast-note").textContent).toBe(said);
    expect(view.queryByRole("button", { name: shown })).not.toBeNull();
  });

  it("adds every ingredient line to the list under the recipe and says how many", async () => {
    const view = await show({ id: "52772" }, kitchen({ 52772: STEW }));
    await fireEvent.click(view.button("+ All to list"));
    await settle();
    expect(view.bridge.calls("shopping_add_many")).toEqual([
      { items: ["500g Beef", "Onion", "2 tbsp Flour"], recipeId: "52772", recipeName: "Beef Stew" },
    ]);
    expect(view.container.querySelector(".toast-note").textContent).toBe("3 ingredients added to your list");
  });

  // A box whose height waits for its picture pushes the buttons under it down as the picture
  // comes in, and a click already on its way to one of them lands on the picture.
  it("keeps the picture's place the same while it loads and after it fails", async () => {
    const sheet = document.createElement("style");
    sheet.textContent = STYLES;
    document.head.append(sheet);
    try {
      const view = await show({ id: "52772" }, kitchen({ 52772: STEW }));
      const place = () => {
        const hero = view.container.querySelector(".recipe .hero");
        const { aspectRatio, objectFit } = getComputedStyle(hero);
        return { tag: hero.tagName, aspectRatio, objectFit };
      };
      const loading = place();
      await fireEvent.error(view.container.querySelector("img.hero"));
      const failed = place();
      expect(loading).toEqual({ tag: "IMG", aspectRatio: expect.stringMatching(/^\d+( \/ \d+)?$/), objectFit: "cover" });
      expect(failed).toEqual({ ...loading, tag: "SPAN" });
    } finally {
      sheet.remove();
    }
  });

  it("leaves a refused cook mode or save to the log and shows nothing", async () => {
    const bridge = kitchen({ 52772: STEW }, { refuse: ["cook_open", "fav_toggle"] });
    const view = await show({ id: "52772" }, bridge);
    await fireEvent.click(view.button("🍳 Cook Mode"));
    await fireEvent.click(view.button("♡ Save"));
    await settle();
    expect(bridge.calls("cook_open")).toEqual([{ recipeId: "52772" }]);
    expect(bridge.calls("js_log")).toEqual([
      { level: "error", msg: "unhandled: Command cook_open not found" },
      { level: "error", msg: "unhandled: Command fav_toggle not found" },
    ]);
    expect(view.container.querySelector(".toast-note")).toBeNull();
    expect(texts(view.container, ".recipe h1")).toEqual(["Beef Stew"]);
  });

  it("goes without similar recipes when they cannot be read, and logs why", async () => {
    const errors = [];
    const previous = console.error;
    console.error = (...args) => errors.push(args.join(" "));
    try {
      const view = await show({ id: "52772" }, kitchen({ 52772: STEW }, { similar: () => Promise.reject("HTTP 500 for x: boom") }));
      expect(view.container.querySelector("h2.more")).toBeNull();
      expect(errors).toEqual(["similar failed HTTP 500 for x: boom"]);
    } finally {
      console.error = previous;
    }
  });

  it("draws the service's texts as text and odd fields as nothing", async () => {
    const hostile = "<img src=x onerror=alert(1)>";
    const odd = { id: "x", name: hostile, thumb: 5, category: null, steps: [hostile, 3], ingredients: "x", tags: [hostile], youtube: "" };
    const view = await show({ id: "x" }, kitchen({ x: odd }));
    expect(view.container.querySelector(".recipe img")).toBeNull();
    expect(texts(view.container, ".recipe h1")).toEqual([hostile]);
    expect(texts(view.container, ".steps li")).toEqual([hostile]);
    expect(texts(view.container, ".recipe h3")).toEqual(["Ingredients (0)"]);
    expect(view.container.textContent).not.toContain("undefined");
  });
});
