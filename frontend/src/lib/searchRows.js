import { isObject, listOf, textOf } from "./webData.js";

// Fewer characters than this start no lookup; counted in UTF-16 code units, as `length` counts.
export const MIN_LOOKUP_LENGTH = 2;
// One lookup follows a pause in typing this long.
export const LOOKUP_PAUSE_MS = 150;
// The list closes this long after the field loses the focus, so that a click on a row still lands.
export const CLOSE_AFTER_BLUR_MS = 120;

const MAX_SITE_ROWS = 5;
const WEB_ROWS_BESIDE_SITE = 4;
const WEB_ROWS_ALONE = 6;

// Any absolute base will do: targets are routes or addresses whose `id` parameter names a recipe.
const TARGET_BASE = "https://target.invalid/";

export function parseTarget(target) {
  if (typeof target !== "string") return null;
  try {
    return new URL(target, TARGET_BASE);
  } catch {
    return null;
  }
}

// A site suggestion must have a name to show and a target that reads as an address; others are
// skipped rather than breaking the list.
const isSiteSuggestion = (entry) => isObject(entry) && typeof entry.name === "string" && parseTarget(entry.target) !== null;

function siteSuggestions(reply, extra) {
  const seen = new Set();
  const kept = [];
  for (const entry of [...listOf(reply.site), ...listOf(extra)]) {
    if (!isSiteSuggestion(entry)) continue;
    const key = entry.name.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(entry);
    if (kept.length === MAX_SITE_ROWS) break;
  }
  return kept;
}

// The rows of the suggestion list: site rows, or the brand row when there is none, then web rows.
export function searchRows(reply, extraSite = []) {
  if (!isObject(reply)) return [];
  const rows = siteSuggestions(reply, extraSite).map((site) => ({
    kind: "site",
    label: site.name,
    detail: textOf(site.detail),
    thumb: textOf(site.thumb),
    target: site.target,
    site,
  }));
  const siteRows = rows.length;
  if (siteRows === 0 && isObject(reply.brand)) {
    rows.push({
      kind: "brand",
      label: textOf(reply.brand.name),
      detail: textOf(reply.brand.annotation),
      q: textOf(reply.query),
    });
  }
  const web = listOf(reply.web)
    .filter((text) => typeof text === "string")
    .slice(0, siteRows > 0 ? WEB_ROWS_BESIDE_SITE : WEB_ROWS_ALONE);
  for (const text of web) rows.push({ kind: "web", label: text, detail: "", q: text });
  return rows;
}

// The highlighted row after an arrow key, among `count` rows; -1 is none. Both directions wrap.
export function moveHighlight(index, count, key) {
  if (key === "ArrowDown") return (index + 1) % count;
  return index < 0 ? count - 1 : (index - 1 + count) % count;
}
