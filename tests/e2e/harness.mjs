// Drives the real program in the current desktop session (scripts/gui-session): the stand-in web
// service, WebKitWebDriver starting the program, and the X tools that act as the user's keyboard
// and take pictures of windows.
import { execFile, spawn } from "node:child_process";
import { createServer } from "node:net";
import { promisify } from "node:util";

const run = promisify(execFile);
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const WINDOW_TITLES = Object.freeze({
  main: "Pavlune",
  cook: "Pavlune — Cook mode",
  quickadd: "Pavlune — Add to list",
});

function freePort() {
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

async function startService(serviceProgram) {
  const service = spawn(serviceProgram, ["--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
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
export async function startProgram({ program, service: serviceProgram, args = [], env = {}, stdio = "inherit" }) {
  const { service, origin } = await startService(serviceProgram);
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    stdio,
    env: { ...process.env, PAVLUNE_API_ORIGIN: origin, ...env },
  });
  // A script that fails half-way leaves no driver or service behind.
  const leftovers = () => {
    driver.kill();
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

  await eventually(() => fetch(`${base}/status`).then((r) => r.ok), { what: "WebKitWebDriver" });
  // The program is started by the session request; benchmarks count from here.
  const startedAt = Date.now();
  const created = await webdriver("POST", "/session", {
    capabilities: {
      alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation", ...args] } },
    },
  });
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

  async function stop() {
    // The driver sometimes never answers the end of a session; the processes are ended regardless.
    await webdriver("DELETE", session, undefined, AbortSignal.timeout(5000)).catch(() => {});
    process.off("exit", leftovers);
    leftovers();
  }

  return { origin, startedAt, request, exec, switchTo, find, stop };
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

// The screen saver service of the private bus, which records the program's keep-awake requests:
// `held()` is the number in force. Start it before the program, so that the program finds it.
export async function startScreenSaver(peerProgram) {
  const peer = spawn(peerProgram, [], { stdio: ["pipe", "pipe", "inherit"] });
  let held = 0;
  await new Promise((resolve, reject) => {
    let text = "";
    peer.stdout.on("data", (chunk) => {
      text += chunk;
      const lines = text.split("\n");
      text = lines.pop();
      for (const line of lines) {
        if (line === "ready") resolve();
        const found = line.match(/^held (\d+)$/);
        if (found) held = Number(found[1]);
      }
    });
    peer.on("exit", () => reject(new Error("the screen saver service ended")));
  });
  return {
    held: () => held,
    stop: () => peer.stdin.end(),
  };
}
