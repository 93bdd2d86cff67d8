// End to end: suggestions while typing in the real program, with the stand-in service's delay
// switch making the reply for an older text arrive after the newer one; then web results shown
// inside the program.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { eventually, sleep, startOnMainPage } from "./harness.mjs";

let app;

before(async () => {
  app = await startOnMainPage(".sb input");
});

after(() => app?.stop());

const labels = () => app.exec(`return [...document.querySelectorAll(".sb .drop .row .label")].map((e) => e.textContent);`);
const setRunFault = (spec) => fetch(`${app.origin}/__fault`, { method: "POST", body: spec }).then((r) => assert.ok(r.ok));

// The rows the box shows for a reply: up to five site rows, then four web rows beside them.
async function expectedRows(text) {
  const reply = await fetch(`${app.origin}/suggest?format=site&q=${encodeURIComponent(text)}`).then((r) => r.json());
  return [...reply.site.slice(0, 5).map((s) => s.name), ...reply.web.slice(0, reply.site.length > 0 ? 4 : 6)];
}

test("a late reply for an older text never replaces the suggestions of the newer one", async () => {
  const [older, newer] = [await expectedRows("pa"), await expectedRows("pas")];
  assert.notDeepEqual(older, newer);

  await setRunFault("delay=1500");
  await app.typeInto(".sb input", "pa");
  // The lookup for "pa" starts 150 ms after the last key and then waits on the service.
  await sleep(500);
  await setRunFault("");
  await app.typeInto(".sb input", "s");
  await eventually(async () => (await labels()).length > 0, { what: "the suggestions for pas" });
  assert.deepEqual(await labels(), newer);

  // By now the reply for "pa" has come in: the native cache holds it.
  await sleep(1500);
  const cached = await app.exec(`return window.__pavlune.invoke("api_get", { path: "/suggest?format=site&q=pa", maxAgeSec: 300 });`);
  assert.equal(cached.source, "cache");
  assert.deepEqual(await labels(), newer);
});

test("a web suggestion shows its results inside the program", async () => {
  await app.exec(`const rows = [...document.querySelectorAll(".sb .drop .row.web")];
    rows[0].dispatchEvent(new MouseEvent("mouseenter"));`);
  const query = await app.exec(`return document.querySelector(".sb .drop .row.web .label").textContent;`);
  await app.click(".sb .drop .row.web");
  await eventually(() => app.exec(`return document.querySelectorAll(".web .res").length > 0;`), { what: "web results" });
  assert.equal(await app.exec(`return location.hash;`), "#/web?q=" + encodeURIComponent(query));
  assert.equal(await app.exec(`return document.querySelector(".web .head h2").textContent;`), query);
  const { sponsored, results } = await fetch(`${app.origin}/api/websearch?q=${encodeURIComponent(query)}`).then((r) => r.json());
  assert.deepEqual(
    await app.exec(`return [...document.querySelectorAll(".web .res .title")].map((e) => e.textContent);`),
    [...sponsored, ...results].map((r) => r.title),
  );
});
