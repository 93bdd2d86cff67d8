import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { frontendReady } from "../src/lib/api.js";
import { startRouteHandshake } from "../src/lib/pendingRoute.js";
import { currentRoute, followHash, parseRoute, setRoute } from "../src/lib/router.svelte.js";
import { installFakeBridge, removeFakeBridge } from "./fake-bridge.js";

const plain = (route) => ({ path: route.path, params: { ...route.params } });

describe("parseRoute", () => {
  it.each([
    ["", "/", {}],
    [undefined, "/", {}],
    ["#", "/", {}],
    ["#/", "/", {}],
    ["#find", "/find", {}],
    ["#//find//", "/find", {}],
    ["#/find?q=a+b&x=%2F", "/find", { q: "a b", x: "/" }],
    ["#/find?q=a?b=c", "/find", { q: "a" }],
    ["#?q=x", "/", { q: "x" }],
    ["#/recipe?id=1&id=2", "/recipe", { id: "1" }],
    ["#/x?__proto__=1", "/x", { __proto__: null, ["__proto__"]: "1" }],
  ])("%j gives %s %j", (hash, path, params) => {
    expect(plain(parseRoute(hash))).toEqual({ path, params: { ...params } });
  });
});

describe("setRoute and currentRoute", () => {
  let stop;
  beforeEach(() => {
    location.hash = "";
    stop = followHash();
  });
  afterEach(() => stop());
  const hashChanged = () => new Promise((resolve) => window.addEventListener("hashchange", resolve, { once: true }));

  it.each(["/list", "#/list"])("setRoute(%j) sets #/list and the route follows", async (route) => {
    const changed = hashChanged();
    setRoute(route);
    await changed;
    expect(location.hash).toBe("#/list");
    expect(plain(currentRoute)).toEqual({ path: "/list", params: {} });
  });

  it("leaves an unchanged route alone: same hash, and the params object is not replaced", async () => {
    let changed = hashChanged();
    setRoute("/find?q=soup");
    await changed;
    const params = currentRoute.params;
    setRoute("/find?q=soup");
    // The same route in another spelling changes the hash but not the route.
    changed = hashChanged();
    location.hash = "#/find/?q=soup";
    await changed;
    expect(currentRoute.params).toBe(params);
    expect(plain(currentRoute)).toEqual({ path: "/find", params: { q: "soup" } });
  });
});

describe("startRouteHandshake", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    location.hash = "";
  });
  afterEach(() => {
    vi.useRealTimers();
    removeFakeBridge();
  });

  // A native side that refuses frontend_ready `refusals` times and then answers `route`.
  function native(refusals, route) {
    let calls = 0;
    return installFakeBridge({
      respond: (cmd) => {
        if (cmd !== "frontend_ready") return null;
        if (++calls <= refusals) throw "Command frontend_ready not found";
        return route;
      },
    });
  }
  const readyCalls = (bridge) => bridge.invoke.mock.calls.filter(([cmd]) => cmd === "frontend_ready").length;

  it.each([
    ["a null answer on the first try ends the loop and sets no route", 0, null, 1, ""],
    ["a route after two refusals becomes the hash", 2, "/recipe?id=52772", 3, "#/recipe?id=52772"],
    ["an empty text sets no route", 0, "", 1, ""],
    ["40 refusals end the loop without a route", 99, "/list", 40, ""],
  ])("%s", async (_, refusals, route, calls, hash) => {
    const bridge = native(refusals, route);
    startRouteHandshake();
    await vi.advanceTimersByTimeAsync(150 * 45);
    expect(readyCalls(bridge)).toBe(calls);
    expect(location.hash).toBe(hash);
  });

  it("listens before it asks; each navigate sets a route text and clears it natively", async () => {
    const bridge = native(0, null);
    startRouteHandshake();
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.invoke.mock.invocationCallOrder[0]).toBeGreaterThan(bridge.listen.mock.invocationCallOrder[0]);
    bridge.emit("navigate", { route: "/x" });
    await vi.advanceTimersByTimeAsync(0);
    expect(location.hash).toBe("");
    bridge.emit("navigate", "/list");
    await vi.advanceTimersByTimeAsync(0);
    expect(location.hash).toBe("#/list");
    expect(readyCalls(bridge)).toBe(3);
  });

  it("a refused clearing call on navigate is dropped quietly", async () => {
    installFakeBridge({ respond: () => Promise.reject("Command frontend_ready not found") });
    startRouteHandshake();
    await vi.advanceTimersByTimeAsync(0);
    window.__pavlune.emit("navigate", "/favorites");
    await vi.advanceTimersByTimeAsync(150 * 41);
    expect(location.hash).toBe("#/favorites");
    await expect(frontendReady()).rejects.toBe("Command frontend_ready not found");
  });
});
