// What the benchmarks share: order statistics, the clock the pages read, and the memory of a
// process tree.
import { readdirSync, readFileSync } from "node:fs";
import { descendants } from "./process_cpu.mjs";

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

// The clock every window shares: milliseconds since 1970, with the page clock's resolution.
export const NOW = "performance.timeOrigin + performance.now()";
// A page script expression that resolves with the time of the first frame after `ready()` holds.
export const PAINTED_WHEN = (ready) => `await new Promise((resolve) => {
    const check = () => (${ready}) ? requestAnimationFrame(() => resolve(${NOW})) : setTimeout(check, 1);
    check();
  })`;

export { descendants };

export function totalPssKiB(pid) {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      const match = readFileSync(`/proc/${p}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
      if (match) total += Number(match[1]);
    } catch {}
  }
  return total;
}

// The newest process whose program is `binary`, as WebKitWebDriver starts it.
export function pidOf(binary) {
  let newest = null;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0")[0] === binary) newest = Math.max(newest ?? 0, Number(entry));
    } catch {}
  }
  return newest;
}
