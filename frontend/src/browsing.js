import { diets, featuredIngredients } from "./lib/tables.js";
import { parseTarget } from "./lib/searchRows.js";

const encode = encodeURIComponent;

export const recipeRoute = (id) => "/recipe?id=" + encode(id);
export const webRoute = (q) => "/web?q=" + encode(q);

// A site suggestion leads to the recipe its target names with the `id` parameter.
export const siteRoute = (target) => recipeRoute(parseTarget(target)?.searchParams.get("id") ?? "");

// Home: "chicken and rice" and "lamb, rice" search by their first ingredient; a dish name such as
// "lamb with rice" is searched as typed.
export function homeSearchRoute(text) {
  const first = text.split(/,| and | with /i)[0].trim();
  if (featuredIngredients.includes(first.toLowerCase()) || text.includes(",")) return "/find?ingredient=" + encode(first);
  return "/find?q=" + encode(text);
}

export function findSearchRoute(text) {
  const first = encode(text.split(",")[0].trim());
  return text.includes(",") ? "/find?ingredient=" + first : "/find?q=" + first;
}

// The recipes read for the find page's props: by ingredient, else by category, else by text.
export function recipesQuery({ q, ingredient, category }) {
  if (ingredient) return "?ingredient=" + encode(ingredient);
  if (category) return "?category=" + encode(category);
  return "?q=" + encode(q);
}

export function findTitle({ q, ingredient, category }) {
  if (ingredient) return `Recipes with ${ingredient}`;
  if (category) return category;
  if (q) return `“${q}”`;
  return "All recipes";
}

// A meal that lacks the field a filter looks at is not held back by that filter.
export function mealPasses(meal, { cuisine, diet, category }) {
  return (
    (!cuisine || !meal.area || meal.area === cuisine) &&
    (diets[diet] ?? diets.any)(meal) &&
    (!category || !meal.category || meal.category === category)
  );
}

export function countText(shown, total, ingredient) {
  const count = `${shown} of ${total}`;
  return ingredient ? count + " · cuisine/diet apply once a recipe is opened for ingredient searches" : count;
}

export const categoryAndArea = (meal) => [meal.category, meal.area].filter(Boolean).join(" · ");

export const cardLine = (meal) => categoryAndArea(meal) || "Recipe";

export const pickLine = (recipe) =>
  `${categoryAndArea(recipe)} · ${recipe.ingredients.length} ingredients · ${(recipe.steps ?? []).length} steps`;
