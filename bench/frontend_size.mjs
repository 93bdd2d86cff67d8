// The size of what the pages load: every script and the style sheet of the built front end, raw and
// gzip-compressed, and all of them together against the goal of 60 KB compressed.
//   node bench/frontend_size.mjs [dist folder, default build/test/frontend-dist]
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

const GOAL_GZIP_BYTES = 60_000;
const dist = process.argv[2] ?? new URL("../build/test/frontend-dist", import.meta.url).pathname;
const assets = join(dist, "assets");

const kb = (bytes) => (bytes / 1000).toFixed(2).padStart(6) + " kB";
const rows = readdirSync(assets)
  .filter((name) => /\.(js|css)$/.test(name))
  .sort()
  .map((name) => {
    const bytes = readFileSync(join(assets, name));
    return { name, raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
  });

const width = Math.max(...rows.map((row) => row.name.length));
for (const row of rows) console.log(`${row.name.padEnd(width)}  raw ${kb(row.raw)}  gzip ${kb(row.gzip)}`);
const raw = rows.reduce((sum, row) => sum + row.raw, 0);
const gzip = rows.reduce((sum, row) => sum + row.gzip, 0);
console.log(`${"all pages together".padEnd(width)}  raw ${kb(raw)}  gzip ${kb(gzip)}  (goal ≤ ${kb(GOAL_GZIP_BYTES).trim()} gzip: ${gzip <= GOAL_GZIP_BYTES ? "met" : "missed"})`);
