import { describe, expect, it } from "vitest";
import { favoriteMeals, readMeals, readRecipe, readWebReply } from "../src/lib/webData.js";

describe("readMeals", () => {
  it("keeps the reply's order, reads missing fields as absent and leaves out entries without an id or with a repeated one", () => {
    const meals = readMeals([
      { id: "1", name: "Stew", thumb: "https://img/1.png", category: "Beef", area: "British" },
      { id: 2, name: null, thumb: "", category: 7 },
      { name: "no id" },
      { id: "1", name: "again" },
      null,
      "text",
    ]);
    expect(meals).toEqual([
      { id: "1", name: "Stew", thumb: "https://img/1.png", category: "Beef", area: "British" },
      { id: "2", name: "", thumb: undefined, category: "7", area: undefined },
    ]);
    expect(readMeals({ meals: [] })).toEqual([]);
  });

  it("reads favourites by their recipe id", () => {
    expect(favoriteMeals([{ recipeId: "9", name: "Pie", addedAt: 5 }, 3])).toEqual([
      { id: "9", name: "Pie", thumb: undefined, category: undefined, area: undefined },
    ]);
  });
});

describe("readRecipe", () => {
  it.each([null, [], "x", {}, { name: "no id" }])("%j holds no recipe", (data) => expect(readRecipe(data)).toBeNull());

  it("gives lists for lists that are missing or of another kind, but tells absent steps apart", () => {
    const recipe = readRecipe({ id: "5", name: "Soup", ingredients: "flour", tags: [1, "Quick"], youtube: "", steps: null });
    expect(recipe).toEqual({
      id: "5",
      name: "Soup",
      thumb: undefined,
      category: undefined,
      area: undefined,
      instructions: "",
      steps: undefined,
      ingredients: [],
      tags: ["Quick"],
      youtube: undefined,
      source: undefined,
    });
    expect(readRecipe({ id: "5", steps: ["a", 2], ingredients: [{ name: "Egg" }, null] })).toMatchObject({
      steps: ["a"],
      ingredients: [{ name: "Egg", measure: "" }],
    });
  });
});

describe("readWebReply", () => {
  it("counts missing lists as empty and names a result's site by its link's host when the reply does not", () => {
    expect(readWebReply(null)).toEqual({ sponsored: [], results: [], related: [] });
    const reply = readWebReply({
      results: [
        { title: "Soup", snippet: "Hot", link: "https://www.soups.example/a", thumbnail: "https://img/t.png" },
        { title: "Stew", link: "https://stews.example/", source: "Stews" },
        "junk",
      ],
      related: ["soup easy", 3],
    });
    expect(reply.sponsored).toEqual([]);
    expect(reply.results).toEqual([
      { title: "Soup", snippet: "Hot", link: "https://www.soups.example/a", source: "soups.example", thumbnail: "https://img/t.png" },
      { title: "Stew", snippet: "", link: "https://stews.example/", source: "Stews", thumbnail: undefined },
    ]);
    expect(reply.related).toEqual(["soup easy"]);
  });
});
