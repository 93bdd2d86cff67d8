// End to end: WebKitWebDriver starts the real program (a test build with automation compiled in),
// reads its main page and calls a command through the page's native bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { eventually, startProgram } from "./harness.mjs";

let app;

before(async () => {
  assert.ok(process.env.PAVLUNE_PROGRAM, "PAVLUNE_PROGRAM names the program to drive");
  app = await startProgram({ program: process.env.PAVLUNE_PROGRAM, service: process.env.PAVLUNE_SERVICE });
});

after(() => app?.stop());

const webdriver = (method, path, body) => app.request(method, path, body);

test("the main page is the program's own and shows the product", async () => {
  const url = await webdriver("GET", "/url");
  assert.equal(url, "pavlune://app/index.html");
  assert.equal(await webdriver("GET", "/title"), "Pavlune");
  const brand = await eventually(async () => {
    const [found] = await app.find(".hdr .brand");
    return found && (await webdriver("GET", `/element/${found}/text`));
  });
  assert.equal(brand, "Pavlune");
});

test("a command through the bridge answers with the product information", async () => {
  const info = await webdriver("POST", "/execute/async", {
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
  const outcomes = await webdriver("POST", "/execute/async", {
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
  const reads = await webdriver("POST", "/execute/async", {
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
