import { describe, expect, it } from "vitest";
import { cuisines, diets, featuredIngredients } from "../src/lib/tables.js";
import { detectAllergens, estimateMinutes, formatClock, hostOf, parseDuration, timeAgo } from "../src/lib/utils.js";

describe("hostOf", () => {
  it.each([
    ["https://www.example.org/a?b=c", "example.org"],
    ["https://www.www.example.org/", "www.example.org"],
    ["http://news.example.co.uk:8080/x", "news.example.co.uk"],
    ["https://WWW.Example.org", "example.org"],
    ["/relative/path", ""],
    ["not an address", ""],
    ["", ""],
    [undefined, ""],
  ])("%s gives %j", (address, host) => expect(hostOf(address)).toBe(host));
});

describe("timeAgo", () => {
  const now = 1_700_000_000_000;
  it.each([
    [59, "just now"],
    [60, "1 min ago"],
    [3599, "59 min ago"],
    [3600, "1 h ago"],
    [86399, "23 h ago"],
    [86400, "1 d ago"],
    [10 * 86400 + 5, "10 d ago"],
    [-120, "just now"],
  ])("%i s ago gives %j", (seconds, text) => expect(timeAgo(now - seconds * 1000, now)).toBe(text));
});

describe("estimateMinutes", () => {
  const steps = (n) => ({ steps: Array.from({ length: n }, (_, i) => `step ${i}`) });
  it.each([
    [steps(0), 15],
    [steps(1), 16],
    [steps(10), 70],
    [steps(18), 118],
    [steps(19), 120],
    [steps(40), 120],
    [{ name: "no steps" }, null],
    [{ steps: "not a list" }, null],
  ])("%j gives %j", (recipe, minutes) => expect(estimateMinutes(recipe)).toBe(minutes));
});

describe("parseDuration", () => {
  it.each([
    ["Simmer for 20 minutes", { secs: 1200, label: "20 min" }],
    ["Bake 1-2 hours", { secs: 7200, label: "2 h" }],
    ["Cook 10 to 15 mins", { secs: 900, label: "15 min" }],
    ["Rest 1 hr.", { secs: 3600, label: "1 h" }],
    ["Bake at 180C for 25 min", { secs: 1500, label: "25 min" }],
    ["Cook for 5minutes", { secs: 300, label: "5 min" }],
    ["Boil 3 Mins", { secs: 180, label: "3 min" }],
    ["Bake 45 minutes, then 10 more minutes", { secs: 2700, label: "45 min" }],
    ["Roast 2 HRS", { secs: 7200, label: "2 h" }],
    ["Stir well", null],
    ["Leave 5 minutesss", null],
  ])("%j gives %j", (text, duration) => expect(parseDuration(text)).toEqual(duration));
});

describe("formatClock", () => {
  it.each([
    [0, "0:00"],
    [5, "0:05"],
    [75, "1:15"],
    [3600, "60:00"],
    [3661, "61:01"],
  ])("%i s is %j", (seconds, text) => expect(formatClock(seconds)).toBe(text));
});

describe("detectAllergens", () => {
  const recipe = (...names) => ({ ingredients: names.map((name) => ({ name, measure: "1" })) });
  it.each([
    [["Butternut squash"], ["Dairy"]],
    [["Peanut butter"], ["Dairy", "Nuts"]],
    [["Soy sauce"], ["Gluten", "Soy"]],
    [["Coconut milk"], ["Dairy"]],
    [["Eggplant"], []],
    [["Pine nuts"], ["Nuts"]],
    [["Chicken", "Rice"], []],
    [["Sesame oil", "Eggs", "Flour", "Salmon", "Prawns", "butter"], ["Gluten", "Dairy", "Eggs", "Shellfish", "Fish", "Sesame"]],
  ])("%j gives %j", (names, groups) => expect(detectAllergens(recipe(...names))).toEqual(groups));

  it("reads a recipe without ingredients as having none", () => {
    expect(detectAllergens({ name: "Water" })).toEqual([]);
  });
});

describe("tables", () => {
  it("keep their order, and diets read only the category", () => {
    expect(featuredIngredients).toHaveLength(10);
    expect(cuisines).toHaveLength(14);
    expect(Object.keys(diets)).toEqual(["any", "vegetarian", "vegan", "pescatarian", "no-pork"]);
    const passes = (category) => Object.keys(diets).filter((key) => diets[key]({ category }));
    expect(passes(undefined)).toEqual(["any", "no-pork"]);
    expect(passes("Pork")).toEqual(["any"]);
    expect(passes("Vegan")).toEqual(["any", "vegetarian", "vegan", "pescatarian", "no-pork"]);
    expect(passes("Seafood")).toEqual(["any", "pescatarian", "no-pork"]);
    expect(passes("vegan")).toEqual(["any", "no-pork"]);
  });
});
