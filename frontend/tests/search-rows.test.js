import { describe, expect, it } from "vitest";
import { moveHighlight, searchRows } from "../src/lib/searchRows.js";

const site = (name, fields = {}) => ({ name, target: `/recipe?id=${name}`, ...fields });
const webTexts = (n) => Array.from({ length: n }, (_, i) => `web ${i + 1}`);
const shape = (rows) => rows.map((row) => `${row.kind}:${row.label}`);

describe("searchRows", () => {
  it.each([
    ["no reply", null, []],
    [
      "3 site entries and 8 web texts: the site rows and 4 web rows",
      { query: "x", site: [site("a"), site("b"), site("c")], web: webTexts(8) },
      ["site:a", "site:b", "site:c", "web:web 1", "web:web 2", "web:web 3", "web:web 4"],
    ],
    [
      "no site entries, a brand and 8 web texts: the brand row and 6 web rows",
      { query: "pav", brand: { name: "Pavlune", annotation: "Recipes" }, site: [], web: webTexts(8) },
      ["brand:Pavlune", ...webTexts(6).map((t) => `web:${t}`)],
    ],
    [
      "a brand beside site rows is not shown",
      { query: "x", brand: { name: "Pavlune" }, site: [site("a")], web: [] },
      ["site:a"],
    ],
    [
      "names equal in lower case give one row, the first",
      { site: [site("Pasta"), site("pasta"), site("PASTA bake")], web: [] },
      ["site:Pasta", "site:PASTA bake"],
    ],
    [
      "at most 5 site rows",
      { site: ["a", "b", "c", "d", "e", "f"].map((n) => site(n)), web: [] },
      ["site:a", "site:b", "site:c", "site:d", "site:e"],
    ],
    [
      "entries whose target is no address, or that are no suggestion, are skipped",
      { site: [site("bad", { target: "http://[" }), site("none", { target: null }), "text", { target: "/x" }, site("ok")], web: [7, "w"] },
      ["site:ok", "web:w"],
    ],
    ["site and web that are not lists count as empty", { site: "a", web: { 0: "b" }, brand: null }, []],
  ])("%s", (_, reply, expected) => {
    expect(shape(searchRows(reply))).toEqual(expected);
  });

  it("merges extra site suggestions after the service's, within the same limits", () => {
    const reply = { site: [site("a"), site("b")], web: webTexts(6) };
    const rows = searchRows(reply, [site("A"), site("c"), site("d"), site("e"), site("f")]);
    expect(shape(rows)).toEqual(["site:a", "site:b", "site:c", "site:d", "site:e", ...webTexts(4).map((t) => `web:${t}`)]);
  });

  it("carries what each kind of row needs", () => {
    const compare = site("Compare a and b", { kind: "compare", target: "/compare?ids=1,2" });
    const [siteRow, brandRow] = [
      searchRows({ site: [compare], web: [] })[0],
      searchRows({ query: "pav", brand: { name: "Pavlune", annotation: 5 }, site: [], web: [] })[0],
    ];
    expect(siteRow).toEqual({ kind: "site", label: "Compare a and b", detail: "", thumb: "", target: "/compare?ids=1,2", site: compare });
    expect(brandRow).toEqual({ kind: "brand", label: "Pavlune", detail: "5", q: "pav" });
    expect(searchRows({ site: [], web: ["soup"] })).toEqual([{ kind: "web", label: "soup", detail: "", q: "soup" }]);
  });
});

describe("moveHighlight", () => {
  it("walks 3 rows down from none through 1, 2, 3 and back to 1; up from none starts at the last", () => {
    const down = [];
    let index = -1;
    for (let i = 0; i < 4; i++) down.push((index = moveHighlight(index, 3, "ArrowDown")));
    expect(down).toEqual([0, 1, 2, 0]);
    expect(moveHighlight(-1, 3, "ArrowUp")).toBe(2);
    expect(moveHighlight(0, 3, "ArrowUp")).toBe(2);
    expect(moveHighlight(2, 3, "ArrowUp")).toBe(1);
  });
});
