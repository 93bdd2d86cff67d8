// Drives the real program in the current desktop session (scripts/gui-session): the stand-in web
// service, WebKitWebDriver starting the program, and the X tools that act as the user's keyboard
// and take pictures of windows.
import { execFile, spawn } from "node:child_process";
import { chmodSync, closeSync, existsSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync, writeSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const WINDOW_TITLES = Object.freeze({
  main: "Pavlune",
  cook: "Pavlune — Cook mode",
  quickadd: "Pavlune — Add to list",
});

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

// Calls `check` until it gives a truthy value; the last failure explains a time-out.
export async function eventually(check, { timeoutMs = 20000, what = "condition" } = {}) {
  const until = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
    await sleep(100);
  }
}

async function startService(serviceProgram, port = 0) {
  const service = spawn(serviceProgram, ["--port", String(port)], { stdio: ["ignore", "pipe", "inherit"] });
  const origin = await new Promise((resolve, reject) => {
    let text = "";
    service.stdout.on("data", (chunk) => {
      text += chunk;
      const found = text.match(/listening on (http\S+)/);
      if (found) resolve(found[1]);
    });
    service.on("exit", () => reject(new Error("the stand-in service ended")));
  });
  return { service, origin };
}

// One WebDriver session on the program. `exec` runs `body` as an async function in the current
// window's page and gives its value; a rejection inside the page comes back as { rejected }.
// With `stdio: "pipe"` the program's output is kept, and `output()` gives it so far.
// `servicePort` keeps the service's origin the same across programs started one after another.
export async function startProgram({ program, service: serviceProgram, servicePort = 0, args = [], env = {}, stdio = "inherit" }) {
  let { service, origin } = await startService(serviceProgram, servicePort);
  let driver, base, startedAt, created;
  let output = "";
  // The driver runs in a process group of its own with the program it starts, so that one signal
  // ends the driver, the program and the program's web processes, whether or not the program has
  // answered yet.
  const endDriver = () => {
    try {
      process.kill(-driver.pid, "SIGKILL");
    } catch {}
  };
  // A script that fails half-way leaves no driver, program or service behind.
  const leftovers = () => {
    if (driver) endDriver();
    service.kill();
  };
  process.once("exit", leftovers);

  async function webdriver(method, path, body, signal) {
    const response = await fetch(base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal,
    });
    const reply = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(reply.value)}`);
    return reply.value;
  }

  // WebKitWebDriver picks the port of the program's inspector server itself, and a test running
  // beside may take it first ("Failed to start remote inspector server … Address already in use"):
  // then the session request is never answered. Such a start is ended and made once more.
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    base = `http://127.0.0.1:${port}`;
    driver = spawn("WebKitWebDriver", [`--port=${port}`], {
      stdio,
      env: { ...process.env, PAVLUNE_API_ORIGIN: origin, ...env },
      detached: true,
    });
    if (stdio === "pipe") for (const stream of [driver.stdout, driver.stderr]) stream.on("data", (chunk) => (output += chunk));
    await eventually(() => fetch(`${base}/status`).then((r) => r.ok), { what: "WebKitWebDriver" });
    // The program is started by the session request; benchmarks count from here.
    startedAt = Date.now();
    try {
      created = await webdriver(
        "POST",
        "/session",
        { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation", ...args] } } } },
        AbortSignal.timeout(90000),
      );
      break;
    } catch (error) {
      endDriver();
      if (attempt === 2 || error.name !== "TimeoutError") throw error;
    }
  }
  const session = `/session/${created.sessionId}`;
  const request = (method, path, body) => webdriver(method, session + path, body);
  await request("POST", "/timeouts", { script: 120000 });

  const exec = (body, ...scriptArgs) =>
    request("POST", "/execute/async", {
      script: `const done = arguments[arguments.length - 1];
               (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
                 .then((value) => done({ value }), (error) => done({ rejected: String(error) }));`,
      args: scriptArgs,
    }).then((reply) => {
      if ("rejected" in reply) throw new Error(`the page rejected: ${reply.rejected}`);
      return reply.value;
    });

  // WebDriver knows each window by an opaque handle; the page knows its label.
  const handles = {};
  async function switchTo(label) {
    if (!handles[label]) {
      for (const handle of await request("GET", "/window/handles")) {
        await request("POST", "/window", { handle });
        handles[await exec("return window.__pavlune.label;")] = handle;
      }
    }
    await request("POST", "/window", { handle: handles[label] });
  }

  async function find(css) {
    const found = await request("POST", "/elements", { using: "css selector", value: css });
    return found.map((element) => Object.values(element)[0]);
  }

  async function element(css) {
    const [found] = await find(css);
    if (!found) throw new Error(`nothing matches ${css}`);
    return found;
  }

  // A click and keystrokes as WebDriver gives them: real input events, in the element's window.
  async function click(css) {
    await request("POST", `/element/${await element(css)}/click`, {});
  }
  async function typeInto(css, text) {
    await request("POST", `/element/${await element(css)}/value`, { text });
  }

  async function stop() {
    // The driver sometimes never answers the end of a session; the processes are ended regardless,
    // the program too: left running, it would hold the test runner's output open.
    await webdriver("DELETE", session, undefined, AbortSignal.timeout(5000)).catch(() => {});
    process.off("exit", leftovers);
    leftovers();
  }

  // The service going away and coming back on the same origin, as a network does.
  async function stopService() {
    if (service.exitCode !== null) return;
    const ended = new Promise((resolve) => service.once("exit", resolve));
    service.kill();
    await ended;
  }
  async function restartService() {
    await stopService();
    ({ service } = await startService(serviceProgram, new URL(origin).port));
  }

  return { origin, startedAt, request, exec, switchTo, find, click, typeInto, stop, stopService, restartService, output: () => output };
}

