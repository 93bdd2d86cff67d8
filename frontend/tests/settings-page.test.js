import { cleanup, fireEvent, render, screen } from "@testing-library/svelte";
import { afterEach, describe, expect, it } from "vitest";
import SettingsRoute from "../src/SettingsRoute.svelte";
import { browserLink } from "../src/lib/browserLink.svelte.js";
import { removeFakeBridge } from "./fake-bridge.js";
import { installFakeNative } from "./fake-native.js";

const INFO = { brand: "Pavlune", emoji: "🍳", base: "https://pavlune.orvenko.example", version: "0.2.1" };
const text = (element) => element.textContent.replace(/\s+/g, " ").trim();
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  cleanup();
  browserLink.stop();
  removeFakeBridge();
});

async function show(native) {
  const view = render(SettingsRoute, { info: INFO });
  await settle();
  const field = (label) => screen.getByLabelText(label);
  return { ...view, native, field, rows: () => [...view.container.querySelectorAll(".srow")].map(text) };
}

const notificationsSwitch = () => screen.getByRole("switch", { name: "Enable notifications" });
const startupSwitch = () => screen.getByRole("switch", { name: "Start Pavlune at login" });
const startupError = (container) => container.querySelector(".tiny.err")?.textContent ?? null;

describe("SettingsPage through its route", () => {
  it("lays out the cards with this program's jobs, default times, links and version", async () => {
    const { container, rows, field, native } = await show(installFakeNative());
    expect([text(container.querySelector("h1")), ...[...container.querySelectorAll("h3")].map(text)]).toEqual([
      "Settings",
      "Notifications",
      "Startup",
      "On the web & mobile",
      "Browser extension & connection",
      "About",
    ]);
    expect(rows()).toEqual([
      "Enable notifications",
      "Today's recipe",
      "“What's for dinner tonight?”",
      "Refresh today's pick (offline cache) · every 6 h",
      "Start Pavlune at login",
    ]);
    expect([field("Today's recipe").value, field("“What's for dinner tonight?”").value]).toEqual(["09:00", "17:00"]);
    expect(container.querySelectorAll("input.time")).toHaveLength(2);
    expect([...container.querySelectorAll(".card > p")].map(text)).toEqual([
      "Pavlune is also a mobile-friendly web app at pavlune.orvenko.example — installable on Android (“Install app”) and iPhone (“Add to Home Screen”). Same content, same search.",
      "The Pavlune Search extension sets Pavlune Search (results by Microsoft Bing) as your browser’s default search, removable any time.",
    ]);
    expect(container.querySelector(".link-sep + .bl b").textContent).toBe("your favorite recipes");
    expect(text(container.querySelector(".settings > .tiny:last-child"))).toBe("Pavlune · Version 0.2.1");

    for (const name of ["Open the web app ↗", "Get the extension ↗", "Privacy policy ↗", "Terms ↗", "Support ↗"]) {
      await fireEvent.click(screen.getByRole("button", { name }));
    }
    expect(native.opened).toEqual(["", "/extension?src=settings", "/privacy/", "/terms/", "/support/"].map((path) => INFO.base + path));
  });

  it.each([
    [undefined, true],
    ["0", false],
    ["1", true],
    ["off", true],
  ])("with notifications %s the switch is on: %s", async (value, on) => {
    await show(installFakeNative({ settings: value === undefined ? {} : { notifications: value } }));
    expect(notificationsSwitch().checked).toBe(on);
  });

  it("saves the switch and the times at once, and a cleared time as the empty text", async () => {
    const { native, field } = await show(installFakeNative({ settings: { "notify.dinner_time": "18:15" } }));
    expect(field("“What's for dinner tonight?”").value).toBe("18:15");

    await fireEvent.click(notificationsSwitch());
    expect(notificationsSwitch().checked).toBe(false);
    await fireEvent.click(notificationsSwitch());
    await fireEvent.change(field("Today's recipe"), { target: { value: "07:30" } });
    await fireEvent.change(field("“What's for dinner tonight?”"), { target: { value: "" } });
    await settle();

    expect(native.calls("settings_set")).toEqual([
      { key: "notifications", value: "0" },
      { key: "notifications", value: "1" },
      { key: "notify.morning_time", value: "07:30" },
      { key: "notify.dinner_time", value: "" },
    ]);
    expect([field("Today's recipe").value, field("“What's for dinner tonight?”").value]).toEqual(["07:30", "17:00"]);
  });

  // A full disk refuses the write, or a store may keep what it had: the page shows what is stored.
  it.each([
    ["refuses", { refuse: { settings_set: "database or disk is full" } }, ["unhandled: database or disk is full", "unhandled: database or disk is full"]],
    ["answers without storing", { commands: { settings_set: () => null } }, []],
  ])("after saves that the store %s, shows the stored switch and time again", async (_, options, logged) => {
    const native = installFakeNative({ settings: { notifications: "1", "notify.morning_time": "08:00" }, ...options });
    const { field } = await show(native);
    await fireEvent.click(notificationsSwitch());
    expect(notificationsSwitch().checked).toBe(false);
    await fireEvent.change(field("Today's recipe"), { target: { value: "07:30" } });
    await settle();
    expect(native.calls("settings_all").length).toBeGreaterThan(1);
    expect([notificationsSwitch().checked, field("Today's recipe").value]).toEqual([true, "08:00"]);
    expect(native.logged.map(({ msg }) => msg)).toEqual(logged);
  });

  it("moves the start-up switch only as the command reports, and shows a refusal until the next success", async () => {
    let refusing = true;
    const native = installFakeNative({
      startup: true,
      commands: {
        startup_set: ({ enabled }) => {
          if (refusing) throw "could not write the autostart entry: Permission denied";
          return enabled;
        },
      },
    });
    const { container } = await show(native);
    expect(startupSwitch().checked).toBe(true);

    await fireEvent.click(startupSwitch());
    await settle();
    expect({ on: startupSwitch().checked, error: startupError(container) }).toEqual({
      on: true,
      error: "could not write the autostart entry: Permission denied",
    });

    refusing = false;
    await fireEvent.click(startupSwitch());
    await settle();
    expect({ on: startupSwitch().checked, error: startupError(container) }).toEqual({ on: false, error: null });
    expect(native.calls("startup_set")).toEqual([{ enabled: false }, { enabled: false }]);
  });

  it("shows the start-up read's failure under its switch and leaves it off", async () => {
    const { container } = await show(installFakeNative({ refuse: { startup_get: "Command startup_get not found" } }));
    expect({ on: startupSwitch().checked, error: startupError(container) }).toEqual({ on: false, error: "Command startup_get not found" });
    expect(container.querySelector(".tiny.err").closest(".card").querySelector("h3").textContent).toBe("Startup");
  });

  it("without settings shows the defaults and does not read start at login", async () => {
    const native = installFakeNative({ refuse: { settings_all: "database is locked" }, startup: true });
    const { field, container } = await show(native);
    expect([notificationsSwitch().checked, field("Today's recipe").value, startupSwitch().checked]).toEqual([true, "09:00", false]);
    expect(native.calls("startup_get")).toEqual([]);
    expect(startupError(container)).toBeNull();
  });
});
