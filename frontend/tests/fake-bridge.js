import { vi } from "vitest";

// Stands in for the object the native side injects into every window: commands are answered by
// `respond`, and `emit` delivers an event the way the native side would.
export function installFakeBridge({ label = "main", respond = () => null } = {}) {
  const listeners = new Map();
  let nextId = 1;
  const bridge = {
    label,
    invoke: vi.fn((cmd, args) => Promise.resolve().then(() => respond(cmd, args))),
    listen: vi.fn((event, handler) => {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    }),
    unlisten: vi.fn((event, id) => {
      if (listeners.get(id)?.event === event) listeners.delete(id);
    }),
    emit(event, payload) {
      for (const entry of [...listeners.values()]) if (entry.event === event) entry.handler(payload);
    },
  };
  window.__pavlune = bridge;
  return bridge;
}

export function removeFakeBridge() {
  delete window.__pavlune;
}
