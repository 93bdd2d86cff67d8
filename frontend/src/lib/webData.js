import { hostOf } from "./utils.js";

// Answers of the web service are outside input: every field may be missing or of another kind.
// These readers turn them into the shapes the pages draw, so that nothing shows as "undefined".

export const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);

export const listOf = (value) => (Array.isArray(value) ? value : []);

export function textOf(value) {
  if (typeof value === "string") return value;
  return typeof value === "number" && Number.isFinite(value) ? String(value) : "";
}

// A text that is empty counts as absent, like a missing one.
const optionalText = (value) => textOf(value) || undefined;
// Addresses are texts only: a number would read as a relative address of the page.
const optionalAddress = (value) => (typeof value === "string" && value !== "" ? value : undefined);

const strings = (value) => listOf(value).filter((entry) => typeof entry === "string");

function readSummary(entry) {
  return {
    id: textOf(entry.id),
    name: textOf(entry.name),
    thumb: optionalAddress(entry.thumb),
    category: optionalText(entry.category),
    area: optionalText(entry.area),
  };
}

// Entries without an id are left out, and so is a repeated id: pages list meals keyed by it.
export function readMeals(list) {
  const seen = new Set();
  const meals = [];
  for (const entry of listOf(list)) {
    if (!isObject(entry)) continue;
    const meal = readSummary(entry);
    if (meal.id === "" || seen.has(meal.id)) continue;
    seen.add(meal.id);
    meals.push(meal);
  }
  return meals;
}

export const favoriteMeals = (favorites) =>
  readMeals(listOf(favorites).map((fav) => (isObject(fav) ? { ...fav, id: fav.recipeId } : fav)));

// Null when the reply holds no recipe. `steps` stays absent when the reply has no list of them,
// since the time estimate tells that apart from an empty list.
export function readRecipe(data) {
  if (!isObject(data)) return null;
  const recipe = readSummary(data);
  if (recipe.id === "") return null;
  return {
    ...recipe,
    instructions: textOf(data.instructions),
    steps: Array.isArray(data.steps) ? strings(data.steps) : undefined,
    ingredients: listOf(data.ingredients)
      .filter(isObject)
      .map((ingredient) => ({ name: textOf(ingredient.name), measure: textOf(ingredient.measure) })),
    tags: strings(data.tags),
    youtube: optionalAddress(data.youtube),
    source: optionalAddress(data.source),
  };
}

function readWebResult(entry) {
  const link = textOf(entry.link);
  return {
    title: textOf(entry.title),
    snippet: textOf(entry.snippet),
    link,
    source: textOf(entry.source) || hostOf(link),
    thumbnail: optionalAddress(entry.thumbnail),
  };
}

const webResults = (list) => listOf(list).filter(isObject).map(readWebResult);

// A missing or null list counts as empty.
export function readWebReply(data) {
  const reply = isObject(data) ? data : {};
  return {
    sponsored: webResults(reply.sponsored),
    results: webResults(reply.results),
    related: strings(reply.related),
  };
}
