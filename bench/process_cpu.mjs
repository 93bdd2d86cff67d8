// What the benchmarks read of running processes from /proc: a process tree and the processor
// time its threads have used.
import { readFileSync, readdirSync } from "node:fs";

function readOr(file, fallback) {
  try {
    return readFileSync(file, "utf8");
  } catch {
    return fallback; // the process ended while being read
  }
}

// `pid` and every process below it.
export function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readOr(`/proc/${entry}/stat`, null);
    if (!stat) continue;
    const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

// The processes below `pid` of that name; the kernel keeps only the first 15 characters of it.
export const descendantsNamed = (pid, name) =>
  descendants(pid).filter((p) => readOr(`/proc/${p}/comm`, "").trimEnd() === name.slice(0, 15));

// The thread ids of `pid`; none once it has ended.
export function threadsOf(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`);
  } catch {
    return [];
  }
}

// Nanoseconds on a processor so far: of the process's main thread, or of all its threads.
export function cpuNs(pid, { mainThreadOnly = false } = {}) {
  const threads = mainThreadOnly ? [String(pid)] : threadsOf(pid);
  return threads.reduce((sum, tid) => sum + Number(readOr(`/proc/${pid}/task/${tid}/schedstat`, "0").split(" ")[0]), 0);
}
