import { cutToUnits } from "./lib/utils.js";

// What the cook page reads from the recipe it is given. The recipe comes from the web service by
// way of the native side, unchecked, so anything that is not the expected shape reads as absent.

const text = (value) => (typeof value === "string" ? value : "");

export function recipeOf(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? value : null;
}

export function stepsOf(recipe) {
  return Array.isArray(recipe?.steps) ? recipe.steps.map(text) : [];
}

// The ingredients a step mentions, in the recipe's order, as "measure name". An ingredient is
// found by the first word of its name, anywhere in the step, ignoring case.
export function stepIngredients(recipe, stepText) {
  if (!recipe || !Array.isArray(recipe.ingredients)) return [];
  const step = stepText.toLowerCase();
  return recipe.ingredients
    .filter((ingredient) => {
      const key = text(ingredient?.name).toLowerCase().split(" ")[0];
      return key !== "" && step.includes(key);
    })
    .map((ingredient) => `${text(ingredient.measure)} ${text(ingredient.name)}`.trim());
}

const LABEL_UNITS = 60;

// The native side shows the label in the finished timer's notification as it is given.
export const timerLabel = (stepText) => cutToUnits(stepText, LABEL_UNITS);

// The native command takes whole seconds as an unsigned 64-bit number.
const SECS_LIMIT = 2 ** 64;

// What Enter in the minutes field does with its text, which is read the way parseFloat reads it:
// "keep" (not a positive number: nothing happens), "start" with the seconds, or "drop" (more
// seconds than a timer can take: the field is emptied and nothing is started).
export function minutesAction(minutesText) {
  const minutes = Number.parseFloat(minutesText);
  if (!(minutes > 0)) return { action: "keep" };
  const secs = Math.round(minutes * 60);
  return secs < SECS_LIMIT ? { action: "start", secs } : { action: "drop" };
}
