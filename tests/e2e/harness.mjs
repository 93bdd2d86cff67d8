// Drives the real program in the current desktop session (scripts/gui-session): the stand-in web
// service, WebKitWebDriver starting the program, and the X tools that act as the user's keyboard
// and take pictures of windows.
import { execFile, spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { createServer } from "node:net";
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

// The processes whose parent is `pid`.
function childrenOf(pid) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === pid) found.push(Number(entry));
    } catch {
      // gone while we looked
    }
  }
  return found;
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
// `servicePort` keeps the service's origin the same across programs started one after another.
export async function startProgram({ program, service: serviceProgram, servicePort = 0, args = [], env = {}, stdio = "inherit" }) {
  let { service, origin } = await startService(serviceProgram, servicePort);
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
    // The program is the driver's child. Ending the driver does not always end it, and a program
    // left running holds this script's output open, so the test runner would wait for it forever.
    const programs = childrenOf(driver.pid);
    // The driver sometimes never answers the end of a session; the processes are ended regardless.
    await webdriver("DELETE", session, undefined, AbortSignal.timeout(5000)).catch(() => {});
    process.off("exit", leftovers);
    leftovers();
    for (const pid of programs) {
      try {
        process.kill(pid);
      } catch {
        // it had ended with the session
      }
    }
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

  return { origin, startedAt, request, exec, switchTo, find, click, typeInto, stop, stopService, restartService };
}

// The program of this test run (PAVLUNE_PROGRAM against PAVLUNE_SERVICE), once its main page
// shows what `ready` selects.
export async function startOnMainPage(ready) {
  const app = await startProgram({ program: process.env.PAVLUNE_PROGRAM, service: process.env.PAVLUNE_SERVICE });
  await app.switchTo("main");
  await eventually(() => app.exec(`return !!document.querySelector(${JSON.stringify(ready)});`), { what: `the main page's ${ready}` });
  return app;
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
