// Figures of the program as a desktop resident, each against a floor measured in the same run:
// - 1,000 running step timers: threads and resident memory of the program, against none running;
// - every window hidden for a while (jobs loaded, no timer): CPU time and wake-ups per second of
//   the program's own threads, against a bare WebKitGTK program with its one window hidden;
// - a second launch with a link, from its start to "navigate" reaching the main page, against a
//   bare second launch that only hands its arguments over.
// Run inside scripts/gui-session:
//   node bench/desktop.mjs <pavlune (test build)> <bare_webview> <pavlune-service> [idle seconds]
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { sleep, startProgram } from "../tests/e2e/harness.mjs";
import { median, pidOf } from "./measure.mjs";
import { threadsOf } from "./process_cpu.mjs";

const [program, bare, service, idleText = "120"] = process.argv.slice(2);
const idleSeconds = Number(idleText);
const ratio = (a, b) => (a / b).toFixed(2) + "x";
const ticksPerSecond = 100;

function residentKiB(pid) {
  return Number(readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+) kB/m)[1]);
}

// CPU seconds used and time slices run by all threads of the process so far.
function cpuAndSlices(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  const cpu = (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
  const slices = new Map();
  for (const task of threadsOf(pid)) {
    try {
      slices.set(task, Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, "utf8").split(" ")[2]));
    } catch {}
  }
  return { cpu, slices };
}

// Time slices run between two readings by the threads alive at the second; a thread that ended in
// between takes its count with it, and one born in between counts from none.
function slicesBetween(start, end) {
  let total = 0;
  for (const [task, count] of end.slices) total += count - (start.slices.get(task) ?? 0);
  return total;
}

// The program's process, once its page answers.
async function programPid(app) {
  await app.exec("return 0;");
  return pidOf(program);
}

async function timers() {
  const app = await startProgram({ program, service, stdio: "ignore" });
  await app.switchTo("main");
  const pid = await programPid(app);
  await sleep(1000);
  const before = { threads: threadsOf(pid).length, rss: residentKiB(pid) };
  await app.exec(`for (let step = 0; step < 1000; step++)
      await window.__pavlune.invoke("timer_start", { step, secs: 3600, label: "step " + step });`);
  await sleep(1000);
  const after = { threads: threadsOf(pid).length, rss: residentKiB(pid) };
  await app.stop();
  return { before, after };
}

async function idle(command, args) {
  const child = spawn(command, args, { stdio: "ignore", env: process.env });
  await sleep(5000);
  const start = cpuAndSlices(child.pid);
  await sleep(idleSeconds * 1000);
  const end = cpuAndSlices(child.pid);
  child.kill("SIGKILL");
  return { cpu: end.cpu - start.cpu, wakeups: slicesBetween(start, end) / idleSeconds };
}

function run(args) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { stdio: "ignore", env: process.env });
    child.on("exit", resolve);
  });
}

async function secondLaunches(rounds = 10) {
  const app = await startProgram({ program, service, stdio: "ignore" });
  await app.switchTo("main");
  await app.exec(`window.__pavlune.listen("navigate", () => { window.__navigatedAt = Date.now(); });`);
  const withLink = [];
  const bareLaunch = [];
  for (let round = 0; round < rounds; round++) {
    await app.exec(`window.__navigatedAt = 0;`);
    const started = Date.now();
    await run(["orvenko-pavlune://list"]);
    let reached = 0;
    while (!(reached = await app.exec(`return window.__navigatedAt;`))) await sleep(5);
    withLink.push(reached - started);
    const plain = Date.now();
    await run([]);
    bareLaunch.push(Date.now() - plain);
  }
  await app.stop();
  return { link: median(withLink), bare: median(bareLaunch) };
}

const t = await timers();
console.log(`1,000 step timers           threads ${t.after.threads} against ${t.before.threads}   resident ${(t.after.rss / 1024).toFixed(1)} MiB against ${(t.before.rss / 1024).toFixed(1)} MiB (${ratio(t.after.rss, t.before.rss)})`);
const launch = await secondLaunches();
console.log(`second launch with a link   to navigate ${launch.link} ms   bare hand-over ${launch.bare} ms   ratio ${ratio(launch.link, launch.bare)}   (median of 10)`);
const resident = await idle(program, ["--minimized"]);
const floor = await idle(bare, ["--hidden"]);
console.log(`hidden for ${idleSeconds} s          pavlune ${resident.cpu.toFixed(2)} s CPU, ${resident.wakeups.toFixed(1)} wake-ups/s   bare ${floor.cpu.toFixed(2)} s CPU, ${floor.wakeups.toFixed(1)} wake-ups/s`);