// The program started as the desktop starts it, with no WebDriver session, which would show the
// main window as it begins: for a test of windows that have not been shown yet. `output()` gives
// what it wrote so far.
export async function startUndriven({ program, service: serviceProgram, args = [] }) {
  const { service, origin } = await startService(serviceProgram);
  const app = spawn(program, args, {
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, PAVLUNE_API_ORIGIN: origin },
    detached: true,
  });
  let output = "";
  for (const stream of [app.stdout, app.stderr]) stream.on("data", (chunk) => (output += chunk));
  // Its web processes are in its process group.
  const leftovers = () => {
    try {
      process.kill(-app.pid, "SIGKILL");
    } catch {}
    service.kill();
  };
  process.once("exit", leftovers);
  return {
    output: () => output,
    async stop() {
      process.off("exit", leftovers);
      leftovers();
    },
  };
}

// The program of this test run (PAVLUNE_PROGRAM against PAVLUNE_SERVICE) as a returning user finds
// it, past the first run's onboarding, once its main page shows what `ready` selects.
export async function startOnMainPage(ready) {
  const app = await startProgram({ program: process.env.PAVLUNE_PROGRAM, service: process.env.PAVLUNE_SERVICE });
  await app.switchTo("main");
  await eventually(() => app.exec(`return !!document.querySelector(".hdr");`), { what: "the main window's header" });
  await app.exec(`await window.__pavlune.invoke("settings_set", { key: "onboarded", value: "1" });
    // Reloaded once this script has answered, or its answer would be lost with the page.
    setTimeout(() => location.reload(), 0);`);
  await eventually(() => app.exec(`return !!document.querySelector(${JSON.stringify(ready)}) && !document.querySelector(".ob");`), {
    what: `the main page's ${ready}`,
  });
  return app;
}

// The program's data folder in this session.
const dataFolder = () => join(process.env.XDG_DATA_HOME, "com.orvenko.pavlune");

// A connection of another program to the program's database that takes its write lock, as a second
// writer of the file would; resolves once the lock is held, with a function that commits and so
// lets go of it.
export async function holdDatabaseWriteLock() {
  const holder = spawn("sqlite3", [join(dataFolder(), "orvenko.sqlite")], { stdio: ["pipe", "pipe", "inherit"] });
  const ended = new Promise((resolve) => holder.once("exit", resolve));
  holder.stdin.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
  await new Promise((resolve, reject) => {
    let text = "";
    holder.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("held")) resolve();
    });
    ended.then(() => reject(new Error("sqlite3 ended before it held the write lock")));
  });
  return async () => {
    holder.stdin.end("COMMIT;\n");
    await ended;
  };
}

// The program's data folder on a tmpfs of its own, mounted before the program starts, which a test
// fills to its last page and empties again. Mounting needs root: where it is refused, `mounted` is
// false and `refusal` says why.
export async function smallDataFolder(size = "64m") {
  const folder = dataFolder();
  mkdirSync(folder, { recursive: true });
  try {
    await run("mount", ["-t", "tmpfs", "-o", `size=${size},mode=700`, "tmpfs", folder]);
  } catch (error) {
    return { mounted: false, refusal: error.stderr?.trim() || error.message };
  }
  const filler = join(folder, "filler");
  return {
    mounted: true,
    fill() {
      const block = Buffer.alloc(1 << 20, "x");
      const fd = openSync(filler, "w");
      try {
        for (let size = block.length; size > 0; ) {
          try {
            writeSync(fd, block, 0, size);
          } catch (error) {
            if (error.code !== "ENOSPC") throw error;
            size >>= 1;
          }
        }
      } finally {
        closeSync(fd);
      }
    },
    empty: () => rmSync(filler, { force: true }),
    // Lazily, since the program's files may still be open.
    unmount: () => run("umount", ["--lazy", folder]),
  };
}

// The X window of a page's window, while it is shown.
export async function visibleWindow(label) {
  try {
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", `^${WINDOW_TITLES[label]}$`]);
    return stdout.trim().split("\n")[0] || null;
  } catch {
    return null; // xdotool ends with status 1 when nothing matches
  }
}

// Where a window's content is on the screen, and its size. Not from `xdotool getwindowgeometry`,
// which adds the content's offset within a window manager's frame once more.
export async function windowGeometry(xid) {
  const { stdout } = await run("xwininfo", ["-id", xid]);
  const value = (label) => Number(stdout.match(new RegExp(`^\\s*${label}:\\s*(-?\\d+)$`, "m"))[1]);
  return {
    x: value("Absolute upper-left X"),
    y: value("Absolute upper-left Y"),
    width: value("Width"),
    height: value("Height"),
  };
}

