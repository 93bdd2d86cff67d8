// The pages' command wrappers held against the native command table, app/command_table.json: each
// wrapper runs once against a recording bridge, so what is checked is what it really sends.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, describe, expect, it } from "vitest";
import * as api from "../src/lib/api.js";
import * as appApi from "../src/lib/appApi.js";
import * as log from "../src/lib/log.js";
import * as shell from "../src/lib/shell.js";
import { installFakeBridge, removeFakeBridge } from "./fake-bridge.js";

// Paths rather than URLs: the page environment has a URL class of its own.
const HERE = dirname(fileURLToPath(import.meta.url));
const NATIVE = JSON.parse(readFileSync(join(HERE, "../../app/command_table.json"), "utf8")).commands;
const calledByPages = (command) => command.called_by_pages !== false;

const SOURCES = join(HERE, "../src/");
const WRAPPER_MODULES = { "lib/api.js": api, "lib/appApi.js": appApi, "lib/log.js": log, "lib/shell.js": shell };
// The bridge itself, and what listens for events or for the page's errors, send no command.
const NOT_WRAPPERS = new Set([shell.invoke, shell.listen, api.subscribe, api.subscribeWhileShown, log.installErrorForwarding]);
// Wrappers that read their arguments before they send anything.
const ARGUMENTS = new Map([[appApi.appApi.favToggle, [{ id: "52772", name: "Teriyaki Chicken Casserole" }]]]);
// The shell's own commands ("shell:open_url", "shell:window") are the shell's, not the table's.
const isShellCommand = (name) => name.startsWith("shell:");

function wrappers() {
  const found = [];
  for (const [module, exports] of Object.entries(WRAPPER_MODULES)) {
    for (const [name, value] of Object.entries(exports)) {
      if (typeof value === "function") found.push([`${module} ${name}`, value]);
      else if (value && typeof value === "object")
        for (const [member, fn] of Object.entries(value))
          if (typeof fn === "function") found.push([`${module} ${name}.${member}`, fn]);
    }
  }
  return found.filter(([, fn]) => !NOT_WRAPPERS.has(fn));
}

// Each wrapper once, the bridge answering null: the command and the argument keys of every call.
async function sentByEveryWrapper() {
  const bridge = installFakeBridge();
  const sent = [];
  for (const [wrapper, call] of wrappers()) {
    const before = bridge.invoke.mock.calls.length;
    // A null answer is no reply a wrapper can read; only what it sent matters here.
    await Promise.resolve()
      .then(() => call(...(ARGUMENTS.get(call) ?? [])))
      .catch(() => {});
    for (const [command, args] of bridge.invoke.mock.calls.slice(before))
      sent.push({ wrapper, command, keys: Object.keys(args).sort() });
  }
  return sent;
}

function sourceFiles(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && /\.(js|svelte)$/.test(entry.name))
    .map((entry) => join(entry.parentPath, entry.name).slice(SOURCES.length));
}

let sent;
beforeAll(async () => {
  sent = await sentByEveryWrapper();
  removeFakeBridge();
});

describe("the pages' wrappers and the native command table", () => {
  it("send only commands the native side answers, each under exactly the keys it reads", () => {
    const native = new Map(NATIVE.map((command) => [command.name, command]));
    const mismatches = sent
      .filter(({ command }) => !isShellCommand(command))
      .filter(({ command, keys }) => {
        const entry = native.get(command);
        return !entry || keys.join() !== [...entry.args].sort().join();
      })
      .map(({ wrapper, command, keys }) => ({ wrapper, command, keys, native: native.get(command)?.args ?? null }));
    expect(mismatches).toEqual([]);
  });

  it("cover every command the pages call, and none that the table says they never call", () => {
    const wrapped = new Set(sent.map(({ command }) => command));
    expect(NATIVE.filter(calledByPages).filter(({ name }) => !wrapped.has(name)).map(({ name }) => name)).toEqual([]);
    expect(NATIVE.filter((command) => !calledByPages(command) && wrapped.has(command.name))).toEqual([]);
  });

  it("are the only code that reaches the bridge", () => {
    const importsInvoke = /import\s*\{[^}]*\binvoke\b[^}]*\}\s*from\s*["'][^"']*shell\.js["']/;
    const reaching = sourceFiles(SOURCES).filter((file) => {
      const text = readFileSync(join(SOURCES, file), "utf8");
      return importsInvoke.test(text) || (file !== "lib/shell.js" && text.includes("__pavlune"));
    });
    expect(reaching.sort()).toEqual(Object.keys(WRAPPER_MODULES).filter((file) => file !== "lib/shell.js").sort());
  });
});
