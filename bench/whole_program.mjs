// Whole-program figures of Pavlune against a bare one-view WebKitGTK program, measured in the same
// run and printed as ratios: start to main page loaded, total PSS with every page loaded, and the
// page-to-native round trips of product_info and shopping_add. Run inside scripts/gui-session:
//   node bench/whole_program.mjs <pavlune (test build)> <bare_webview> [rounds]
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { sleep } from "../tests/e2e/harness.mjs";
import { median, totalPssKiB } from "./measure.mjs";

const [program, bare, roundsText = "5"] = process.argv.slice(2);
const rounds = Number(roundsText);

// Starts a command and resolves once `pattern` has appeared `count` times in its output.
function launch(command, args, pattern, count = 1, env = {}) {
  const started = performance.now();
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  let seen = 0;
  let text = "";
  const ready = new Promise((resolve, reject) => {
    const onData = (chunk) => {
      text += chunk;
      const matches = text.split(pattern).length - 1;
      if (matches > seen) {
        seen = matches;
        if (seen >= count) resolve(performance.now() - started);
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", onData);
    child.on("exit", (code) => reject(new Error(`${command} ended (${code}) before "${pattern}":\n${text}`)));
  });
  return { child, ready, output: () => text };
}

async function stop(child) {
  if (child.exitCode !== null) return;
  child.kill("SIGTERM");
  await Promise.race([new Promise((r) => child.on("exit", r)), sleep(3000)]);
  if (child.exitCode === null) child.kill("SIGKILL");
}

// The web process may still be writing its cache as the program ends; a leftover folder is fine.
function removeQuietly(folder) {
  try {
    rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  } catch {}
}

function freshData() {
  return mkdtempSync(join(tmpdir(), "pavlune-bench-"));
}

async function startAndMemory() {
  const starts = { pavlune: [], bare: [] };
  const memory = { pavlune: [], bare: [] };
  for (let round = 0; round < rounds; round++) {
    const data = freshData();
    const app = launch(program, [], "[js] frontend booted ", 3, { XDG_DATA_HOME: data, PAVLUNE_LOG_STYLE: "never" });
    await app.ready;
    await sleep(2000);
    memory.pavlune.push(totalPssKiB(app.child.pid));
    await stop(app.child);
    removeQuietly(data);

    const baseline = launch(bare, [], "loaded");
    starts.bare.push(await baseline.ready);
    await sleep(2000);
    memory.bare.push(totalPssKiB(baseline.child.pid));
    await stop(baseline.child);

    const data2 = freshData();
    const timed = launch(program, [], "[js] frontend booted /index.html", 1, { XDG_DATA_HOME: data2, PAVLUNE_LOG_STYLE: "never" });
    starts.pavlune.push(await timed.ready);
    await stop(timed.child);
    removeQuietly(data2);
  }
  return { starts, memory };
}

function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// One WebDriver session on `binary`: `batch(invoke, calls)` runs that many sequential calls of
// `invoke` (a script expression giving a promise) in the page and answers their mean in ms. The
// pages' clock ticks in whole milliseconds, so a batch of 100 calls gives 0.01 ms resolution.
async function openSession(binary) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: "ignore" });
  const request = async (method, path, body) => {
    const response = await fetch(base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body && JSON.stringify(body),
    });
    return (await response.json()).value;
  };
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`${base}/status`)).ok) break;
    } catch {}
    await sleep(100);
  }
  const created = await request("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
  });
  const session = `/session/${created.sessionId}`;
  await request("POST", `${session}/timeouts`, { script: 600000 });
  const run = (script) =>
    request("POST", `${session}/execute/async`, {
      script: `const done = arguments[arguments.length - 1]; (async () => { ${script} })().then(done, (e) => done({ error: String(e) }));`,
      args: [],
    });
  return {
    // Waits until the call answers (the program refuses calls until its set-up is done).
    warm: (invoke) =>
      run(`for (let i = 0; i < 100; i++) { try { await ${invoke}; return true; } catch { await new Promise((r) => setTimeout(r, 150)); } } return false;`),
    batch: (invoke, calls) =>
      run(`const t = performance.now(); for (let i = 0; i < ${calls}; i++) await ${invoke}; return (performance.now() - t) / ${calls};`),
    close: async () => {
      await request("DELETE", session).catch(() => {});
      driver.kill();
    },
  };
}

// The round trips of several calls, their batches interleaved so that a change of the machine's
// load falls on all of them alike: median and p99 over the batches, mean over all calls.
async function roundTrips(subjects, batches, perBatch) {
  const sessions = new Map();
  for (const subject of subjects) {
    if (!sessions.has(subject.binary)) sessions.set(subject.binary, await openSession(subject.binary));
    await sessions.get(subject.binary).warm(subject.invoke);
  }
  const samples = subjects.map(() => []);
  for (let b = 0; b < batches; b++)
    for (const [i, subject] of subjects.entries()) samples[i].push(await sessions.get(subject.binary).batch(subject.invoke, perBatch));
  for (const session of sessions.values()) await session.close();
  return samples.map((list) => {
    const sorted = [...list].sort((a, b) => a - b);
    return {
      mean: list.reduce((a, b) => a + b, 0) / list.length,
      median: sorted[Math.floor(sorted.length / 2)],
      p99: sorted[Math.floor(sorted.length * 0.99)],
    };
  });
}

const ratio = (a, b) => (a / b).toFixed(2) + "x";
const { starts, memory } = await startAndMemory();
const batches = 200;
const perBatch = 100;
const calls = batches * perBatch;
const [app, shopping, base] = await roundTrips(
  [
    { binary: program, invoke: `window.__pavlune.invoke("product_info", {})` },
    // The same text each time: an open item of that text is found, so the list does not grow.
    { binary: program, invoke: `window.__pavlune.invoke("shopping_add", { text: "bench flour" })` },
    { binary: bare, invoke: `window.webkit.messageHandlers.echo.postMessage(JSON.stringify({ cmd: "product_info", args: {} })).then(JSON.parse)` },
  ],
  batches,
  perBatch,
);

const startApp = median(starts.pavlune);
const startBare = median(starts.bare);
const memApp = median(memory.pavlune);
const memBare = median(memory.bare);
console.log(`start to main page loaded   pavlune ${startApp.toFixed(0)} ms   bare ${startBare.toFixed(0)} ms   ratio ${ratio(startApp, startBare)}   (median of ${rounds})`);
console.log(`total PSS, all pages loaded pavlune ${(memApp / 1024).toFixed(1)} MiB   bare ${(memBare / 1024).toFixed(1)} MiB   ratio ${ratio(memApp, memBare)}   (median of ${rounds})`);
console.log(`round trip mean             pavlune ${app.mean.toFixed(3)} ms   bare ${base.mean.toFixed(3)} ms   ratio ${ratio(app.mean, base.mean)}   (${calls} calls)`);
console.log(`round trip median           pavlune ${app.median.toFixed(3)} ms   bare ${base.median.toFixed(3)} ms   ratio ${ratio(app.median, base.median)}   (${calls} calls)`);
console.log(`round trip p99              pavlune ${app.p99.toFixed(3)} ms   bare ${base.p99.toFixed(3)} ms   ratio ${ratio(app.p99, base.p99)}`);
console.log(`shopping_add round trip     median ${shopping.median.toFixed(3)} ms   mean ${shopping.mean.toFixed(3)} ms   p99 ${shopping.p99.toFixed(3)} ms   median against product_info ${ratio(shopping.median, app.median)}`);
