import { appApi } from "./lib/appApi.js";
import { isObject, listOf } from "./lib/webData.js";

const recipePath = (recipeId) => "/recipe?id=" + recipeId;

function favoriteSub(fav) {
  const detail = fav.area || fav.category;
  return detail ? `Favorite · ${detail}` : "Favorite";
}

// What the browser link uploads: every favourite, then the recipes behind open shopping items,
// each recipe once.
export function browserLinkItems(favorites, shopping) {
  const items = [];
  const paths = new Set();
  const add = (item) => {
    if (paths.has(item.path)) return;
    paths.add(item.path);
    items.push(item);
  };
  for (const fav of listOf(favorites).filter(isObject)) {
    add({ title: fav.name, path: recipePath(fav.recipeId), sub: favoriteSub(fav), image: fav.thumb ?? null, kind: "favorite" });
  }
  for (const item of listOf(shopping).filter(isObject)) {
    if (!item.recipeId || !item.recipeName || item.checked) continue;
    add({ title: item.recipeName, path: recipePath(item.recipeId), sub: "On your shopping list", image: null, kind: "list" });
  }
  return items;
}

export async function readLinkItems() {
  const favorites = await appApi.favs();
  const shopping = await appApi.list();
  return browserLinkItems(favorites, shopping);
}
