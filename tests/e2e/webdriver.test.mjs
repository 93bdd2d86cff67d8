// End to end: WebKitWebDriver starts the real program (a test build with automation compiled in),
// reads its main page and calls a command through the page's native bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { eventually, holdDatabaseWriteLock, startProgram } from "./harness.mjs";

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
             // A recipe no page reads at start: the home page reads today's pick itself.
             const read = () => window.__pavlune.invoke("api_get", { path: "/api/recipe/52771", maxAgeSec: 3600 });
             read().then((first) => read().then((second) => done([first, second])), (e) => done({ rejected: e }));`,
    args: [],
  });
  assert.equal(reads.rejected, undefined);
  assert.equal(reads[0].source, "live");
  assert.equal(reads[1].source, "cache");
  assert.equal(typeof reads[0].data.name, "string");
  assert.deepEqual(reads[1].data, reads[0].data);
});

test("a web answer nested too deeply is refused and the program goes on", async () => {
  const outcome = await app.exec(`
    const read = (path) => window.__pavlune.invoke("api_get", { path }).then((v) => ({ ok: v.source }), (e) => ({ err: e }));
    return [await read("/api/daily?__fault=nest=50000"), await read("/api/daily?__fault=nest=50000"),
            await window.__pavlune.invoke("product_info", {}).then((v) => v.brand)];`);
  assert.deepEqual(outcome, [
    { err: "JSON nested deeper than 256 levels" },
    { err: "JSON nested deeper than 256 levels" },
    "Pavlune",
  ]);
});

test("a message larger than a mebibyte is refused before it is read", async () => {
  const outcome = await app.exec(`
    return window.__pavlune.invoke("shopping_add", { text: "x".repeat(2 * 1024 * 1024) })
      .then((v) => ({ ok: v }), (e) => ({ err: e }));`);
  assert.deepEqual(outcome, { err: "bridge message refused: JSON text larger than 1048576 bytes" });
});

test("only the top document reaches the bridge: a sandboxed frame is refused", async () => {
  await app.exec(`
    const frame = document.createElement("iframe");
    frame.setAttribute("sandbox", "allow-scripts");
    document.body.append(frame);`);
  const [frame] = await eventually(async () => {
    const found = await webdriver("POST", "/elements", { using: "css selector", value: "iframe[sandbox]" });
    return found.length > 0 && found;
  });
  await webdriver("POST", "/frame", { id: frame });
  const fromFrame = await app.exec(`
    const channels = Object.keys(window.webkit?.messageHandlers ?? {});
    const direct = await window.webkit.messageHandlers.pavlune
      .postMessage(JSON.stringify({ cmd: "shopping_add", args: { text: "direct from a frame" } }))
      .then((v) => ({ ok: v }), (e) => ({ err: String(e) }));
    let reachedPage;
    try {
      parent.document.dispatchEvent(new CustomEvent("pavlune:call", { detail: "1 " + JSON.stringify({ cmd: "shopping_add", args: { text: "posted from a frame" } }) }));
      reachedPage = true;
    } catch {
      reachedPage = false;
    }
    return { origin: window.origin, bridge: typeof window.__pavlune, bridgeChannel: typeof window.webkit.messageHandlers.bridge, direct, reachedPage };`);
  await webdriver("POST", "/frame/parent", {});
  assert.equal(fromFrame.origin, "null");
  assert.equal(fromFrame.bridge, "undefined");
  assert.equal(fromFrame.bridgeChannel, "undefined");
  assert.equal(fromFrame.reachedPage, false);
  // The channel's replies carry their outcome in their first character: "0" is a refusal.
  assert.equal(fromFrame.direct.ok, '0"the bridge answers only the program\'s own pages"');
  const texts = await app.exec(`
    await new Promise((resolve) => setTimeout(resolve, 300));
    return (await window.__pavlune.invoke("shopping_list", {})).map((item) => item.text);`);
  assert.ok(!texts.includes("direct from a frame") && !texts.includes("posted from a frame"), texts.join(", "));
});

test("while another program holds the database's write lock the windows keep answering", async () => {
  const release = await holdDatabaseWriteLock();

  const whileHeld = await app.exec(`
    let added = false;
    window.__heldAdd = window.__pavlune.invoke("shopping_add", { text: "added under a lock" }).then((id) => {
      added = true;
      return id;
    });
    const info = await window.__pavlune.invoke("product_info", {});
    return { brand: info.brand, addedBeforeTheAnswer: added };`);
  assert.deepEqual(whileHeld, { brand: "Pavlune", addedBeforeTheAnswer: false });

  await release();
  const id = await app.exec(`return await window.__heldAdd;`);
  assert.ok(id > 0, `the add finished once the lock was gone (id ${id})`);
});
