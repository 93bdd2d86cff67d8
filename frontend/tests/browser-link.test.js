import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createBrowserLink, makeLinkToken } from "../src/lib/browserLink.svelte.js";
import { removeFakeBridge } from "./fake-bridge.js";
import { installFakeNative } from "./fake-native.js";
import { heldReply, installFakeOrigin, jsonReply } from "./fake-origin.js";

const BASE = "https://pavlune.orvenko.example";
const INFO = { brand: "Pavlune", base: BASE, version: "0.2.1" };
const TOKEN = "0123456789abcdef0123456789abcdef";
const ITEMS = [{ title: "Pesto Genovese", path: "/recipe?id=52772", sub: "Favorite · Italian", image: null, kind: "favorite" }];
const RECENT = [{ path: "/recipe?id=1", title: "Soup", image: "https://x.example/1.png", at: 1000 }];

// The link service as the web origin runs it: every sync reports `browser` and the items it got;
// status polls answer `polls` in turn (the last one from then on). Other answers come from `also`.
function linkService({ browser = false, polls = [{ browser: false }], also = () => undefined } = {}) {
  let poll = 0;
  return (request) => {
    const special = also(request);
    if (special !== undefined) return special;
    if (request.path === "/api/link/sync") return jsonReply({ browser, items: request.body.items.length, recent: [] });
    if (request.path === "/api/link/status") return jsonReply(polls[Math.min(poll++, polls.length - 1)]);
    if (request.path === "/api/link/unlink") return jsonReply({});
    throw new Error("unexpected " + request.path);
  };
}

let native;
let origin;
let link;
let state;
let warn;

// `settle` lets every reply and follow-up that is due run.
const settle = () => vi.advanceTimersByTimeAsync(0);

async function start({ settings = {}, service = linkService(), refuse, commands, provider = async () => ITEMS } = {}) {
  native = installFakeNative({ settings, refuse, commands });
  origin = installFakeOrigin(service);
  ({ state, browserLink: link } = createBrowserLink());
  await link.init(INFO, provider);
}

beforeEach(() => {
  vi.useFakeTimers();
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  link?.stop();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  removeFakeBridge();
});

describe("the link token", () => {
  it("is the 16 bytes of the cryptographic source as 32 lower-case hex digits", () => {
    vi.spyOn(crypto, "getRandomValues").mockImplementationOnce((bytes) => bytes.map((_, i) => i * 17));
    expect(makeLinkToken()).toBe("00112233445566778899aabbccddeeff");
    const fresh = [makeLinkToken(), makeLinkToken()];
    expect(fresh[0]).toMatch(/^[0-9a-f]{32}$/);
    expect(fresh[0]).not.toBe(fresh[1]);
  });
});

