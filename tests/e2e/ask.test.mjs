// End to end: the ask panel on the recipe page of the real program, against the stand-in web
// service's streamed answers and its fault switches. The requests go from the web view straight to
// the service, so its policy, its request headers and its decoding of the stream are the real ones.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { detectAllergens, estimateMinutes } from "../../frontend/src/lib/utils.js";
import { readRecipe } from "../../frontend/src/lib/webData.js";
import { askPanelProps } from "../../frontend/src/recipeFacts.js";
import { cpuNs, descendantsNamed } from "../../bench/process_cpu.mjs";
import { eventually, sleep, startOnMainPage } from "./harness.mjs";

const RECIPE_ID = "52781";
let app;
// What the page tells the service about the recipe, as the page derives it from the same answer.
let CONTEXT;

before(async () => {
  app = await startOnMainPage(".hdr");
  const info = await app.exec(`return window.__pavlune.invoke("product_info", {});`);
  const recipe = readRecipe(await fetch(`${app.origin}/api/recipe/${RECIPE_ID}`).then((reply) => reply.json()));
  const allergens = detectAllergens(recipe);
  CONTEXT = askPanelProps(info, recipe, allergens, estimateMinutes(recipe)).context;
  await app.exec(`location.hash = "#/recipe?id=${RECIPE_ID}";`);
  await eventually(() => app.exec(`return !!document.querySelector(".ask .bar input");`), { what: "the ask panel" });
});

after(() => app?.stop());

const service = (path, init) => fetch(app.origin + path, init);
const runFault = (spec) => service("/__fault", { method: "POST", body: spec, headers: { "content-length": String(Buffer.byteLength(spec)) } });
const lastRequest = () => service("/__last").then((reply) => reply.json());

beforeEach(async () => {
  await runFault("");
  await app.exec(`document.querySelector(".ask .head .btn")?.click();`);
});

// What the panel shows: questions, answers, the error, the suggestion chips; once nothing is under way.
const panel = () =>
  app.exec(`
    const texts = (css) => [...document.querySelectorAll(css)].map((e) => e.textContent.replace(/\\s+/g, " ").trim());
    return {
      busy: document.querySelector(".ask .bar input").disabled,
      questions: texts(".ask .u"),
      answers: texts(".ask .a"),
      error: texts(".ask .error")[0] ?? "",
      chips: texts(".ask .handoff .chip"),
      reports: texts(".ask .rep"),
    };`);
// An answer has settled once it failed, or once its suggestions are in, so that no request of it
// is still on its way when the next one is looked at.
const settled = (what) =>
  eventually(async () => {
    const shown = await panel();
    return !shown.busy && (shown.error !== "" || shown.chips.length > 0) && shown;
  }, { what });

const submit = (question) =>
  app.exec(`
    const input = document.querySelector(".ask .bar input");
    input.value = args[0];
    input.dispatchEvent(new Event("input", { bubbles: true }));
    input.form.requestSubmit();`, question);

async function ask(question) {
  await submit(question);
  return settled(`the answer to ${question}`);
}

test("a question gets the streamed answer, then suggestions, with the bodies sent as written", async () => {
  const shown = await ask("Can I use brown rice instead?");
  assert.deepEqual(shown.questions, ["Can I use brown rice instead?"]);
  assert.match(shown.answers[0], /^Happy to help with Mushroom Risotto\. You asked “Can I use brown rice instead\?”\..* Bon appétit!$/);
  assert.equal(shown.error, "");
  assert.deepEqual(shown.chips.slice(0, 3), ["🔎 Mushroom Risotto recipe", "🔎 easy mushroom risotto", "🔎 what to serve with Mushroom Risotto"]);
  assert.ok(shown.chips.includes("💬 What else can I swap?"), shown.chips.join(" | "));

  const suggest = await lastRequest();
  assert.equal(suggest.path, "/api/chat-suggest");
  assert.equal(suggest.method, "POST");
  assert.equal(suggest.headers["Content-Type"] ?? suggest.headers["content-type"], "application/json");
  assert.equal(
    suggest.body,
    JSON.stringify({
      messages: [
        { role: "user", content: "Can I use brown rice instead?" },
        { role: "assistant", content: shown.answers[0] },
      ],
      context: CONTEXT,
    }),
  );
});

test("the answer arrives whole when a block or a character is split between chunks", async () => {
  const whole = (await ask("How long does it keep?")).answers[0];
  for (const spec of ["splitutf8", "splitblock", "splitutf8,splitblock"]) {
    await app.exec(`document.querySelector(".ask .head .btn").click();`);
    await runFault(spec);
    const shown = await ask("How long does it keep?");
    assert.deepEqual([shown.answers, shown.error], [[whole], ""], spec);
    assert.ok(!shown.answers[0].includes("\ufffd"), spec);
  }
});

