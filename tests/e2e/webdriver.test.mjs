// End to end: WebKitWebDriver starts the real program (a test build with automation compiled in),
// reads its main page and calls a command through the page's native bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createServer } from "node:net";

const program = process.env.PAVLUNE_PROGRAM;
const serviceProgram = process.env.PAVLUNE_SERVICE;
let driver;
let service;
let base;
let session;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

async function webdriver(method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(reply.value)}`);
  return reply.value;
}

async function eventually(check, timeoutMs = 20000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      if (Date.now() > until) throw error;
    }
    if (Date.now() > until) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 100));
  }
}

before(async () => {
  assert.ok(program, "PAVLUNE_PROGRAM names the program to drive");
  // The stand-in web service; the program reaches it through the development origin.
  service = spawn(serviceProgram, ["--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const origin = await new Promise((resolve, reject) => {
    let text = "";
    service.stdout.on("data", (chunk) => {
      text += chunk;
      const found = text.match(/listening on (http\S+)/);
      if (found) resolve(found[1]);
    });
    service.on("exit", () => reject(new Error("the stand-in service ended")));
  });
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    stdio: "inherit",
    env: { ...process.env, PAVLUNE_API_ORIGIN: origin },
  });
  await eventually(() => fetch(`${base}/status`).then((r) => r.ok));
  const created = await webdriver("POST", "/session", {
    capabilities: {
      alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } },
    },
  });
  session = `/session/${created.sessionId}`;
});

after(async () => {
  if (session) await webdriver("DELETE", session).catch(() => {});
  driver?.kill();
  service?.kill();
});

test("the main page is the program's own and shows the product", async () => {
  const url = await webdriver("GET", `${session}/url`);
  assert.equal(url, "pavlune://app/index.html");
  assert.equal(await webdriver("GET", `${session}/title`), "Pavlune");
  const heading = await eventually(async () => {
    const found = await webdriver("POST", `${session}/elements`, { using: "css selector", value: "h1" });
    if (found.length === 0) return null;
    const text = await webdriver("GET", `${session}/element/${Object.values(found[0])[0]}/text`);
    return text.includes("Pavlune") ? text : null;
  });
  assert.match(heading, /Pavlune/);
});

test("a command through the bridge answers with the product information", async () => {
  const info = await webdriver("POST", `${session}/execute/async`, {
    script: `const done = arguments[arguments.length - 1];
             window.__pavlune.invoke("product_info", {}).then((v) => done({ keys: Object.keys(v), value: v }),
                                                              (e) => done({ rejected: e }));`,
    args: [],
  }).then((reply) => {
    assert.equal(reply.rejected, undefined);
    return reply;
  });
  // The driver's own serialisation sorts keys, so the page reports the order it received.
  assert.deepEqual(info.keys, ["id", "brand", "base", "color", "emoji", "tagline", "scheme", "packaged", "version"]);
  assert.equal(info.value.brand, "Pavlune");
  assert.equal(info.value.version, "0.2.1");
});

test("a bad argument and an unknown command are rejected with their texts", async () => {
  const outcomes = await webdriver("POST", `${session}/execute/async`, {
    script: `const done = arguments[arguments.length - 1];
             const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
             Promise.all([settle(window.__pavlune.invoke("window_show", {})),
                          settle(window.__pavlune.invoke("Product_info", {})),
                          settle(window.__pavlune.invoke("shell:open_url", { url: "file:///etc/passwd" }))]).then(done);`,
    args: [],
  });
  assert.deepEqual(outcomes[0], {
    err: "invalid args `label` for command `window_show`: command window_show missing required key label",
  });
  assert.deepEqual(outcomes[1], { err: "Command Product_info not found" });
  assert.match(outcomes[2].err, /not allowed/);
});

test("a web read through the bridge comes live from the service, then from the cache", async () => {
  const reads = await webdriver("POST", `${session}/execute/async`, {
    script: `const done = arguments[arguments.length - 1];
             const read = () => window.__pavlune.invoke("api_get", { path: "/api/daily", maxAgeSec: 3600 });
             read().then((first) => read().then((second) => done([first, second])), (e) => done({ rejected: e }));`,
    args: [],
  });
  assert.equal(reads.rejected, undefined);
  assert.equal(reads[0].source, "live");
  assert.equal(reads[1].source, "cache");
  assert.equal(typeof reads[0].data.name, "string");
  assert.deepEqual(reads[1].data, reads[0].data);
});
