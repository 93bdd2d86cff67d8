import { describe, expect, it } from "vitest";
import { minutesAction, recipeOf, stepIngredients, stepsOf, timerLabel } from "../src/cookSteps.js";

describe("minutesAction", () => {
  it.each([
    ["2.5", { action: "start", secs: 150 }],
    ["3 min", { action: "start", secs: 180 }],
    ["  4", { action: "start", secs: 240 }],
    [".5", { action: "start", secs: 30 }],
    ["1e1", { action: "start", secs: 600 }],
    ["0.001", { action: "start", secs: 0 }],
    ["0.0125", { action: "start", secs: 1 }],
    ["0.008333", { action: "start", secs: 0 }],
    ["", { action: "keep" }],
    ["   ", { action: "keep" }],
    ["min", { action: "keep" }],
    ["0", { action: "keep" }],
    ["-5", { action: "keep" }],
    ["NaN", { action: "keep" }],
    ["3.07e17", { action: "start", secs: 18420000000000000000 }],
    ["3.1e17", { action: "drop" }],
    ["1e400", { action: "drop" }],
    ["Infinity", { action: "drop" }],
  ])("%j", (text, action) => expect(minutesAction(text)).toEqual(action));
});

describe("timerLabel", () => {
  const emojiAt60 = "a".repeat(59) + "🍳" + "b".repeat(9);
  it.each([
    ["short step", "short step"],
    ["x".repeat(70), "x".repeat(60)],
    [emojiAt60, "a".repeat(59)],
    ["a".repeat(58) + "🍳" + "b".repeat(10), "a".repeat(58) + "🍳"],
    ["", ""],
  ])("%j", (step, label) => expect(timerLabel(step)).toBe(label));

  it("gives well-formed text even at the cut", () => {
    expect(emojiAt60.length).toBe(70);
    expect(timerLabel(emojiAt60).isWellFormed()).toBe(true);
  });
});

describe("stepIngredients", () => {
  const recipe = {
    ingredients: [
      { name: "Olive Oil", measure: "2 tbsp" },
      { name: "Egg", measure: "" },
      { name: "Chicken Breast", measure: " 400g " },
      { name: "Salt" },
      { name: "", measure: "1 pinch" },
      { measure: "a lot" },
      null,
    ],
  };
  it.each([
    ["Heat the olive oil in a pan.", ["2 tbsp Olive Oil"]],
    ["Beat the eggs.", ["Egg"]],
    ["Fry the eggplant.", ["Egg"]],
    ["Slice the CHICKEN thinly, then salt it.", ["400g  Chicken Breast", "Salt"]],
    ["Stir well.", []],
  ])("%j", (step, needs) => expect(stepIngredients(recipe, step)).toEqual(needs));

  it("finds nothing without a recipe or its list", () => {
    expect(stepIngredients(null, "olive oil")).toEqual([]);
    expect(stepIngredients({ ingredients: "oil" }, "oil")).toEqual([]);
  });
});

describe("the recipe as the cook page reads it", () => {
  it.each([
    [{ name: "Soup", steps: ["a", 2, null, "b"] }, ["a", "", "", "b"]],
    [{ steps: "not a list" }, []],
    [null, []],
  ])("steps of %j", (recipe, steps) => expect(stepsOf(recipe)).toEqual(steps));

  it.each([[null], ["text"], [[1, 2]], [42]])("%j is no recipe", (value) => expect(recipeOf(value)).toBeNull());
});