test("an error status shows the service's error text, or the status without one, and takes the question back", async () => {
  await runFault("status=500");
  let shown = await ask("Is it vegan?");
  assert.deepEqual([shown.error, shown.questions], ["fault switch: status 500", []]);
  const chat = await lastRequest();
  assert.equal(chat.path, "/api/chat");
  assert.equal(chat.body, JSON.stringify({ messages: [{ role: "user", content: "Is it vegan?" }], context: CONTEXT }));

  await runFault("status=503,errorjson=0");
  shown = await ask("Is it vegan?");
  assert.deepEqual([shown.error, shown.questions], ["HTTP 503", []]);

  await runFault("");
  shown = await ask("Is it vegan?");
  assert.deepEqual([shown.error, shown.questions.length, shown.answers.length], ["", 1, 1]);
});

test("an answer stream that ends without a piece of text keeps its question and asks for suggestions, without an error", async () => {
  await runFault("deltas=0");
  const shown = await ask("Is it vegan?");
  assert.deepEqual([shown.questions, shown.answers, shown.error, shown.reports], [["Is it vegan?"], [""], "", []]);
  assert.ok(shown.chips.length > 0);
  const suggest = await lastRequest();
  assert.equal(suggest.path, "/api/chat-suggest");
  assert.equal(
    suggest.body,
    JSON.stringify({ messages: [{ role: "user", content: "Is it vegan?" }, { role: "assistant", content: "" }], context: CONTEXT }),
  );
});

test("a stream cut in the middle keeps what arrived and shows the web view's error; a bad block likewise", async () => {
  await runFault("cut");
  let shown = await ask("Can I freeze it?");
  assert.equal(shown.questions.length, 1);
  assert.match(shown.answers[0], /^Happy to help/);
  assert.equal(shown.error, "Load failed");

  await app.exec(`document.querySelector(".ask .head .btn").click();`);
  await runFault("notjson");
  shown = await ask("Can I freeze it?");
  assert.match(shown.answers[0], /^Happy/);
  assert.match(shown.error, /JSON/);
});

test("a report goes out with the reason, the trimmed note, the question and the answer as received", async () => {
  await ask("What goes with it?");
  const answer = (await panel()).answers[0];
  await app.exec(`
    document.querySelector(".ask .rep button").click();
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const form = document.querySelector(".ask .report");
    const reason = form.querySelector("select");
    reason.value = "Unsafe";
    reason.dispatchEvent(new Event("change", { bubbles: true }));
    const note = form.querySelector("input");
    note.value = "  far too salty  ";
    note.dispatchEvent(new Event("input", { bubbles: true }));
    form.requestSubmit();`);
  const shown = await eventually(async () => { const now = await panel(); return now.reports[0] === "Thanks — we'll review it." && now; }, { what: "the thanks" });
  assert.deepEqual(shown.reports, ["Thanks — we'll review it."]);
  const report = await lastRequest();
  assert.equal(report.path, "/api/report");
  assert.equal(
    report.body,
    JSON.stringify({ app: "pavlune", reason: "Unsafe", note: "far too salty", question: "What goes with it?", answer, version: "0.2.1" }),
  );
});

test("an answer flooding in, once the panel lets go of it, holds up neither the page's next request nor the network process", async () => {
  const networkProcesses = descendantsNamed(process.pid, "WebKitNetworkProcess");
  assert.ok(networkProcesses.length > 0, "no network process found");
  const networkCpuNs = () => networkProcesses.reduce((sum, pid) => sum + cpuNs(pid), 0);
  await runFault("flood");
  const letGo = {
    Clear: async () => {
      await eventually(async () => (await panel()).answers[0]?.length > 0, { what: "the flood to arrive" });
      await app.exec(`document.querySelector(".ask .head .btn").click();`);
    },
    "the size limit": async () => {
      const shown = await eventually(async () => { const now = await panel(); return now.error !== "" && now; }, { what: "the size limit", timeoutMs: 120000 });
      assert.equal(shown.error, "answer larger than 4194304 bytes");
    },
  };
  for (const [how, stop] of Object.entries(letGo)) {
    await submit("Tell me everything");
    await stop();
    const cpuBefore = networkCpuNs();
    // A plain request of the page's own, as any page makes after it.
    const fetched = app.exec(`
      const started = performance.now();
      const reply = await fetch(args[0] + "/api/categories", { signal: AbortSignal.timeout(30000) });
      await reply.json();
      return { ms: performance.now() - started, status: reply.status };`, app.origin);
    // Nothing goes on reading the dropped answer meanwhile.
    await sleep(1000);
    const busy = (networkCpuNs() - cpuBefore) / 1e9;
    const { ms, status } = await fetched;
    console.log(`after ${how}: the page's next request answered in ${ms.toFixed(0)} ms; ` +
      `the network process used ${busy.toFixed(3)} s of processor time in the second after`);
    assert.equal(status, 200, how);
    assert.ok(ms < 5000, `${how}: the next request took ${ms} ms`);
    assert.ok(busy < 0.3, `${how}: the network process used ${busy} s of processor time in a second`);
    await app.exec(`document.querySelector(".ask .head .btn")?.click();`);
  }
});
