// End to end, under a window manager, in the real program: a hidden window shows again where the
// user left it, and the place of the main window that the tray's "Exit" saves after the window was
// moved and then shown and hidden faster than the window manager places it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import {
  eventually,
  sleep,
  startProgram,
  startTrayHost,
  visibleWindow,
  windowGeometry,
  windowStateSavedOnExit,
} from "./harness.mjs";

const run = promisify(execFile);
let app;
let tray;

before(async () => {
  tray = await startTrayHost(process.env.PAVLUNE_TRAY_HOST);
  app = await startProgram({ program: process.env.PAVLUNE_PROGRAM, service: process.env.PAVLUNE_SERVICE });
  await eventually(() => tray.menu(), { what: "the tray icon's menu" });
});

after(async () => {
  await app?.stop();
  tray?.stop();
});

const invoke = (command) => app.exec(`await window.__pavlune.invoke(${JSON.stringify(command)}, { label: "main" });`);

test("a main window moved, hidden and shown again is where it was, and twenty quick shows and hides before Exit save that place", async () => {
  const main = await eventually(() => visibleWindow("main"), { what: "the main window" });
  // All of it on the screen: a window that sticks out is placed anew when it shows again.
  await run("xdotool", ["windowmove", "--sync", main, "233", "122"]);
  // The window manager has moved the window.
  await sleep(500);
  const moved = await windowGeometry(main);
  // Its frame, or its content, went there.
  assert.ok(Math.abs(moved.x - 233) < 50 && Math.abs(moved.y - 122) < 50, `moved: ${JSON.stringify(moved)}`);
  await app.switchTo("main");
  await invoke("window_hide");
  await eventually(async () => !(await visibleWindow("main")), { what: "the main window hidden" });
  await invoke("window_show");
  await eventually(() => visibleWindow("main"), { what: "the main window shown again" });
  await sleep(500);
  assert.deepEqual(await windowGeometry(main), moved, "shown where it was");

  await app.exec(`for (let i = 0; i < 20; i++) {
      await window.__pavlune.invoke("window_show", { label: "main" });
      await window.__pavlune.invoke("window_hide", { label: "main" });
    }`);
  tray.click("Exit");
  const saved = await windowStateSavedOnExit();
  assert.deepEqual({ x: saved.main.x, y: saved.main.y }, { x: moved.x, y: moved.y });
});
