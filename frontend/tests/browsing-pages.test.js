import { fireEvent, render } from "@testing-library/svelte";
import { describe, expect, it } from "vitest";
import FavoritesPage from "../src/FavoritesPage.svelte";
import FindPage from "../src/FindPage.svelte";
import HomePage from "../src/HomePage.svelte";
import { deferred, INFO, installFakeKitchen, meal, recipe } from "./fake-kitchen.js";
import { settle, startEachPageTestClean, texts } from "./page-test.js";

startEachPageTestClean();

const favorite = (id, fields) => ({ recipeId: id, name: `Fav ${id}`, thumb: `https://img.example/${id}.png`, category: "Beef", area: "British", ...fields });
const cards = (container) => [...container.querySelectorAll(".rcard .name")].map((name) => name.textContent);

async function showPage(Page, props, options) {
  const bridge = installFakeKitchen(options);
  const view = render(Page, { info: INFO, ...props });
  await settle();
  await settle();
  return { ...view, bridge };
}

describe("HomePage", () => {
  it("shows today's pick as a card that opens it, and the five newest favourites", async () => {
    const favorites = Array.from({ length: 7 }, (_, i) => favorite(String(i + 1)));
    const view = await showPage(HomePage, {}, { favorites, web: () => recipe("77", { category: "Dessert", area: "American" }) });
    expect(texts(view.container, "h2")).toEqual(["Tonight's pick", "Favorites"]);
    expect(texts(view.container, ".pick .muted")).toEqual(["Dessert · American · 2 ingredients · 2 steps"]);
    expect(view.container.querySelector(".pick img").getAttribute("src")).toBe("https://img.example/77.png/preview");
    expect(cards(view.container)).toEqual(["Fav 7", "Fav 6", "Fav 5", "Fav 4", "Fav 3"]);

    await fireEvent.click(view.container.querySelector(".pick"));
    expect(location.hash).toBe("#/daily");
  });

  it("follows changes to the favourites while shown, and shows the empty card without any", async () => {
    const view = await showPage(HomePage, {}, { web: () => recipe("77") });
    expect(texts(view.container, ".card.empty")).toEqual(["No favorites yet Tap ♥ on any recipe to keep it here."]);
    await view.bridge.invoke("fav_toggle", { fav: favorite("9") });
    await settle();
    expect(cards(view.container)).toEqual(["Fav 9"]);
    view.unmount();
    expect(view.bridge.unlisten).toHaveBeenCalledTimes(1);
  });

  it("goes without the pick when today's pick cannot be read, and the chips search by ingredient", async () => {
    const view = await showPage(HomePage, {}, {
      web: () => {
        throw "network error: down";
      },
    });
    expect(view.container.querySelector(".pick")).toBeNull();
    expect(texts(view.container, ".featured .chip")).toHaveLength(10);
    await fireEvent.click(view.getByRole("button", { name: "mushrooms" }));
    expect(location.hash).toBe("#/find?ingredient=mushrooms");
  });

  it("routes a submitted text by its first ingredient or as a dish", async () => {
    const view = await showPage(HomePage, {}, { web: () => recipe("77") });
    const input = view.container.querySelector(".sb input");
    for (const [text, hash] of [
      ["chicken and rice", "#/find?ingredient=chicken"],
      ["lamb with rice", "#/find?q=lamb%20with%20rice"],
    ]) {
      await fireEvent.input(input, { target: { value: text } });
      await fireEvent.keyDown(input, { key: "Enter" });
      expect(location.hash).toBe(hash);
    }
  });
});

