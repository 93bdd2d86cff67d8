import { afterEach, describe, expect, it } from "vitest";
import { appApi } from "../src/lib/appApi.js";
import { installFakeBridge, removeFakeBridge } from "./fake-bridge.js";

afterEach(removeFakeBridge);

function sent(call, respond = () => null) {
  const bridge = installFakeBridge({ respond });
  return call().then(() => bridge.invoke.mock.calls);
}

describe("appApi commands", () => {
  it.each([
    ["favs", () => appApi.favs(), ["fav_list", {}]],
    ["list", () => appApi.list(), ["shopping_list", {}]],
    ["add of a text alone", () => appApi.add("milk"), ["shopping_add", { text: "milk", recipeId: null, recipeName: null }]],
    ["add keeps blanks", () => appApi.add("  milk "), ["shopping_add", { text: "  milk ", recipeId: null, recipeName: null }]],
    ["add from a recipe", () => appApi.add("basil", "52772", "Pesto"), ["shopping_add", { text: "basil", recipeId: "52772", recipeName: "Pesto" }]],
    ["addMany", () => appApi.addMany(["a", "b"]), ["shopping_add_many", { items: ["a", "b"], recipeId: null, recipeName: null }]],
    ["toggle", () => appApi.toggle(7), ["shopping_toggle", { id: 7 }]],
    ["remove", () => appApi.remove(7), ["shopping_remove", { id: 7 }]],
    ["clearChecked", () => appApi.clearChecked(), ["shopping_clear_checked", {}]],
    ["cookOpen", () => appApi.cookOpen("52772"), ["cook_open", { recipeId: "52772" }]],
    ["cookClose", () => appApi.cookClose(), ["cook_close", {}]],
    ["cookCurrent", () => appApi.cookCurrent(), ["cook_current", {}]],
    ["timerStart", () => appApi.timerStart(0, 1200, "20 min"), ["timer_start", { step: 0, secs: 1200, label: "20 min" }]],
    ["timerCancel", () => appApi.timerCancel(2), ["timer_cancel", { step: 2 }]],
    ["timers", () => appApi.timers(), ["timers_list", {}]],
  ])("%s", async (_, call, expected) => {
    expect(await sent(call)).toEqual([expected]);
  });

  it.each([
    [
      "a full recipe",
      { id: "1", name: "Pesto", thumb: "https://x/1.png", category: "Pasta", area: "Italian", steps: ["a"] },
      { recipeId: "1", name: "Pesto", thumb: "https://x/1.png", category: "Pasta", area: "Italian", addedAt: 0 },
    ],
    ["a recipe without an area", { id: "2", name: "Soup", category: "Starter" }, { recipeId: "2", name: "Soup", category: "Starter", addedAt: 0 }],
    ["nulls count as absent", { id: "3", name: "Stew", thumb: null, area: null }, { recipeId: "3", name: "Stew", addedAt: 0 }],
  ])("favToggle of %s", async (_, recipe, fav) => {
    const [[cmd, args]] = await sent(() => appApi.favToggle(recipe));
    expect(cmd).toBe("fav_toggle");
    expect(Object.keys(args.fav)).toEqual(Object.keys(fav));
    expect(args.fav).toEqual(fav);
  });
});

describe("appApi reads", () => {
  const reply = (data) => () => ({ data, source: "live", fetchedAt: 1 });
  it.each([
    ["recipes", () => appApi.recipes("?q=beef%20stew"), "/api/recipes?q=beef%20stew", 21600, { meals: [{ id: "1" }] }, [{ id: "1" }]],
    ["recipe", () => appApi.recipe("a/b c"), "/api/recipe/a%2Fb%20c", 604800, { id: "a/b c" }, { id: "a/b c" }],
    ["similar", () => appApi.similar("52772"), "/api/similar/52772", 86400, { meals: [] }, []],
    ["categories", () => appApi.categories(), "/api/categories", 86400, { categories: [{ name: "Beef" }] }, [{ name: "Beef" }]],
    ["daily", () => appApi.daily(), "/api/daily", 21600, { id: "9" }, { id: "9" }],
  ])("%s reads %s for %i s and yields its field", async (_, call, path, maxAgeSec, data, value) => {
    const bridge = installFakeBridge({ respond: reply(data) });
    await expect(call()).resolves.toEqual(value);
    expect(bridge.invoke).toHaveBeenCalledExactlyOnceWith("api_get", { path, maxAgeSec });
  });

  it.each([
    ["no data", () => appApi.recipes("?q="), {}],
    ["meals that are not a list", () => appApi.similar("1"), { data: { meals: "none" } }],
    ["no categories", () => appApi.categories(), { data: {} }],
    ["a recipe that is a list", () => appApi.recipe("1"), { data: [] }],
    ["a null reply", () => appApi.daily(), null],
  ])("a reply with %s is a failed read", async (_, call, answer) => {
    installFakeBridge({ respond: () => answer });
    await expect(call()).rejects.toMatch(/^unexpected reply for \/api\//);
  });
});
