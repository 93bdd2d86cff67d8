// End to end: the settings page's "Start Pavlune at login" switch in the real program, as the
// user flips it: the autostart entry appears and goes, the tray's check item follows as the tray
// host reads it, a folder that cannot be made shows its error on the page, leaves the configuration
// folder as it was and the tray's item as it was, and an entry that is no file reads as off.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { tmpdir } from "node:os";
import path from "node:path";
import { eventually, startProgram, startTrayHost } from "./harness.mjs";

const run = promisify(execFile);

const program = process.env.PAVLUNE_PROGRAM;
let app;
let tray;
let configHome;
let entry;

const startupSwitch = 'input[role="switch"][aria-label="Start Pavlune at login"]';
const switchState = () =>
  app.exec(`const s = document.querySelector(${JSON.stringify(startupSwitch)});
            const error = s?.closest(".card")?.querySelector(".err")?.textContent ?? "";
            return s ? { checked: s.checked, error } : null;`);

const trayItem = () => tray.menu()?.find((entry) => entry.endsWith("] Start at login"));

async function flip() {
  const [element] = await app.find(startupSwitch);
  await app.request("POST", `/element/${element}/click`, {});
}

before(async () => {
  configHome = await mkdtemp(path.join(tmpdir(), "pavlune-config-"));
  entry = path.join(configHome, "autostart", "Orvenko_pavlune.desktop");
  tray = await startTrayHost(process.env.PAVLUNE_TRAY_HOST);
  app = await startProgram({ program, service: process.env.PAVLUNE_SERVICE, env: { XDG_CONFIG_HOME: configHome } });
  await app.switchTo("main");
  await eventually(() => app.exec(`return window.__pavlune.invoke("settings_set", { key: "onboarded", value: "1" })
                                     .then(() => true, () => false);`));
  // The page reads "onboarded" as it starts, so it starts again past the first-run overlay.
  await app.exec(`location.hash = "#/settings"; setTimeout(() => location.reload(), 0);`);
  await eventually(() => app.exec(`return !document.querySelector(".ob") && !!document.querySelector(${JSON.stringify(startupSwitch)});`), {
    what: "the settings page's start-up switch",
  });
});

after(async () => {
  await app?.stop();
  tray?.stop();
  if (configHome) await rm(configHome, { recursive: true, force: true });
});

test("the switch writes the autostart entry and deletes it again, and the tray's item follows", async () => {
  assert.deepEqual(await switchState(), { checked: false, error: "" });
  await eventually(() => trayItem() === "[ ] Start at login", { what: "the tray's item, unchecked" });
  await flip();
  await eventually(async () => existsSync(entry) && (await switchState()).checked, { what: "the entry, switched on" });
  assert.match(await readFile(entry, "utf8"), new RegExp(`^Exec="${program}" --minimized$`, "m"));
  await eventually(() => trayItem() === "[x] Start at login", { what: "the tray's item, checked" });

  await flip();
  await eventually(async () => !existsSync(entry) && !(await switchState()).checked, { what: "no entry, switched off" });
  await eventually(() => trayItem() === "[ ] Start at login", { what: "the tray's item, unchecked again" });
});

test("an autostart folder that cannot be made shows the error and touches nothing", async () => {
  await rm(path.join(configHome, "autostart"), { recursive: true, force: true });
  await writeFile(path.join(configHome, "autostart"), "a file where the folder would be\n");
  await flip();
  const shown = await eventually(async () => (await switchState()).error, { what: "the error on the page" });
  assert.match(shown, new RegExp(`^cannot create ${configHome}/autostart: `));
  assert.equal((await switchState()).checked, false);
  assert.equal(trayItem(), "[ ] Start at login");
  assert.deepEqual(await readdir(configHome), ["autostart"]);
  assert.equal(await readFile(path.join(configHome, "autostart"), "utf8"), "a file where the folder would be\n");
});

test("an autostart entry that is a folder or a FIFO reads as off, without an error", async () => {
  await rm(path.join(configHome, "autostart"), { recursive: true, force: true });
  await mkdir(entry, { recursive: true });
  const read = () => app.exec(`return window.__pavlune.invoke("startup_get", {});`);
  assert.equal(await read(), false, "a folder");
  await rm(entry, { recursive: true });
  await run("mkfifo", [entry]);
  assert.equal(await read(), false, "a FIFO");
});
