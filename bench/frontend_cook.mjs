// The cook window's processor use while it sits idle with a recipe shown, without a timer and with
// a running step timer (its page asks for the timers every second and draws the time left): the
// program's process (all threads) and the web process (all threads, which also holds the idle main
// and quick-add pages), in percent of one core over a quiet stretch of 10 s.
// Run inside scripts/gui-session:
//   node bench/frontend_cook.mjs <pavlune (test build)> <pavlune-service> [rounds]
import { eventually, sleep, startProgram, visibleWindow } from "../tests/e2e/harness.mjs";
import { cpuNs, descendantsNamed } from "./process_cpu.mjs";

const [program, service, roundsText = "3"] = process.argv.slice(2);
const rounds = Number(roundsText);
const QUIET_MS = 10_000;
const RECIPE_ID = "52781";
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const app = await startProgram({ program, service, stdio: "ignore" });
const [pavlune] = descendantsNamed(process.pid, "pavlune");
const webProcesses = descendantsNamed(process.pid, "WebKitWebProcess");
if (!pavlune || webProcesses.length === 0) throw new Error("the program or its web process was not found");
const sum = (pids) => pids.reduce((total, pid) => total + cpuNs(pid), 0);

// Percent of one core that each side used over the quiet stretch, median of the rounds.
async function quietUse() {
  const program = [];
  const web = [];
  for (let round = 0; round < rounds; round++) {
    const before = { program: cpuNs(pavlune), web: sum(webProcesses), at: performance.now() };
    await sleep(QUIET_MS);
    const took = (performance.now() - before.at) * 1e6;
    program.push((100 * (cpuNs(pavlune) - before.program)) / took);
    web.push((100 * (sum(webProcesses) - before.web)) / took);
  }
  return `program ${median(program).toFixed(2)} %, web process ${median(web).toFixed(2)} %`;
}

// Opens cook mode the way the recipe page does.
async function openCookMode() {
  await app.switchTo("main");
  await app.exec(`await window.__pavlune.invoke("cook_open", { recipeId: args[0] });`, RECIPE_ID);
  await eventually(() => visibleWindow("cook"), { what: "the cook window" });
  await app.switchTo("cook");
  await eventually(() => app.exec(`return !!document.querySelector(".stepno");`), { what: "the first step" });
}

try {
  await openCookMode();
  await sleep(2000);
  console.log(`cook window idle with a recipe shown, ${rounds} × ${QUIET_MS / 1000} s:`);
  console.log(`  no timer        ${await quietUse()}`);
  await app.exec(`await window.__pavlune.invoke("timer_start", { step: 0, secs: 3600, label: "bench" });`);
  await eventually(() => app.exec(`return !!document.querySelector(".timer .big");`), { what: "the running timer" });
  console.log(`  running timer   ${await quietUse()}`);
} finally {
  await app.stop();
}
