// End to end: the first run's onboarding and the browser link in the real program against the
// stand-in service. The session's default browser is a small recorder, so the test sees the
// connect page's address and opens it itself, as the extension's browser would.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { eventually, installRecordingBrowser, sleep, startProgram } from "./harness.mjs";

const program = process.env.PAVLUNE_PROGRAM;
const service = process.env.PAVLUNE_SERVICE;
let app;
let openedAddresses;

async function start() {
  app = await startProgram({ program, service, stdio: "pipe" });
  await app.switchTo("main");
  await eventually(() => app.exec(`return !!document.querySelector(".hdr .brand");`), { what: "the header" });
}

async function clickButton(label) {
  const xpath = `//button[normalize-space()=${JSON.stringify(label)}]`;
  const [element] = await eventually(async () => {
    const found = await app.request("POST", "/elements", { using: "xpath", value: xpath });
    return found.length > 0 && found;
  }, { what: `the button ${label}` });
  await app.request("POST", `/element/${Object.values(element)[0]}/click`, {});
}

const settings = () => app.exec(`return window.__pavlune.invoke("settings_all", {});`);
const panelText = () => app.exec(`return document.querySelector(".bl")?.innerText.replace(/\\s+/g, " ").trim() ?? "";`);
const screenText = () => app.exec(`return document.body.innerText;`);

before(async () => {
  openedAddresses = installRecordingBrowser();
  await start();
});

after(() => app?.stop());

test("a first run shows onboarding, and finishing it stores the choices and closes it", async () => {
  await eventually(() => app.exec(`return !!document.querySelector(".ob .panel");`), { what: "the onboarding overlay" });
  await clickButton("Next");
  await clickButton("Next");
  await clickButton("Start using Pavlune");
  await eventually(() => app.exec(`return !document.querySelector(".ob");`), { what: "the overlay to close" });
  const stored = await settings();
  assert.equal(stored.onboarded, "1");
  assert.equal(stored.notifications, "1");
});

test("connect: the connect page marks the token, and the panel shows the browser", async () => {
  await app.exec(`location.hash = "#/settings";`);
  await clickButton("Connect this browser ↗");

  const [address] = await eventually(() => openedAddresses().length > 0 && openedAddresses(), { what: "the connect page" });
  const token = (await settings()).browser_link;
  assert.match(token, /^[0-9a-f]{32}$/);
  assert.equal(address, `${app.origin}/link?t=${token}&src=settings`);
  assert.equal(await panelText(), "⏳ Waiting for your browser. Finish in the tab that just opened. Open it again ↗ Cancel");
  assert.equal(await app.exec(`return [...document.querySelectorAll(".bl button")].map((b) => b.disabled);`).then(String), "true,false");

  const page = await fetch(address);
  assert.equal(page.status, 200);
  await eventually(async () => (await panelText()).startsWith("✓ Browser connected"), { timeoutMs: 10000, what: "the connected panel" });
  assert.equal(await panelText(), "✓ Browser connected · 0 saved items show first in your address bar Disconnect");
  assert.ok(!(await screenText()).includes(token), "the token is not on the screen");
});

test("recent openings appear on the home page after the next sync, and unlinking clears them", async () => {
  await fetch(`${app.origin}/__fault`, { method: "POST", body: "recent" });
  // A new favourite is a change the link uploads.
  await app.exec(`return window.__pavlune.invoke("fav_toggle", { fav: { recipeId: "52772", name: "Teriyaki Chicken Bowl", addedAt: 0 } });`);
  await eventually(async () => (await panelText()).includes("1 saved item shows"), { what: "the upload of the favourite" });

  await app.exec(`location.hash = "#/";`);
  const openings = () => app.exec(`return [...document.querySelectorAll(".br .item")].map((item) => item.innerText.replace(/\\s+/g, " ").trim());`);
  const shown = await eventually(async () => (await openings()).length > 0 && openings(), { what: "the recent openings" });
  assert.equal(shown.length, 3);
  for (const line of shown) assert.match(line, / min ago · from the address bar$/);

  await app.exec(`location.hash = "#/settings";`);
  const token = (await settings()).browser_link;
  await clickButton("Disconnect");
  await eventually(async () => (await panelText()).startsWith("Show your favorite recipes first"), { what: "the connect state" });
  assert.equal((await settings()).browser_link, "");
  await app.exec(`location.hash = "#/";`);
  await sleep(300);
  assert.deepEqual(await openings(), []);

  // The service has forgotten the token: a client that still held it would be told so.
  const late = await fetch(`${app.origin}/api/link/sync`, { method: "POST", body: JSON.stringify({ t: token, items: [], version: "0.2.1" }) });
  assert.equal(late.status, 410);
  assert.ok(!app.output().includes(token), "the token is in no log line");
});

test("a second start goes straight to the program", async () => {
  await app.stop();
  await start();
  // The overlay would come right after the settings are read; the link panel comes after them too.
  await app.exec(`location.hash = "#/settings";`);
  await eventually(async () => (await panelText()).startsWith("Show your favorite recipes first"), { what: "the settings page" });
  await sleep(1000);
  assert.equal(await app.exec(`return !!document.querySelector(".ob");`), false);
});
