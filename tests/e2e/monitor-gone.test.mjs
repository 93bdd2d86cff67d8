// End to end, under a window manager, in the real program: windows left on a right-hand monitor that
// goes away while they are hidden, or before they were ever shown, come back wholly on the monitor
// that is left, whether they are shown by the shortcut, a second launch, the tray or the next start;
// and a window larger than the screen that is left opens with its frame's top left corner at the
// screen's, where its title bar can be reached. The session's screen is 2800 px wide
// (PAVLUNE_SCREEN), and xrandr shrinks it to 1400 px, as unplugging the right half does, or to
// 640 × 480.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import {
  eventually,
  pressKeys,
  sleep,
  startProgram,
  startTrayHost,
  startUndriven,
  visibleWindow,
  windowGeometry,
  windowStateSavedOnExit,
} from "./harness.mjs";

const run = promisify(execFile);
const dataFolder = () => join(process.env.XDG_DATA_HOME, "com.orvenko.pavlune");
const stateFile = () => join(dataFolder(), ".window-state.json");
const kLeft = { width: 1400, height: 900 };
const kSmall = { width: 640, height: 480 };
let tray;

before(async () => {
  tray = await startTrayHost(process.env.PAVLUNE_TRAY_HOST);
});

after(() => tray?.stop());

// Started, with its tray icon, and with quick add's page loaded: keys reach the page only then.
// `undriven`, it has no WebDriver session, whose start would show the main window.
async function startPavlune({ undriven = false, args = [] } = {}) {
  const options = { program: process.env.PAVLUNE_PROGRAM, service: process.env.PAVLUNE_SERVICE, args };
  const app = undriven ? await startUndriven(options) : await startProgram({ ...options, stdio: "pipe" });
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
async function shrinkTheScreen({ width, height }) {
  await run("xrandr", ["--fb", `${width}x${height}`]).catch(() => {});
  await eventually(async () => (await screenWidth()) === width, { what: `the screen shrunk to ${width} px` });
}

const unplugTheRightMonitor = () => shrinkTheScreen(kLeft);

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

// The window manager's frame around a window's content.
async function frameGeometry(xid) {
  const content = await windowGeometry(xid);
  const { stdout } = await run("xprop", ["-id", xid, "_NET_FRAME_EXTENTS"]);
  const [left, right, top, bottom] = stdout.split("=")[1].split(",").map(Number);
  return {
    x: content.x - left,
    y: content.y - top,
    width: content.width + left + right,
    height: content.height + top + bottom,
  };
}

// The state a session on the wider screen saved, for the next start to read.
function saveState(state) {
  mkdirSync(dataFolder(), { recursive: true, mode: 0o700 });
  writeFileSync(stateFile(), JSON.stringify(state));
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

// A start at login, with the main window hidden: neither window has been shown when the right-hand
// monitor goes, and each is shown for the first time after that.
for (const [how, showMain] of [
  ["the tray's \"Open\"", () => tray.click("Open Pavlune")],
  ["a second launch", () => run(process.env.PAVLUNE_PROGRAM, [])],
]) {
  test(`windows saved on a monitor that goes before their first show are shown on the one left, quick add by the shortcut and the main window by ${how}`, async () => {
    saveState({ main: { width: 1100, height: 740, x: 1900, y: 200 }, quickadd: { x: 2200, y: 500 } });
    const app = await startPavlune({ undriven: true, args: ["--minimized"] });
    try {
      assert.equal(await visibleWindow("main"), null, "the main window starts hidden");
      await unplugTheRightMonitor();

      const quickAdd = await windowGeometry(await summonQuickAdd());
      assertOnTheLeftMonitor(quickAdd, "quick add at its first show");
      assert.equal(quickAdd.x, (kLeft.width - quickAdd.width) / 2, "centred, as it opens without a place of its own");
      await escapeQuickAdd();
      await showMain();
      const main = await shown("main");
      const content = await windowGeometry(main);
      assertOnTheLeftMonitor(content, `the main window, first shown by ${how}`);
      // As the toolkit centres a new window: the frame's corner where the content's would be.
      const frame = await frameGeometry(main);
      assert.deepEqual(
        { x: frame.x, y: frame.y },
        { x: (kLeft.width - content.width) / 2, y: (kLeft.height - content.height) / 2 },
        "placed as a new window",
      );
    } finally {
      await app.stop();
      await plugTheRightMonitorBackIn();
    }
  });
}

// The main window is 780 × 540 at its smallest.
for (const [how, args] of [
  ["a second launch", []],
  ["a link", ["orvenko-pavlune://list"]],
]) {
  test(`a main window larger than the screen it is shown on by ${how} has the top left corner of its frame at the screen's`, async () => {
    const app = await startPavlune();
    try {
      await moveTo(await shown("main"), 1900, 200);
      await closeMain(await visibleWindow("main"));
      await shrinkTheScreen(kSmall);

      await run(process.env.PAVLUNE_PROGRAM, args);
      const frame = await frameGeometry(await shown("main"));
      assert.ok(frame.width > kSmall.width && frame.height > kSmall.height, `larger than the screen: ${JSON.stringify(frame)}`);
      assert.deepEqual({ x: frame.x, y: frame.y }, { x: 0, y: 0 }, "the title bar and the left edge can be reached");
    } finally {
      await app.stop();
      await plugTheRightMonitorBackIn();
    }
  });
}
