// The conversation of one ask panel: the thread, the question under way with its waiting phases,
// the follow-up suggestions, and the reports. The panel draws it; everything here is DOM-free.
import { SvelteSet } from "svelte/reactivity";
import { productApi } from "./api.js";
import { appFromBase, askChat, askSuggestions, sendReport } from "./chatApi.js";
import { cutToUnits } from "./utils.js";

export const PHASES = Object.freeze(["Searching", "Reading results", "Thinking"]);
export const PHASE_MS = 900;
export const NOTE_UNITS = 500;

const messageOf = (error) => (error instanceof Error ? error.message : String(error));

export class AskSession {
  thread = $state([]);
  input = $state("");
  busy = $state(false);
  error = $state("");
  suggestions = $state.raw(null);
  phase = $state(0);
  reportFor = $state(null);
  reason = $state("Offensive");
  note = $state("");
  sending = $state(false);
  reported = new SvelteSet();

  // `subject` gives the web origin and the context at the moment of each request; `onScroll`
  // asks the panel to bring the end of the thread into view.
  constructor({ subject, onScroll = () => {} }) {
    this.subject = subject;
    this.onScroll = onScroll;
    // `turn` names the question under way: a clear or a newer question changes it, and whatever
    // still arrives for an older one is dropped. `epoch` changes only with a clear.
    this.turn = 0;
    this.epoch = 0;
    this.controller = null;
    this.ticker = null;
  }

  get answering() {
    return this.busy ? this.thread.length - 1 : -1;
  }

  async ask(text) {
    const question = (text ?? "").trim();
    if (question === "" || this.busy) return;
    const { base, context } = this.subject();
    const turn = ++this.turn;
    const controller = new AbortController();
    this.controller = controller;
    this.input = "";
    this.error = "";
    this.suggestions = null;
    this.busy = true;
    this.thread.push({ role: "user", content: question }, { role: "assistant", content: "" });
    const answer = this.thread[this.thread.length - 1];
    const asked = $state.snapshot(this.thread.slice(0, -1));
    this.startPhases();
    this.onScroll();

    const current = () => turn === this.turn;
    try {
      await askChat(asked, context, {
        signal: controller.signal,
        onDelta: (delta) => {
          if (!current()) return;
          this.stopPhases();
          answer.content += delta;
          this.onScroll();
        },
      });
      if (!current()) return;
      this.suggestFor(turn, base, context);
    } catch (error) {
      if (!current()) return;
      this.error = messageOf(error);
      if (answer.content === "") this.thread.splice(-2, 2);
    } finally {
      if (current()) {
        this.stopPhases();
        this.busy = false;
        this.controller = null;
      }
    }
  }

  suggestFor(turn, base, context) {
    askSuggestions(base, $state.snapshot(this.thread), context).then(
      (suggestions) => {
        if (turn !== this.turn || !suggestions) return;
        this.suggestions = suggestions;
        this.onScroll();
      },
      () => {},
    );
  }

  startPhases() {
    this.stopPhases();
    this.phase = 0;
    this.ticker = setInterval(() => {
      if (this.phase < PHASES.length - 1) this.phase += 1;
      else this.stopPhases();
    }, PHASE_MS);
  }

  stopPhases() {
    clearInterval(this.ticker);
    this.ticker = null;
  }

  // Back to an empty thread; an answer still arriving is abandoned without a word.
  clear() {
    this.turn += 1;
    this.epoch += 1;
    this.controller?.abort();
    this.controller = null;
    this.stopPhases();
    this.thread = [];
    this.suggestions = null;
    this.error = "";
    this.reportFor = null;
    this.reported.clear();
    this.busy = false;
  }

  openReport(index) {
    this.reportFor = index;
    this.reason = "Offensive";
    this.note = "";
  }

  closeReport() {
    this.reportFor = null;
  }

  async submitReport() {
    const index = this.reportFor;
    if (index === null || this.sending) return;
    const epoch = this.epoch;
    const { base } = this.subject();
    const answer = this.thread[index].content;
    const question = this.thread.slice(0, index).findLast((message) => message.role === "user")?.content ?? "";
    const { reason } = this;
    const note = cutToUnits(this.note.trim(), NOTE_UNITS);
    this.sending = true;

    const info = await productApi.info().catch(() => null);
    const fields = {
      app: typeof info?.id === "string" ? info.id : appFromBase(base),
      reason,
      note,
      question,
      answer,
      version: typeof info?.version === "string" ? info.version : "",
    };
    try {
      const response = await sendReport(base, fields);
      if (!response.ok) console.warn(`report: HTTP ${response.status}`);
    } catch (error) {
      console.warn("report failed", error);
    }
    this.sending = false;
    if (epoch !== this.epoch) return;
    this.reported.add(index);
    if (this.reportFor === index) this.reportFor = null;
    this.note = "";
  }

  // The panel is going away: nothing more may arrive.
  destroy() {
    this.turn += 1;
    this.epoch += 1;
    this.controller?.abort();
    this.stopPhases();
  }
}
