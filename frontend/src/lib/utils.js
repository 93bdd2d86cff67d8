import { allergenRules } from "./tables.js";

export function hostOf(address) {
  try {
    return new URL(address).hostname.replace(/^www\./, "");
  } catch {
    return "";
  }
}

export function timeAgo(t, now = Date.now()) {
  const s = Math.max(0, (now - t) / 1000);
  if (s < 60) return "just now";
  if (s < 3600) return `${Math.floor(s / 60)} min ago`;
  if (s < 86400) return `${Math.floor(s / 3600)} h ago`;
  return `${Math.floor(s / 86400)} d ago`;
}

export function detectAllergens(recipe) {
  const ingredients = Array.isArray(recipe?.ingredients) ? recipe.ingredients : [];
  const text = ingredients.map((ingredient) => ingredient?.name ?? "").join(" | ");
  return allergenRules.filter((rule) => rule.pattern.test(text)).map((rule) => rule.name);
}

// Minutes from the number of steps, or null when the recipe does not list its steps.
export function estimateMinutes(recipe) {
  if (!Array.isArray(recipe?.steps)) return null;
  return Math.min(120, Math.max(15, 10 + 6 * recipe.steps.length));
}

// The first time a step names ("20 minutes", "1-2 hours"), taking the upper end of a range.
export function parseDuration(text) {
  const match = /(\d+)\s*(?:-|to)?\s*(\d+)?\s*(min|minute|minutes|mins|hour|hours|hr|hrs)\b/i.exec(text ?? "");
  if (!match) return null;
  const n = Number(match[2] ?? match[1]);
  const hours = match[3].toLowerCase().startsWith("h");
  return { secs: n * (hours ? 3600 : 60), label: `${n} ${hours ? "h" : "min"}` };
}

export function formatClock(s) {
  return `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, "0")}`;
}

// The product's address as the pages name it to the user: without "https://".
export function siteHost(base) {
  return String(base ?? "").replace(/^https:\/\//, "");
}

// The first `units` UTF-16 code units of `text`; one fewer when the cut would leave the first half
// of a surrogate pair behind, so the result is always well-formed text.
export function cutToUnits(text, units) {
  if (text.length <= units) return text;
  const last = text.charCodeAt(units - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? units - 1 : units);
}
