// The link between this program and the browser search extension, through the product's web
// service: the program holds a random token, uploads the names of what the user saves under it and
// learns whether a browser picked the token up and what was opened there lately.
//
// The token is a bearer secret. It leaves the page only in the link requests and in the connect
// page's address, and never reaches a log line or the screen.
import { settingsApi } from "./api.js";
import { externalLinks } from "./links.js";
import { reportRejection } from "./log.js";
import { postJson, readJsonReply } from "./webOrigin.js";

export const LINK_SETTING = "browser_link";
export const SYNC_FAILED = "Offline — will retry";

const SYNC_EVERY_MS = 300_000;
const REQUEST_DELAY_MS = 800;
const POLL_EVERY_MS = 3000;
const POLLS = 40;
const TOKEN_BYTES = 16;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// 16 bytes from the cryptographic source as 32 lower-case hexadecimal digits.
export function makeLinkToken() {
  const bytes = crypto.getRandomValues(new Uint8Array(TOKEN_BYTES));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

// A failure text that may carry the token (the opener names the address it refused) with the
// token cut out, so that it can go to the log.
function withoutToken(failure, token) {
  const text = String(failure?.message ?? failure);
  return token ? text.replaceAll(token, "…") : text;
}

// Only what the panels show is kept from a sync reply, and only openings they can show (a route, a
// title and a time); a reply that is not an object is unreadable.
function readSyncReply(reply) {
  if (reply === null || typeof reply !== "object" || Array.isArray(reply)) throw new Error("the sync reply is not an object");
  const recent = Array.isArray(reply.recent)
    ? reply.recent
        .filter((entry) => typeof entry?.path === "string" && typeof entry.title === "string" && Number.isFinite(entry.at))
        .map(({ path, title, image, at }) => ({ path, title, image: typeof image === "string" && image !== "" ? image : null, at }))
    : [];
  return {
    browser: reply.browser === true,
    items: Number.isFinite(reply.items) ? reply.items : 0,
    recent,
  };
}

const notLinked = () => ({ token: "", browser: false, items: 0, recent: [], busy: false, error: "" });

export function createBrowserLink() {
  const state = $state(notLinked());
  let info = null;
  let provider = null;
  let requestTimer = null;
  let stopRunning = null;
  // Syncs overlap; only the reply to the newest one, and only while its token is still the
  // link's, may change the state. Otherwise a reply that was under way while the user unlinked
  // would bring the old link's browser and openings back.
  let newestSync = 0;

  const address = (path) => info.base + path;

  function clearLink() {
    state.token = "";
    state.browser = false;
    state.items = 0;
    state.recent = [];
    return settingsApi.set(LINK_SETTING, "");
  }

  async function sync() {
    if (!info || !provider || !state.token) return;
    const token = state.token;
    const request = ++newestSync;
    const current = () => request === newestSync && token === state.token;
    let outcome;
    try {
      const items = await provider();
      const response = await postJson(address("/api/link/sync"), { t: token, items, version: info.version });
      if (response.status === 410) outcome = { gone: true };
      else if (!response.ok) throw new Error(`HTTP ${response.status}`);
      else outcome = { reply: readSyncReply(await readJsonReply(response)) };
    } catch (failure) {
      if (!current()) return;
      state.error = SYNC_FAILED;
      console.warn("link sync", withoutToken(failure, token));
      return;
    }
    if (!current()) return;
    if (outcome.gone) {
      await clearLink().catch(reportRejection);
      return;
    }
    state.browser = outcome.reply.browser;
    state.items = outcome.reply.items;
    state.recent = outcome.reply.recent;
    state.error = "";
  }

  function requestSync() {
    if (!state.token) return;
    clearTimeout(requestTimer);
    requestTimer = setTimeout(() => {
      requestTimer = null;
      sync();
    }, REQUEST_DELAY_MS);
  }

  // Rejects when the settings cannot be read; the link then stays idle until the page loads again.
  async function init(productInfo, itemsProvider) {
    stopRunning?.();
    info = productInfo;
    provider = itemsProvider;
    const settings = await settingsApi.all();
    const stored = settings?.[LINK_SETTING];
    state.token = typeof stored === "string" ? stored : "";
    if (state.token) await sync();

    const timer = setInterval(sync, SYNC_EVERY_MS);
    const onFocus = () => sync();
    window.addEventListener("focus", onFocus);
    stopRunning = () => {
      clearInterval(timer);
      window.removeEventListener("focus", onFocus);
    };
  }

  async function pollUntilConnected(token) {
    for (let poll = 0; poll < POLLS && state.token === token && !state.browser; poll++) {
      await sleep(POLL_EVERY_MS);
      // Unlinked during the wait: the token is dead and is not sent again.
      if (state.token !== token) return;
      try {
        const response = await fetch(address("/api/link/status?t=" + token));
        if (!response.ok) continue;
        const reply = await readJsonReply(response);
        if (state.token === token) state.browser = reply?.browser === true;
      } catch {
        // A failed poll is as good as "not yet".
      }
    }
  }

  // Rejects when the token cannot be stored or the page cannot be opened, with a text free of the token.
  async function connect(src = "app") {
    if (!info) return;
    state.busy = true;
    let token = state.token;
    try {
      if (!token) {
        token = makeLinkToken();
        state.token = token;
        await settingsApi.set(LINK_SETTING, token);
      }
      await sync();
      // The service ended the link during that sync: its page would only revive a dead token.
      if (state.token !== token) return;
      await externalLinks.open(`${info.base}/link?t=${token}&src=${encodeURIComponent(src)}`);
      await pollUntilConnected(token);
    } catch (failure) {
      throw withoutToken(failure, token);
    } finally {
      state.busy = false;
    }
  }

  async function disconnect() {
    if (!info || !state.token) return;
    const token = state.token;
    try {
      await postJson(address("/api/link/unlink"), { t: token });
    } catch {
      // The local link ends all the same.
    }
    // A new link made while the request was under way is not this one.
    if (state.token === token) await clearLink();
  }

  // Ends the service: no more timers or focus syncs, and the state of a page that never linked.
  function stop() {
    stopRunning?.();
    stopRunning = null;
    clearTimeout(requestTimer);
    requestTimer = null;
    info = null;
    provider = null;
    newestSync++;
    Object.assign(state, notLinked());
  }

  return { state, browserLink: Object.freeze({ init, sync, requestSync, connect, disconnect, stop }) };
}

// The one link of the main window.
const link = createBrowserLink();
export const linkState = link.state;
export const browserLink = link.browserLink;
