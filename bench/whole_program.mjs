// Whole-program figures of Pavlune against a bare one-view WebKitGTK program, measured in the same
// run and printed as ratios: start to main page loaded, total PSS with every page loaded, and the
// page-to-native round trip of product_info. Run inside scripts/gui-session:
//   node bench/whole_program.mjs <pavlune (test build)> <bare_webview> [rounds]
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { descendants } from "./process_cpu.mjs";

const [program, bare, roundsText = "5"] = process.argv.slice(2);
const rounds = Number(roundsText);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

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

function totalPssKiB(pid) {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      const match = readFileSync(`/proc/${p}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
      if (match) total += Number(match[1]);
    } catch {}
  }
  return total;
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

// The pages' clock ticks in whole milliseconds, far coarser than one call, so each sample is the
// mean of a batch of 100 sequential calls (a resolution of 0.01 ms): median and p99 are over the
// batches, the mean over all calls.
async function measureCalls(calls, call) {
  const batch = 100;
  const samples = [];
  const begin = performance.now();
  for (let i = 0; i < calls; i += batch) {
    const t = performance.now();
    for (let j = 0; j < batch; j++) await call();
    samples.push((performance.now() - t) / batch);
  }
  const mean = (performance.now() - begin) / calls;
  samples.sort((a, b) => a - b);
  return { mean, median: samples[Math.floor(samples.length / 2)], p99: samples[Math.floor(samples.length * 0.99)] };
}

// Drives `binary` through WebKitWebDriver and measures `calls` sequential calls made by `invoke`,
// a script expression that returns a promise.
async function roundTrip(binary, invoke, calls) {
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
  const data = freshData();
  const created = await request("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
  });
  const session = `/session/${created.sessionId}`;
  await request("POST", `${session}/timeouts`, { script: 600000 });
  const result = await request("POST", `${session}/execute/async`, {
    script: `const done = arguments[arguments.length - 1];
      (async () => {
        const call = () => ${invoke};
        for (let i = 0; i < 50; i++) { try { await call(); break; } catch { await new Promise(r => setTimeout(r, 150)); } }
        return await (${measureCalls.toString()})(${calls}, call);
      })().then(done, (e) => done({ error: String(e) }));`,
    args: [],
  });
  await request("DELETE", session);
  driver.kill();
  removeQuietly(data);
  return result;
}

const ratio = (a, b) => (a / b).toFixed(2) + "x";
const { starts, memory } = await startAndMemory();
const calls = 20000;
const app = await roundTrip(program, `window.__pavlune.invoke("product_info", {})`, calls);
const base = await roundTrip(bare, `window.webkit.messageHandlers.echo.postMessage(JSON.stringify({ cmd: "product_info", args: {} })).then(JSON.parse)`, calls);

const startApp = median(starts.pavlune);
const startBare = median(starts.bare);
const memApp = median(memory.pavlune);
const memBare = median(memory.bare);
console.log(`start to main page loaded   pavlune ${startApp.toFixed(0)} ms   bare ${startBare.toFixed(0)} ms   ratio ${ratio(startApp, startBare)}   (median of ${rounds})`);
console.log(`total PSS, all pages loaded pavlune ${(memApp / 1024).toFixed(1)} MiB   bare ${(memBare / 1024).toFixed(1)} MiB   ratio ${ratio(memApp, memBare)}   (median of ${rounds})`);
console.log(`round trip mean             pavlune ${app.mean.toFixed(3)} ms   bare ${base.mean.toFixed(3)} ms   ratio ${ratio(app.mean, base.mean)}   (${calls} calls)`);
console.log(`round trip median           pavlune ${app.median.toFixed(3)} ms   bare ${base.median.toFixed(3)} ms   ratio ${ratio(app.median, base.median)}   (${calls} calls)`);
console.log(`round trip p99              pavlune ${app.p99.toFixed(3)} ms   bare ${base.p99.toFixed(3)} ms   ratio ${ratio(app.p99, base.p99)}`);