describe("FindPage", () => {
  const meals = [
    meal("1", { name: "Pad Thai", category: "Chicken", area: "Thai" }),
    meal("2", { name: "Katsu", category: "Pork", area: "Japanese" }),
    meal("3", { name: "Mystery", category: undefined, area: undefined }),
    meal("4", { name: "Green curry", category: "Vegan", area: "Thai" }),
  ];
  const answers = (path) => (path === "/api/categories" ? { categories: [{ name: "Chicken" }, { name: "Vegan" }, { bad: 1 }] } : { meals });

  const choose = async (view, label, value) => {
    const select = view.getByLabelText(label);
    select.value = value;
    await fireEvent.change(select);
  };

  it("reads by ingredient first, shows the title and the box text, and filters what it read", async () => {
    const view = await showPage(FindPage, { q: "soup", ingredient: "beef", category: "" }, { web: answers });
    expect(view.bridge.calls("api_get").map(({ path }) => path)).toEqual(["/api/recipes?ingredient=beef", "/api/categories"]);
    expect(texts(view.container, "h1")).toEqual(["Recipes with beef"]);
    expect(view.container.querySelector(".sb input").value).toBe("soup");
    expect(texts(view.container, "select[aria-label=Category] option")).toEqual(["Any category", "Chicken", "Vegan"]);
    expect(texts(view.container, "select[aria-label=Diet] option")).toEqual(["Any diet", "vegetarian", "vegan", "pescatarian", "no-pork"]);
    expect(texts(view.container, "select[aria-label=Cuisine] option")).toHaveLength(15);

    await choose(view, "Cuisine", "Thai");
    expect(cards(view.container)).toEqual(["Pad Thai", "Mystery", "Green curry"]);
    await choose(view, "Diet", "vegan");
    expect(cards(view.container)).toEqual(["Green curry"]);
    expect(texts(view.container, ".filters .count")).toEqual([
      "1 of 4 · cuisine/diet apply once a recipe is opened for ingredient searches",
    ]);
    await choose(view, "Diet", "no-pork");
    await choose(view, "Cuisine", "");
    await choose(view, "Category", "Vegan");
    expect(cards(view.container)).toEqual(["Mystery", "Green curry"]);
  });

  it("keeps its filters when the search changes, and a late reply for the old search is dropped", async () => {
    const pending = {};
    const view = await showPage(FindPage, { q: "a" }, {
      web: (path) => (path === "/api/categories" ? { categories: [] } : (pending[path] = deferred()).promise),
    });
    expect(view.container.querySelector(".spin")).not.toBeNull();
    await choose(view, "Cuisine", "Thai");
    await view.rerender({ q: "b" });
    expect(view.container.querySelector(".sb input").value).toBe("b");
    pending["/api/recipes?q=b"].resolve({ meals: [meal("b1", { area: "Thai" })] });
    await settle();
    pending["/api/recipes?q=a"].resolve({ meals: [meal("a1", { area: "Thai" })] });
    await settle();
    expect(cards(view.container)).toEqual(["Meal b1"]);
    expect(view.getByLabelText("Cuisine").value).toBe("Thai");
    expect(texts(view.container, "h1")).toEqual(["“b”"]);
  });

  it("reads everything for no search, and offers the web when nothing is found", async () => {
    const view = await showPage(FindPage, {}, {
      web: (path) => {
        if (path === "/api/recipes?q=") return { meals: [] };
        throw "network error: down";
      },
    });
    expect(texts(view.container, "h1")).toEqual(["All recipes"]);
    expect(texts(view.container, "select[aria-label=Category] option")).toEqual(["Any category"]);
    expect(texts(view.container, ".empty strong")).toEqual(["Nothing found"]);
    await view.rerender({ q: "zz top" });
    await settle();
    await fireEvent.click(view.getByRole("button", { name: "Search the web for “zz top recipe”" }));
    expect(location.hash).toBe("#/web?q=zz%20top%20recipe");
  });

  it("counts a reply whose meals are not a list as nothing found, and submits by the first ingredient", async () => {
    const view = await showPage(FindPage, { ingredient: "eggs" }, { web: () => ({ meals: { 0: meal("1") } }) });
    expect(texts(view.container, ".empty strong")).toEqual(["Nothing found"]);
    const input = view.container.querySelector(".sb input");
    await fireEvent.input(input, { target: { value: "lamb, rice" } });
    await fireEvent.keyDown(input, { key: "Enter" });
    expect(location.hash).toBe("#/find?ingredient=lamb");
  });
});

describe("FavoritesPage and RecipeCard", () => {
  it("shows every favourite, newest first, and a card opens its recipe", async () => {
    const favorites = [
      ...Array.from({ length: 6 }, (_, i) => favorite(String(i + 1))),
      favorite("a/b", { name: "Plain", thumb: undefined, category: undefined, area: undefined }),
    ];
    const view = await showPage(FavoritesPage, {}, { favorites });
    expect(cards(view.container)).toEqual(["Plain", "Fav 6", "Fav 5", "Fav 4", "Fav 3", "Fav 2", "Fav 1"]);
    const plain = view.container.querySelector(".rcard");
    expect(plain.querySelector("img")).toBeNull();
    expect(plain.querySelector(".line").textContent).toBe("Recipe");
    expect(view.container.querySelectorAll(".rcard img")[0].getAttribute("src")).toBe("https://img.example/6.png/preview");
    await fireEvent.click(plain);
    expect(location.hash).toBe("#/recipe?id=a%2Fb");
  });

  it("offers to find a recipe when nothing is saved", async () => {
    const view = await showPage(FavoritesPage, {}, {});
    expect(texts(view.container, ".card.empty strong")).toEqual(["Nothing saved yet"]);
    await fireEvent.click(view.getByRole("button", { name: "Find a recipe" }));
    expect(location.hash).toBe("#/");
  });

  it("keeps the list it shows when a reload fails, and the failure reaches the log", async () => {
    let reads = 0;
    const view = await showPage(FavoritesPage, {}, {
      commands: {
        fav_list: () => {
          if (++reads > 1) throw "database is locked";
          return [favorite("1")];
        },
      },
    });
    view.bridge.emit("favorites-changed", null);
    await settle();
    expect(cards(view.container)).toEqual(["Fav 1"]);
    expect(view.bridge.calls("js_log")).toEqual([{ level: "error", msg: "unhandled: database is locked" }]);
  });

  it("a picture that cannot be loaded leaves an empty place, not a broken image", async () => {
    const view = await showPage(FavoritesPage, {}, { favorites: [favorite("1")] });
    await fireEvent.error(view.container.querySelector(".rcard img"));
    expect(view.container.querySelector(".rcard img")).toBeNull();
    expect(view.container.querySelector(".rcard span.pic")).not.toBeNull();
  });
});
