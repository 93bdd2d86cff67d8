// End to end: the settings page's notification switch and job times in the real program, with the
// data folder on a small file system of its own that a test fills: what the page shows once a save
// is over is what the database holds.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { eventually, smallDataFolder, startOnMainPage } from "./harness.mjs";

const notificationsSwitch = 'input[role="switch"][aria-label="Enable notifications"]';
const morningTime = `input.time[aria-label="Today's recipe"]`;

let app;
let disk;

before(async () => {
  disk = await smallDataFolder();
  app = await startOnMainPage(".hdr");
  await app.exec(`location.hash = "#/settings";`);
  await eventually(() => app.exec(`return !!document.querySelector(${JSON.stringify(notificationsSwitch)});`), {
    what: "the settings page",
  });
});

after(async () => {
  await app?.stop();
  if (disk?.mounted) await disk.unmount();
});

const stored = (key) => app.exec(`return (await window.__pavlune.invoke("settings_all", {}))[args[0]] ?? null;`, key);
const shown = () =>
  app.exec(`return { on: document.querySelector(${JSON.stringify(notificationsSwitch)}).checked,
                     morning: document.querySelector(${JSON.stringify(morningTime)}).value };`);

// A click of the user's, through WebDriver.
const flip = () => app.click(notificationsSwitch);
// The time field as a user picks a time in it.
const pickMorning = (value) =>
  app.exec(`const field = document.querySelector(${JSON.stringify(morningTime)});
    field.value = args[0];
    field.dispatchEvent(new Event("change", { bubbles: true }));`, value);

// Waits until the page shows `expected` and the database holds the same.
async function settlesOn(expected, what) {
  return eventually(
    async () => {
      const now = await shown();
      const held = { on: (await stored("notifications")) !== "0", morning: (await stored("notify.morning_time")) || "09:00" };
      return now.on === expected.on && now.morning === expected.morning && held.on === now.on && held.morning === now.morning;
    },
    { what, timeoutMs: 5000 },
  );
}

test("with room on the disk, the switch and the time are saved as the user sets them", async () => {
  assert.deepEqual(await shown(), { on: true, morning: "09:00" });
  await flip();
  await settlesOn({ on: false, morning: "09:00" }, "notifications off");
  assert.equal(await stored("notifications"), "0");
  await flip();
  await pickMorning("08:00");
  await settlesOn({ on: true, morning: "08:00" }, "notifications on at 08:00");
  assert.equal(await stored("notifications"), "1");
});

test("on a full disk the switch and the time go back to what the database still holds", async (t) => {
  if (!disk.mounted) return t.skip(`no file system of its own for the data folder: ${disk.refusal}`);
  disk.fill();
  try {
    // The disk is full for the database too.
    const probe = await app.exec(`return window.__pavlune.invoke("settings_set", { key: "probe", value: "x" }).then(() => "stored", String);`);
    assert.notEqual(probe, "stored");

    await flip();
    await settlesOn({ on: true, morning: "08:00" }, "the switch back on");
    await pickMorning("06:45");
    await settlesOn({ on: true, morning: "08:00" }, "the time back at 08:00");
    assert.equal(await stored("notifications"), "1");
  } finally {
    disk.empty();
  }
  await flip();
  await settlesOn({ on: false, morning: "08:00" }, "notifications off once there is room");
});
