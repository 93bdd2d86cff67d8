import { installFakeStore } from "./fake-store.js";

export const INFO = Object.freeze({
  id: "pavlune",
  brand: "Pavlune",
  base: "https://pavlune.example",
  emoji: "🍳",
  tagline: "Turn what you have into dinner.",
});

// The native side of the main window: the shopping list of the fake store, favourites kept the way
// the store keeps them (newest first, "favorites-changed" on each change), the product, settings
// and web reads answered by `web(path)`, which returns the reply's `data` or throws the error text
// of a failed read. `web` may return a promise to answer late.
export function installFakeKitchen({ favorites = [], web = () => null, settings = { onboarded: "1" }, ...options } = {}) {
  let favs = favorites.map((fav, i) => ({ addedAt: i, ...fav }));
  const commands = {
    product_info: () => INFO,
    settings_all: () => settings,
    window_show: () => null,
    "shell:open_url": () => null,
    fav_list: () => [...favs].sort((a, b) => b.addedAt - a.addedAt),
    fav_toggle: ({ fav }, bridge) => {
      const had = favs.some((f) => f.recipeId === fav.recipeId);
      favs = had ? favs.filter((f) => f.recipeId !== fav.recipeId) : [...favs, { ...fav, addedAt: favs.length + 100 }];
      queueMicrotask(() => bridge.emit("favorites-changed", null));
      return !had;
    },
    api_get: async ({ path }) => ({ data: await web(path), source: "live", fetchedAt: 0 }),
    ...options.commands,
  };
  return installFakeStore({ ...options, commands });
}

export const meal = (id, fields = {}) => ({ id, name: `Meal ${id}`, thumb: `https://img.example/${id}.png`, category: "Beef", area: "British", ...fields });

export const recipe = (id, fields = {}) => ({
  ...meal(id),
  instructions: "Chop the onions. Simmer for 20 minutes.",
  steps: ["Chop the onions.", "Simmer for 20 minutes."],
  ingredients: [
    { name: "Beef", measure: "500g" },
    { name: "Onion", measure: "" },
  ],
  tags: ["Stew"],
  youtube: null,
  source: `https://source.example/${id}`,
  ...fields,
});

// A promise settled from outside, for answers that must arrive in a chosen order.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
