import { describe, expect, it } from "vitest";
import {
  cardLine,
  countText,
  findSearchRoute,
  findTitle,
  homeSearchRoute,
  mealPasses,
  pickLine,
  recipesQuery,
  siteRoute,
} from "../src/browsing.js";

describe("searching from home and from the find page", () => {
  it.each([
    ["chicken and rice", "/find?ingredient=chicken"],
    ["Chicken", "/find?ingredient=Chicken"],
    ["Chicken AND rice", "/find?ingredient=Chicken"],
    ["lamb, rice", "/find?ingredient=lamb"],
    ["lamb with rice", "/find?q=lamb%20with%20rice"],
    ["arrabiata", "/find?q=arrabiata"],
    ["tofu with rice", "/find?ingredient=tofu"],
    ["mac & cheese", "/find?q=mac%20%26%20cheese"],
  ])("home %j goes to %s", (text, route) => expect(homeSearchRoute(text)).toBe(route));

  it.each([
    ["lamb, rice", "/find?ingredient=lamb"],
    ["beef stew", "/find?q=beef%20stew"],
    ["chicken and rice", "/find?q=chicken%20and%20rice"],
    [" crème brûlée ,x", "/find?ingredient=cr%C3%A8me%20br%C3%BBl%C3%A9e"],
  ])("find %j goes to %s", (text, route) => expect(findSearchRoute(text)).toBe(route));

  it.each([
    ["/recipe?id=52772", "/recipe?id=52772"],
    ["https://pavlune.example/recipe?id=a%20b&x=1", "/recipe?id=a%20b"],
    ["/category?name=Beef", "/recipe?id="],
  ])("a site suggestion with target %s opens %s", (target, route) => expect(siteRoute(target)).toBe(route));
});

describe("the find page's search", () => {
  it.each([
    [{ q: "", ingredient: "", category: "" }, "?q=", "All recipes"],
    [{ q: "soup", ingredient: "", category: "" }, "?q=soup", "“soup”"],
    [{ q: "soup", ingredient: "beef", category: "Beef" }, "?ingredient=beef", "Recipes with beef"],
    [{ q: "soup", ingredient: "", category: "Side & Starter" }, "?category=Side%20%26%20Starter", "Side & Starter"],
  ])("%j reads %s titled %s", (props, query, title) => {
    expect(recipesQuery(props)).toBe(query);
    expect(findTitle(props)).toBe(title);
  });

  it("counts shown meals of all, with the note for ingredient searches", () => {
    expect(countText(5, 12, "")).toBe("5 of 12");
    expect(countText(5, 12, "beef")).toBe("5 of 12 · cuisine/diet apply once a recipe is opened for ingredient searches");
  });
});

describe("mealPasses", () => {
  const any = { cuisine: "", diet: "any", category: "" };
  it.each([
    ["no filter", {}, any, true],
    ["Thai keeps a meal without area", { category: "Beef" }, { ...any, cuisine: "Thai" }, true],
    ["Thai drops an Indian meal", { area: "Indian" }, { ...any, cuisine: "Thai" }, false],
    ["Thai keeps a Thai meal", { area: "Thai" }, { ...any, cuisine: "Thai" }, true],
    ["vegan drops a meal without category", {}, { ...any, diet: "vegan" }, false],
    ["no-pork keeps a meal without category", {}, { ...any, diet: "no-pork" }, true],
    ["no-pork drops pork", { category: "Pork" }, { ...any, diet: "no-pork" }, false],
    ["vegetarian keeps pasta", { category: "Pasta" }, { ...any, diet: "vegetarian" }, true],
    ["the category filter keeps a meal without category", {}, { ...any, category: "Dessert" }, true],
    ["the category filter drops another category", { category: "Beef" }, { ...any, category: "Dessert" }, false],
    ["all three must pass", { area: "Italian", category: "Pork" }, { cuisine: "Italian", diet: "no-pork", category: "" }, false],
  ])("%s", (_, meal, filters, passes) => expect(mealPasses(meal, filters)).toBe(passes));
});

describe("card and pick lines", () => {
  it.each([
    [{ category: "Pasta", area: "Italian" }, "Pasta · Italian"],
    [{ area: "Italian" }, "Italian"],
    [{}, "Recipe"],
  ])("%j reads %s", (meal, line) => expect(cardLine(meal)).toBe(line));

  it("counts ingredients and steps on the pick card", () => {
    expect(pickLine({ category: "Dessert", area: "American", ingredients: [{}, {}], steps: ["a"] })).toBe("Dessert · American · 2 ingredients · 1 steps");
    expect(pickLine({ ingredients: [], steps: undefined })).toBe(" · 0 ingredients · 0 steps");
  });
});
