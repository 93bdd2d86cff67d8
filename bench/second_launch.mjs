// A link opened the way the desktop opens it, against a bare second launch, on an installed copy of
// the program: the time from `gio open` to the main page's route changing, and the time from
// starting the program again with a plain argument to that second process handing over and ending.
// Both clocks are the wall clock (the page's performance.timeOrigin + performance.now()), in whole
// milliseconds. Run inside scripts/gui-session:
//   node bench/second_launch.mjs <test build folder> <pavlune-service> [rounds]
import { execFile, spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { eventually, startProgram } from "../tests/e2e/harness.mjs";
import { median } from "./measure.mjs";

const [buildDir, service, roundsText = "10"] = process.argv.slice(2);
const rounds = Number(roundsText);
const run = promisify(execFile);
const now = () => performance.timeOrigin + performance.now();
const exited = (child) => new Promise((resolve) => child.on("exit", resolve));

const prefix = await mkdtemp(path.join(tmpdir(), "pavlune-bench-"));
await run("cmake", ["--install", buildDir, "--prefix", prefix]);
const program = path.join(prefix, "bin", "pavlune");
const env = { ...process.env, XDG_DATA_DIRS: `${prefix}/share:/usr/local/share:/usr/share` };
const app = await startProgram({ program, service, stdio: "ignore" });
try {
  await app.switchTo("main");
  await app.exec(`window.addEventListener("hashchange", () => {
    window.__routeAt = { hash: location.hash, at: performance.timeOrigin + performance.now() };
  });`);

  const bare = [];
  const link = [];
  for (let round = 0; round < rounds; ++round) {
    let started = now();
    await exited(spawn(program, ["--bench-round"], { stdio: "ignore", env }));
    bare.push(now() - started);

    const hash = `#/recipe?id=${round + 1}`;
    started = now();
    await exited(spawn("gio", ["open", `orvenko-pavlune://recipe?id=${round + 1}`], { stdio: "ignore", env }));
    const reached = await eventually(
      () => app.exec(`return window.__routeAt?.hash === ${JSON.stringify(hash)} ? window.__routeAt.at : 0;`),
      { timeoutMs: 15000, what: hash },
    );
    link.push(reached - started);
  }
  const [b, l] = [median(bare), median(link)];
  console.log(`second launch, median of ${rounds}:`);
  console.log(`  bare (program started again, hands over, exits): ${b.toFixed(0)} ms`);
  console.log(`  gio open of a link to the main page's route:     ${l.toFixed(0)} ms  (${(l / b).toFixed(2)}x bare)`);
} finally {
  await app.stop();
  await rm(prefix, { recursive: true, force: true });
}
