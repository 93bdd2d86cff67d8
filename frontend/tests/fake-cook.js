import { installFakeCommands } from "./fake-bridge.js";

// A native side holding cook mode and step timers the way the kitchen application does: one timer
// per step, listed sorted by step with the whole seconds left; a finished timer sends "timer-done"
// to the page and only then leaves the list. It counts with the page's clock, so fake timers drive
// it too. `refuse` names commands that fail.
export function installFakeCook({ recipe = null, refuse = [] } = {}) {
  let current = recipe;
  const timers = new Map();

  const commands = {
    cook_current: () => current,
    cook_close: () => {
      current = null;
      for (const timer of timers.values()) clearTimeout(timer.countdown);
      timers.clear();
      return null;
    },
    timer_start: ({ step, secs, label }) => {
      clearTimeout(timers.get(step)?.countdown);
      const timer = { label, deadline: Date.now() + secs * 1000 };
      timer.countdown = setTimeout(() => {
        bridge.emit("timer-done", { label, step });
        queueMicrotask(() => {
          if (timers.get(step) === timer) timers.delete(step);
        });
      }, secs * 1000);
      timers.set(step, timer);
      return null;
    },
    timer_cancel: ({ step }) => {
      clearTimeout(timers.get(step)?.countdown);
      timers.delete(step);
      return null;
    },
    timers_list: () =>
      [...timers.entries()]
        .sort(([a], [b]) => a - b)
        .map(([step, timer]) => ({
          step,
          label: timer.label,
          remainingSecs: Math.max(0, Math.floor((timer.deadline - Date.now()) / 1000)),
        })),
    "shell:window": () => null,
    js_log: () => null,
  };

  const bridge = installFakeCommands({ label: "cook", commands, refuse });
  // What cook_open does for the page: keep the recipe and send it.
  bridge.open = (next) => {
    current = next;
    bridge.emit("cook-recipe", next);
  };
  return bridge;
}
