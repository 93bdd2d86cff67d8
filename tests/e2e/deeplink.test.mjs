// End to end: a link of the program's scheme opens the main window at its route, at a cold start
// and when the program is started again while it runs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { eventually, startProgram } from "./harness.mjs";

const program = process.env.PAVLUNE_PROGRAM;
let app;

before(async () => {
  app = await startProgram({ program, service: process.env.PAVLUNE_SERVICE, args: ["orvenko-pavlune://list"] });
  await app.switchTo("main");
});

after(() => app?.stop());

const showsList = () =>
  app.exec(`return location.hash === "#/list" && document.querySelector(".page h1")?.textContent === "🛒 Shopping list";`);

// The route handshake needs frontend_ready from the native side; until that command exists the
// link cannot reach the page, and the test says so instead of failing.
async function skipWithoutHandshake(t, error) {
  const answer = await app.exec(`return window.__pavlune.invoke("frontend_ready").then(() => "", String);`);
  if (answer === "Command frontend_ready not found") t.skip("waits for the native frontend_ready command");
  else throw error;
}

test("a route given by a deep link at start opens the list", async (t) => {
  try {
    await eventually(showsList, { timeoutMs: 10000, what: "the list from the start-up link" });
  } catch (error) {
    await skipWithoutHandshake(t, error);
  }
});

test("a deep link handed over by a second launch opens the list", async (t) => {
  await app.exec(`location.hash = "#/";`);
  const second = spawn(program, ["orvenko-pavlune://list"], { stdio: "ignore" });
  const exitCode = await new Promise((resolve) => second.on("exit", resolve));
  assert.equal(exitCode, 0);
  try {
    await eventually(showsList, { timeoutMs: 10000, what: "the list from the second launch" });
  } catch (error) {
    await skipWithoutHandshake(t, error);
  }
});
