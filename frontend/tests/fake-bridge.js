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

// A native side answering `commands` by name; a name outside them, or listed in `refuse`, is
// refused the way the dispatcher refuses an unknown command. Each command gets the argument object
// and the bridge. `calls(cmd)` gives the arguments of
// every call of one command, in order.
export function installFakeCommands({ label, commands, refuse = [] }) {
  const bridge = installFakeBridge({
    label,
    respond: (cmd, args) => {
      if (refuse.includes(cmd) || !commands[cmd]) throw `Command ${cmd} not found`;
      return commands[cmd](args, bridge);
    },
  });
  bridge.calls = (cmd) => bridge.invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);
  return bridge;
}
