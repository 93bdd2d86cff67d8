import { installFakeCommands } from "./fake-bridge.js";

// A native side holding a shopping list the way the store does: trimmed texts, an open item with
// the same text (ASCII case folded) is reused, open items first, newest first within each group;
// every change is announced with "shopping-changed". `refuse` names commands that fail; `commands`
// adds or replaces commands (each gets the argument object and the bridge). With `holdAdds`, every
// shopping_add waits, as behind a locked database, until `releaseAdds()` is called.
export function installFakeStore({ label = "main", items = [], refuse = [], commands: extra = {}, holdAdds = false } = {}) {
  let list = items.map((item, i) => ({ recipeId: null, recipeName: null, createdAt: i, checked: false, ...item }));
  let nextId = Math.max(0, ...list.map((item) => item.id)) + 1;
  let clock = list.length;
  const changed = () => queueMicrotask(() => bridge.emit("shopping-changed", null));
  const fold = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

  const commands = {
    shopping_list: () =>
      [...list].sort((a, b) => Number(a.checked) - Number(b.checked) || b.createdAt - a.createdAt),
    shopping_add: ({ text, recipeId, recipeName }) => {
      const trimmed = text.trim();
      const open = list.find((item) => !item.checked && fold(item.text) === fold(trimmed));
      if (open) return open.id;
      list.push({ id: nextId, text: trimmed, checked: false, recipeId, recipeName, createdAt: ++clock });
      changed();
      return nextId++;
    },
    shopping_toggle: ({ id }) => {
      list = list.map((item) => (item.id === id ? { ...item, checked: !item.checked } : item));
      changed();
    },
    shopping_remove: ({ id }) => {
      list = list.filter((item) => item.id !== id);
      changed();
    },
    shopping_clear_checked: () => {
      list = list.filter((item) => !item.checked);
      changed();
    },
    shopping_add_many: ({ items: texts, recipeId, recipeName }) => {
      for (const text of texts) commands.shopping_add({ text, recipeId, recipeName });
      return texts.length;
    },
    window_hide: () => null,
    js_log: () => null,
  };

  let releaseAdds = () => {};
  if (holdAdds) {
    const released = new Promise((resolve) => (releaseAdds = resolve));
    const add = commands.shopping_add;
    commands.shopping_add = (args) => released.then(() => add(args));
  }
  const bridge = installFakeCommands({ label, commands: { ...commands, ...extra }, refuse });
  bridge.releaseAdds = releaseAdds;
  return bridge;
}