describe("connect", () => {
  it("stores a new token, uploads the items, opens the connect page and polls until the browser is there", async () => {
    await start({ service: linkService({ polls: [{ browser: false }, { browser: false }, { browser: true }] }) });
    expect(origin.requests).toEqual([]);

    const connecting = link.connect("a b&c");
    expect(state.busy).toBe(true);
    await settle();
    const token = native.settings.browser_link;
    expect(token).toMatch(/^[0-9a-f]{32}$/);
    expect(state.token).toBe(token);

    const [upload] = origin.to("/api/link/sync");
    expect(upload.method).toBe("POST");
    expect(upload.url).toBe(BASE + "/api/link/sync");
    expect(upload.headers).toEqual({ "content-type": "application/json" });
    expect(upload.rawBody).toBe(JSON.stringify({ t: token, items: ITEMS, version: "0.2.1" }));
    expect(native.opened).toEqual([`${BASE}/link?t=${token}&src=a%20b%26c`]);

    await vi.advanceTimersByTimeAsync(2999);
    expect(origin.to("/api/link/status")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(origin.to("/api/link/status").map((r) => r.url)).toEqual([`${BASE}/api/link/status?t=${token}`]);
    await vi.advanceTimersByTimeAsync(6000);
    await connecting;
    expect({ browser: state.browser, busy: state.busy, polls: origin.to("/api/link/status").length }).toEqual({
      browser: true,
      busy: false,
      polls: 3,
    });
    await vi.advanceTimersByTimeAsync(30000);
    expect(origin.to("/api/link/status")).toHaveLength(3);
  });

  it("gives up after the 40th poll, 3 s apart, ignoring polls that fail, and stays waiting", async () => {
    let poll = 0;
    const failures = [() => jsonReply({}, 500), () => Promise.reject(new TypeError("Load failed")), () => new Response("<html>")];
    await start({
      service: linkService({ also: (r) => (r.path === "/api/link/status" ? (failures[poll++] ?? (() => jsonReply({ browser: false })))() : undefined) }),
    });
    link.connect();
    await vi.advanceTimersByTimeAsync(3000 * 40 - 1);
    expect({ polls: origin.to("/api/link/status").length, busy: state.busy }).toEqual({ polls: 39, busy: true });
    await vi.advanceTimersByTimeAsync(1);
    expect({ polls: origin.to("/api/link/status").length, busy: state.busy }).toEqual({ polls: 40, busy: false });
    await vi.advanceTimersByTimeAsync(60000);
    expect(origin.to("/api/link/status")).toHaveLength(40);
    expect({ linked: state.token !== "", browser: state.browser, source: native.opened[0].split("&src=")[1] }).toEqual({
      linked: true,
      browser: false,
      source: "app",
    });
  });

  it("again with a link keeps the token and opens a new page", async () => {
    await start({ settings: { browser_link: TOKEN } });
    link.connect("settings");
    await settle();
    expect(native.calls("settings_set")).toEqual([]);
    expect(native.opened).toEqual([`${BASE}/link?t=${TOKEN}&src=settings`]);
  });

  it("ends when the token cannot be stored or the page not opened, with busy off and the token in no failure text", async () => {
    const cases = [
      { refuse: { settings_set: "database is locked" }, failure: "database is locked", opened: 0 },
      {
        commands: { "shell:open_url": ({ url }) => Promise.reject(`URL not allowed by the opener: ${url}`) },
        failure: /^URL not allowed by the opener: .*\/link\?t=…&src=app$/,
        opened: 0,
      },
    ];
    for (const { refuse, commands, failure, opened } of cases) {
      await start({ refuse, commands });
      let outcome;
      link.connect().catch((error) => (outcome = error));
      await vi.advanceTimersByTimeAsync(10000);
      expect(outcome).toMatch(failure);
      expect(outcome).not.toContain(state.token);
      expect({ busy: state.busy, opened: native.opened.length, polls: origin.to("/api/link/status").length }).toEqual({
        busy: false,
        opened,
        polls: 0,
      });
      link.stop();
    }
  });

  it("stops before opening the page when its sync finds the link gone", async () => {
    await start({ settings: { browser_link: TOKEN }, service: linkService({ also: (r) => (r.path === "/api/link/sync" ? jsonReply({}, 410) : undefined) }) });
    await link.connect();
    expect({ token: state.token, opened: native.opened, busy: state.busy }).toEqual({ token: "", opened: [], busy: false });
  });
});

describe("disconnect", () => {
  it("during the wait sends the unlink, empties the token and the setting, and ends the polls", async () => {
    await start();
    link.connect();
    await vi.advanceTimersByTimeAsync(3000);
    const token = state.token;
    await link.disconnect();
    expect(origin.to("/api/link/unlink").map((r) => r.rawBody)).toEqual([JSON.stringify({ t: token })]);
    expect({ token: state.token, stored: native.settings.browser_link }).toEqual({ token: "", stored: "" });
    await vi.advanceTimersByTimeAsync(60000);
    expect({ polls: origin.to("/api/link/status").length, busy: state.busy }).toEqual({ polls: 1, busy: false });
  });

  it("clears the local link when the unlink request fails", async () => {
    await start({
      settings: { browser_link: TOKEN },
      service: linkService({ browser: true, also: (r) => (r.path === "/api/link/unlink" ? Promise.reject(new TypeError("Load failed")) : undefined) }),
    });
    expect(state.browser).toBe(true);
    await link.disconnect();
    expect({ token: state.token, browser: state.browser, items: state.items, stored: native.settings.browser_link }).toEqual({
      token: "",
      browser: false,
      items: 0,
      stored: "",
    });
  });
});

describe("sync", () => {
  it("takes the browser, the item count and the recent openings; a reply without them empties the list", async () => {
    const replies = [{ browser: true, items: 3, recent: RECENT }, { browser: false, items: 3 }];
    await start({ settings: { browser_link: TOKEN }, service: () => jsonReply(replies.shift()) });
    expect({ browser: state.browser, items: state.items, recent: state.recent }).toEqual({ browser: true, items: 3, recent: RECENT });
    await link.sync();
    expect({ browser: state.browser, recent: state.recent }).toEqual({ browser: false, recent: [] });
  });

  it.each([
    ["a network failure", () => Promise.reject(new TypeError("Load failed")), "Load failed"],
    ["another status", () => jsonReply({ error: "down" }, 503), "HTTP 503"],
    ["a reply that is not JSON", () => new Response("<html>"), "JSON"],
    ["a reply that is not an object", () => jsonReply([true]), "not an object"],
    ["a reply too large to read", () => new Response("[" + " ".repeat(300 * 1024) + "]"), "too large"],
    ["a failing items provider", "provider", "no favourites"],
  ])("after %s says offline and keeps the rest, until the next sync succeeds", async (_, failure, warned) => {
    let failing = false;
    const answer = (request) => (failing && failure !== "provider" ? failure(request) : jsonReply({ browser: true, items: 2, recent: RECENT }));
    const provider = () => (failing && failure === "provider" ? Promise.reject(new Error("no favourites")) : Promise.resolve(ITEMS));
    await start({ settings: { browser_link: TOKEN }, service: answer, provider });

    failing = true;
    await link.sync();
    expect({ error: state.error, browser: state.browser, items: state.items, recent: state.recent, token: state.token }).toEqual({
      error: "Offline — will retry",
      browser: true,
      items: 2,
      recent: RECENT,
      token: TOKEN,
    });
    expect(warn).toHaveBeenCalledWith("link sync", expect.stringContaining(warned));
    expect(warn.mock.calls.flat().join(" ")).not.toContain(TOKEN);

    failing = false;
    await link.sync();
    expect(state.error).toBe("");
  });

  it("a 410 clears the link and the setting and leaves the error as it was", async () => {
    const replies = [() => Promise.reject(new TypeError("Load failed")), () => jsonReply({ error: "gone" }, 410)];
    await start({ settings: { browser_link: TOKEN }, service: () => replies.shift()() });
    expect(state.error).toBe("Offline — will retry");
    await link.sync();
    expect({ token: state.token, browser: state.browser, recent: state.recent, error: state.error, stored: native.settings.browser_link }).toEqual({
      token: "",
      browser: false,
      recent: [],
      error: "Offline — will retry",
      stored: "",
    });
  });

  it("keeps only openings with a route, a title and a time", async () => {
    const recent = [null, "x", { title: "No path", at: 1 }, { path: "/recipe?id=2", title: "Stew", at: 2 }, { path: "/a", title: "No time" }];
    await start({ settings: { browser_link: TOKEN }, service: () => jsonReply({ browser: true, items: "many", recent }) });
    expect({ items: state.items, recent: state.recent }).toEqual({ items: 0, recent: [{ path: "/recipe?id=2", title: "Stew", image: null, at: 2 }] });
  });
});

describe("when syncs run", () => {
  it("with a stored token: once before init resolves, then every 300 s and on each focus of the window", async () => {
    await start({ settings: { browser_link: TOKEN } });
    expect(origin.to("/api/link/sync").map((r) => r.body.t)).toEqual([TOKEN]);
    await vi.advanceTimersByTimeAsync(299_999);
    expect(origin.to("/api/link/sync")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(origin.to("/api/link/sync")).toHaveLength(2);
    window.dispatchEvent(new Event("focus"));
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(origin.to("/api/link/sync")).toHaveLength(4);
  });

  it("a burst of requests within 800 ms gives one sync 800 ms after the last", async () => {
    await start({ settings: { browser_link: TOKEN } });
    for (let i = 0; i < 3; i++) {
      link.requestSync();
      await vi.advanceTimersByTimeAsync(500);
    }
    expect(origin.to("/api/link/sync")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(299);
    expect(origin.to("/api/link/sync")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(origin.to("/api/link/sync")).toHaveLength(2);
  });

  it("without a token nothing is sent: not at start, by the timer, on focus or on request", async () => {
    await start();
    link.requestSync();
    window.dispatchEvent(new Event("focus"));
    await link.sync();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(origin.requests).toEqual([]);
  });

  it("when the settings cannot be read, init fails and the link stays idle", async () => {
    native = installFakeNative({ refuse: { settings_all: "database is locked" } });
    origin = installFakeOrigin(linkService());
    ({ state, browserLink: link } = createBrowserLink());
    await expect(link.init(INFO, async () => ITEMS)).rejects.toBe("database is locked");
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(600_000);
    expect({ requests: origin.requests, token: state.token }).toEqual({ requests: [], token: "" });
  });
});

describe("late replies", () => {
  it("a sync answered after an unlink does not bring the link back", async () => {
    const held = heldReply();
    await start({
      settings: { browser_link: TOKEN },
      service: linkService({ browser: true, also: (r) => (r.path === "/api/link/sync" && origin.requests.length > 1 ? held.promise : undefined) }),
    });
    link.sync();
    await settle();
    await link.disconnect();
    held.send(jsonReply({ browser: true, items: 4, recent: RECENT }));
    await settle();
    expect({ token: state.token, browser: state.browser, items: state.items, recent: state.recent }).toEqual({
      token: "",
      browser: false,
      items: 0,
      recent: [],
    });
  });

  it("of overlapping syncs only the newest one's reply counts", async () => {
    const replies = [heldReply(), heldReply()];
    let sent = 0;
    await start({ service: () => replies[sent++].promise });
    link.connect();
    await settle();
    link.sync();
    await settle();
    replies[1].send(jsonReply({ browser: false, items: 2 }));
    await settle();
    replies[0].send(jsonReply({ browser: true, items: 1, recent: RECENT }));
    await settle();
    expect({ browser: state.browser, items: state.items, recent: state.recent }).toEqual({ browser: false, items: 2, recent: [] });
  });

  it("a 410 for a link already replaced by a new one leaves the new link alone", async () => {
    const held = heldReply();
    await start({
      settings: { browser_link: TOKEN },
      service: linkService({ also: (r) => (r.path === "/api/link/sync" && r.body.t === TOKEN && origin.requests.length > 1 ? held.promise : undefined) }),
    });
    link.sync();
    await settle();
    await link.disconnect();
    link.connect();
    await settle();
    const fresh = state.token;
    held.send(jsonReply({}, 410));
    await settle();
    expect({ fresh: fresh !== "" && fresh !== TOKEN, token: state.token, stored: native.settings.browser_link }).toEqual({
      fresh: true,
      token: fresh,
      stored: fresh,
    });
  });
});
