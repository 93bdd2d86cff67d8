// @vitest-environment node
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { JSDOM } from "jsdom";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

// The native side embeds the build output by name, so the exact file set is a contract with it.
const root = fileURLToPath(new URL("..", import.meta.url));
const HASH = "[A-Za-z0-9_-]+";
const EXPECTED_FILES = [
  "index.html",
  "cook.html",
  "quickadd.html",
  "icon.png",
  `assets/main-${HASH}.js`,
  `assets/cook-${HASH}.js`,
  `assets/quickadd-${HASH}.js`,
  `assets/lib-${HASH}.js`,
  `assets/lib-${HASH}.css`,
].map((pattern) => new RegExp(`^${pattern}$`));

const PAGES = [
  { file: "index.html", entry: "main", title: "Pavlune", bodyClass: "" },
  { file: "cook.html", entry: "cook", title: "Pavlune — Cook mode", bodyClass: "cook" },
  { file: "quickadd.html", entry: "quickadd", title: "Pavlune — Add to list", bodyClass: "quickadd" },
];

function listFiles(dir) {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => relative(dir, join(entry.parentPath, entry.name)));
}

// Built into a folder of its own so a test run never touches the dist/ the native side embeds.
let outDir;
let files;
const read = (file) => readFileSync(join(outDir, file));
const find = (pattern) => files.find((file) => pattern.test(file));

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), "frontend-dist-"));
  await build({ root, mode: "production", logLevel: "silent", build: { outDir, emptyOutDir: true } });
  files = listFiles(outDir);
}, 60_000);

afterAll(() => rmSync(outDir, { recursive: true, force: true }));

describe("build output", () => {
  it("holds exactly the embedded file set", () => {
    const unmatched = files.filter((file) => !EXPECTED_FILES.some((pattern) => pattern.test(file)));
    const missing = EXPECTED_FILES.filter((pattern) => !files.some((file) => pattern.test(file)));
    expect({ unmatched, missing, count: files.length }).toEqual({
      unmatched: [],
      missing: [],
      count: EXPECTED_FILES.length,
    });
  });

  it.each(PAGES)("$file loads its entry, the shared module and the one style sheet", (page) => {
    const { document } = new JSDOM(read(page.file).toString()).window;
    const entry = find(new RegExp(`^assets/${page.entry}-${HASH}\\.js$`));
    const lib = find(new RegExp(`^assets/lib-${HASH}\\.js$`));
    const css = find(new RegExp(`^assets/lib-${HASH}\\.css$`));

    expect(document.documentElement.lang).toBe("en");
    expect(document.title).toBe(page.title);
    expect(document.querySelector("meta[charset]").getAttribute("charset")).toBe("UTF-8");
    expect(document.querySelector('meta[name="viewport"]').content).toBe("width=device-width, initial-scale=1.0");
    expect([...document.querySelectorAll("script, link")].map((el) => el.outerHTML)).toEqual([
      `<script type="module" crossorigin="" src="/${entry}"></script>`,
      `<link rel="modulepreload" crossorigin="" href="/${lib}">`,
      `<link rel="stylesheet" crossorigin="" href="/${css}">`,
    ]);
    expect(document.body.className).toBe(page.bodyClass);
    expect(document.body.innerHTML.trim()).toBe('<div id="app"></div>');
    expect(read(entry).toString()).toContain(`from"./${lib.slice("assets/".length)}"`);
  });

  it("puts the module-preload polyfill and the design tokens in the shared files", () => {
    expect(read(find(/^assets\/lib-.*\.js$/)).toString()).toContain("modulepreload");
    for (const entry of ["main", "cook", "quickadd"]) {
      expect(read(find(new RegExp(`^assets/${entry}-`))).toString()).not.toContain("modulepreload");
    }
    expect(read(find(/^assets\/lib-.*\.css$/)).toString()).toMatch(/--brand:\s*#c4572a/i);
  });

  it("leaves browser storage alone: everything the pages keep lives on the native side", () => {
    const scripts = files.filter((file) => file.endsWith(".js"));
    const touched = scripts.filter((file) => /localStorage|sessionStorage|indexedDB|document\.cookie/.test(read(file)));
    expect({ scripts: scripts.length, touched }).toEqual({ scripts: 4, touched: [] });
  });

  it("ships the logo as a 512 × 512 PNG with alpha", () => {
    const png = read("icon.png");
    expect(png.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
    expect(png.toString("latin1", 12, 16)).toBe("IHDR");
    // Colour type 6 is truecolour with alpha.
    expect({ width: png.readUInt32BE(16), height: png.readUInt32BE(20), colourType: png[25] }).toEqual({
      width: 512,
      height: 512,
      colourType: 6,
    });
  });
});
