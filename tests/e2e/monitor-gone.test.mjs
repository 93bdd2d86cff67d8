// End to end, under a window manager, in the real program: windows left on a right-hand monitor that
// goes away while they are hidden come back wholly on the monitor that is left, whether they are
// shown again by the shortcut, a second launch, the tray or the next start. The session's screen is
// 2800 px wide (PAVLUNE_SCREEN), and xrandr shrinks it to 1400 px, as unplugging the right half does.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import {
  eventually,
  pressKeys,
  sleep,
  startProgram,
  startTrayHost,
  visibleWindow,
  windowGeometry,
  windowStateSavedOnExit,
} from "./harness.mjs";

const run = promisify(execFile);
const stateFile = () => join(process.env.XDG_DATA_HOME, "com.orvenko.pavlune", ".window-state.json");
const kLeft = { width: 1400, height: 900 };
let tray;

before(async () => {
  tray = await startTrayHost(process.env.PAVLUNE_TRAY_HOST);
});

after(() => tray?.stop());

// Started, with its tray icon, and with quick add's page loaded: keys reach the page only then.
async function startPavlune() {
  const app = await startProgram({
    program: process.env.PAVLUNE_PROGRAM,
    service: process.env.PAVLUNE_SERVICE,
    stdio: "pipe",
  });
  await eventually(() => tray.menu(), { what: "the tray icon's menu" });
  await eventually(() => app.output().includes("frontend booted /quickadd.html"), { what: "quick add's page" });
  return app;
}

// The screen as the X server has it now.
async function screenWidth() {
  const { stdout } = await run("xdotool", ["getdisplaygeometry"]);
  return Number(stdout.split(" ")[0]);
}

// xrandr reports a failure when the screen shrinks under its one output's mode, and shrinks it all
// the same; the screen's size tells what came of it.
async function unplugTheRightMonitor() {
  await run("xrandr", ["--fb", `${kLeft.width}x${kLeft.height}`]).catch(() => {});
  await eventually(async () => (await screenWidth()) === kLeft.width, { what: "the screen shrunk" });
}

async function plugTheRightMonitorBackIn() {
  await run("xrandr", ["--fb", "2800x900"]);
  await run("xrandr", ["--output", "screen", "--mode", "2800x900"]);
  await eventually(async () => (await screenWidth()) === 2800, { what: "the screen grown" });
}

async function shown(label) {
  const xid = await eventually(() => visibleWindow(label), { what: `the ${label} window shown` });
  // The window manager has placed it.
  await sleep(500);
  return xid;
}

async function hidden(label) {
  await eventually(async () => !(await visibleWindow(label)), { what: `the ${label} window hidden` });
}

// The window manager puts the window's frame there; its content lies within a border and a title
// bar of it.
async function moveTo(xid, x, y) {
  await run("xdotool", ["windowmove", "--sync", xid, String(x), String(y)]);
  await eventually(async () => {
    const at = await windowGeometry(xid);
    return Math.abs(at.x - x) < 50 && Math.abs(at.y - y) < 50;
  }, { what: `the window at ${x},${y}` });
}

// All of its width and its top edge on the monitor that is left.
function assertOnTheLeftMonitor(place, what) {
  assert.ok(
    place.x >= 0 && place.x + place.width <= kLeft.width && place.y >= 0 && place.y < kLeft.height,
    `${what} at ${JSON.stringify(place)} is on the monitor that is left`,
  );
}

// The window manager's close button, and quick add's own Escape.
async function closeMain(xid) {
  await run("xdotool", ["windowactivate", "--sync", xid]);
  await pressKeys("alt+F4");
  await hidden("main");
}

async function summonQuickAdd() {
  await pressKeys("ctrl+shift+a");
  return shown("quickadd");
}

// Once quick add holds the keyboard, as it does before a user presses a key in it.
async function escapeQuickAdd() {
  const xid = await visibleWindow("quickadd");
  await eventually(async () => (await run("xdotool", ["getwindowfocus"])).stdout.trim() === xid, {
    what: "quick add focused",
  });
  await pressKeys("Escape");
  await hidden("quickadd");
}

// Both windows moved to the right-hand monitor, then hidden.
async function leaveBothOnTheRight() {
  await moveTo(await shown("main"), 1900, 200);
  await moveTo(await summonQuickAdd(), 2200, 500);
  await escapeQuickAdd();
  await closeMain(await visibleWindow("main"));
}

async function exitAndReadState() {
  rmSync(stateFile(), { force: true });
  tray.click("Exit");
  return windowStateSavedOnExit();
}

test("hidden windows whose monitor went away show on the one left, by the shortcut, a second launch and the tray", async () => {
  const app = await startPavlune();
  try {
    await leaveBothOnTheRight();
    await unplugTheRightMonitor();

    const quickAdd = await windowGeometry(await summonQuickAdd());
    assertOnTheLeftMonitor(quickAdd, "quick add, summoned by the shortcut");
    assert.equal(quickAdd.x, (kLeft.width - quickAdd.width) / 2, "centred, as it opens without a place of its own");
    await escapeQuickAdd();

    await run(process.env.PAVLUNE_PROGRAM, []);
    assertOnTheLeftMonitor(await windowGeometry(await shown("main")), "the main window, shown by a second launch");

    // Once more for the tray's "Open".
    await plugTheRightMonitorBackIn();
    await moveTo(await visibleWindow("main"), 1900, 200);
    await closeMain(await visibleWindow("main"));
    await unplugTheRightMonitor();
    tray.click("Open Pavlune");
    assertOnTheLeftMonitor(await windowGeometry(await shown("main")), "the main window, shown by the tray");

    const saved = await exitAndReadState();
    assertOnTheLeftMonitor({ ...saved.main }, "the main window's saved place");
    assertOnTheLeftMonitor({ ...saved.quickadd, width: quickAdd.width }, "quick add's saved place");
  } finally {
    await app.stop();
    await plugTheRightMonitorBackIn();
  }
});

test("places saved on a monitor that is gone at the next start are not used", async () => {
  let app = await startPavlune();
  try {
    await moveTo(await shown("main"), 1900, 200);
    await moveTo(await summonQuickAdd(), 2200, 500);
    await escapeQuickAdd();
    const saved = await exitAndReadState();
    assert.ok(saved.main.x >= 1900 && saved.quickadd.x === 2200, `saved on the right: ${JSON.stringify(saved)}`);
    await app.stop();

    await unplugTheRightMonitor();
    app = await startPavlune();
    assertOnTheLeftMonitor(await windowGeometry(await shown("main")), "the main window at the next start");
    assertOnTheLeftMonitor(await windowGeometry(await summonQuickAdd()), "quick add at the next start");
  } finally {
    await app.stop();
    await plugTheRightMonitorBackIn();
  }
});
