import { describe, expect, it } from "vitest";
import { browserLinkItems } from "../src/linkItems.js";
import { isTabActive, listButtonText, openItemCount, routeRow, tabs } from "../src/mainWindow.js";
import { parseRoute } from "../src/lib/router.svelte.js";

const activeTab = (path) => tabs.filter((tab) => isTabActive(tab.path, path)).map((tab) => tab.label);

describe("tabs", () => {
  it.each([
    ["/", ["Find recipes"]],
    ["/find", ["Find recipes"]],
    ["/recipe", ["Find recipes"]],
    ["/daily", ["Today's pick"]],
    ["/favorites", ["Favorites"]],
    ["/list", ["Shopping list"]],
    ["/web", ["Search"]],
    ["/webapp", ["Search"]],
    ["/extension", ["Extension"]],
    ["/settings", ["Settings"]],
    ["/nope", []],
    ["/findings", []],
  ])("on %s the lit tab is %j", (path, labels) => expect(activeTab(path)).toEqual(labels));
});

describe("routeRow", () => {
  it.each([
    ["#/find?q=soup&ingredient=beef", "find", { q: "soup", ingredient: "beef", category: "" }],
    ["#/find", "find", { q: "", ingredient: "", category: "" }],
    ["#/recipe?id=52772", "recipe", { id: "52772" }],
    ["#/recipe", "recipe", { id: "" }],
    ["#/daily?id=9", "daily", { id: "", daily: true }],
    ["#/list", "list", {}],
    ["#/favorites", "favorites", {}],
    ["#/web?q=a+b", "web", { q: "a b" }],
    ["#/settings", "settings", {}],
    ["#/extension", "extension", {}],
    ["#/webapp", "webapp", {}],
    ["", "home", {}],
    ["#/nope?q=x", "home", {}],
    ["#/Find", "home", {}],
  ])("%s shows %s with %j", (hash, page, props) => expect(routeRow(parseRoute(hash))).toEqual({ page, props }));
});

describe("the list button", () => {
  it("counts the open items only", () => {
    const items = [{ checked: false }, { checked: true }, { checked: false }];
    expect(listButtonText(openItemCount([]))).toBe("+ List");
    expect(listButtonText(openItemCount(items))).toBe("+ List · 2");
  });
});

describe("browserLinkItems", () => {
  const favorites = [
    { recipeId: "1", name: "Pesto", thumb: "https://img/1.png", category: "Pasta", area: "Italian" },
    { recipeId: "2", name: "Soup", category: "Starter" },
    { recipeId: "3", name: "Plain" },
  ];
  const shopping = [
    { id: 1, text: "basil", checked: false, recipeId: "1", recipeName: "Pesto" },
    { id: 2, text: "beef", checked: false, recipeId: "4", recipeName: "Stew" },
    { id: 3, text: "rice", checked: false, recipeId: "4", recipeName: "Stew" },
    { id: 4, text: "lime", checked: true, recipeId: "5", recipeName: "Curry" },
    { id: 5, text: "salt", checked: false, recipeId: "6", recipeName: null },
    { id: 6, text: "milk", checked: false, recipeId: null, recipeName: null },
  ];

  it("lists every favourite, then each recipe behind an open shopping item once", () => {
    expect(browserLinkItems(favorites, shopping)).toEqual([
      { title: "Pesto", path: "/recipe?id=1", sub: "Favorite · Italian", image: "https://img/1.png", kind: "favorite" },
      { title: "Soup", path: "/recipe?id=2", sub: "Favorite · Starter", image: null, kind: "favorite" },
      { title: "Plain", path: "/recipe?id=3", sub: "Favorite", image: null, kind: "favorite" },
      { title: "Stew", path: "/recipe?id=4", sub: "On your shopping list", image: null, kind: "list" },
    ]);
  });
});