// The window state file of the session's data folder, once the program has written it on its way out.
export function windowStateSavedOnExit() {
  const file = join(process.env.XDG_DATA_HOME, "com.orvenko.pavlune", ".window-state.json");
  return eventually(
    () => {
      if (!existsSync(file)) return null;
      try {
        return JSON.parse(readFileSync(file, "utf8"));
      } catch {
        return null; // still being written
      }
    },
    { what: "the window state written at exit" },
  );
}

// There is no window manager in the private session: once a focused window hides, the keyboard
// focus is nobody's and X drops every key, also the global shortcut. A user would be in some
// window, so this puts the focus where the user is.
export async function focusWindow(label) {
  const xid = await visibleWindow(label);
  if (!xid) throw new Error(`the ${label} window is not shown`);
  await run("xdotool", ["windowfocus", "--sync", xid]);
}

export async function pressKeys(...keys) {
  await run("xdotool", ["key", "--clearmodifiers", ...keys]);
}

export async function typeText(text) {
  await run("xdotool", ["type", "--delay", "20", text]);
}

export async function captureWindow(xid, file) {
  await run("import", ["-window", xid, file]);
}

// Sets the size of a shown window's content, as a user dragging its border would, without waiting
// for the page to follow. The window moves to the screen's corner first, so that a wide one is not
// cut off at the screen's edge.
export async function resizeWindow(label, width, height) {
  const xid = await visibleWindow(label);
  if (!xid) throw new Error(`the ${label} window is not shown`);
  await run("xdotool", ["windowmove", xid, "0", "0"]);
  await run("xdotool", ["windowsize", xid, String(width), String(height)]);
}

// The same, then waits until the window's page has that size.
export async function resizePage(app, label, width, height) {
  await resizeWindow(label, width, height);
  await app.switchTo(label);
  await eventually(() => app.exec(`return innerWidth === ${width} && innerHeight === ${height};`), {
    what: `the ${label} page at ${width} × ${height}`,
  });
}

// Waits until the pictures in view are drawn; those further down load lazily, once scrolled to,
// and a late one could still change the page.
export function picturesInViewLoaded(app) {
  return eventually(
    () => app.exec(`return [...document.images].every((image) => image.complete || image.getBoundingClientRect().top > innerHeight);`),
    { what: "the pictures in view" },
  );
}

// Makes the session's default browser a recorder of the http and https addresses it is asked to
// open, in place of a real browser, and gives a function that lists them so far. Call it before the
// program starts.
export function installRecordingBrowser() {
  const root = process.env.PAVLUNE_SESSION_ROOT;
  const record = join(root, "opened-in-browser.txt");
  const script = join(root, "recording-browser");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  const applications = join(process.env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "recording-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recording browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(process.env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=recording-browser.desktop\nx-scheme-handler/https=recording-browser.desktop\n",
  );
  // Only whole lines count: the shell makes the file before it writes the address into it.
  return () => (existsSync(record) ? readFileSync(record, "utf8").split("\n").slice(0, -1) : []);
}

// A peer program of the private bus that writes "ready" once it holds its name, then one line per
// thing it sees; `onLine` hears each of those lines. `send` writes a line to its standard input; it
// ends when that closes.
async function startPeer(peerProgram, what, onLine) {
  const peer = spawn(peerProgram, [], { stdio: ["pipe", "pipe", "inherit"] });
  await new Promise((resolve, reject) => {
    let text = "";
    peer.stdout.on("data", (chunk) => {
      text += chunk;
      const lines = text.split("\n");
      text = lines.pop();
      for (const line of lines) {
        if (line === "ready") resolve();
        else onLine(line);
      }
    });
    peer.on("exit", () => reject(new Error(`the ${what} ended`)));
  });
  return { stop: () => peer.stdin.end(), send: (line) => peer.stdin.write(`${line}\n`) };
}

// The screen saver service of the private bus, which records the program's keep-awake requests:
// `held()` is the number in force. Start it before the program, so that the program finds it.
export async function startScreenSaver(peerProgram) {
  let held = 0;
  const { stop } = await startPeer(peerProgram, "screen saver service", (line) => {
    const found = line.match(/^held (\d+)$/);
    if (found) held = Number(found[1]);
  });
  return { held: () => held, stop };
}

// The tray host of the private bus: `menu()` is the icon's menu as the host last read it, one text
// per entry ("[x] " or "[ ] " before a check item), or null before the icon registered. The host
// reads it again only when the program announces a change of its items. `click(label)` chooses the
// entry with that label (a check item's without its mark), as the user does.
export async function startTrayHost(peerProgram) {
  let menu = null;
  const { stop, send } = await startPeer(peerProgram, "tray host", (line) => {
    if (line.startsWith("menu ")) menu = line.slice("menu ".length).split("|");
  });
  return { menu: () => menu, click: (label) => send(`click ${label}`), stop };
}
