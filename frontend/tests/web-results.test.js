import { cleanup, fireEvent, render } from "@testing-library/svelte";
import { afterEach, describe, expect, it, vi } from "vitest";
import WebResults from "../src/lib/WebResults.svelte";
import { removeFakeBridge } from "./fake-bridge.js";
import { deferred, installFakeKitchen } from "./fake-kitchen.js";

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const searchPath = (q) => "/api/websearch?q=" + encodeURIComponent(q);

const REPLY = {
  sponsored: [{ title: "Fresh pasta", snippet: "Delivered", link: "https://shop.example/pasta", source: "Market" }],
  results: [
    { title: "<b>Carbonara</b>", snippet: "Eggs and cheese", link: "https://www.recipes.example/carbonara", thumbnail: "https://img.example/c.png" },
    { title: "Guide", snippet: "Basics", link: "https://guide.example/", source: "Home Cook" },
  ],
  related: ["pasta easy", "pasta for two"],
};

async function show(q, web, props = {}) {
  const bridge = installFakeKitchen({ web });
  const view = render(WebResults, { q, brand: "Pavlune", ...props });
  await settle();
  const texts = (css) => [...view.container.querySelectorAll(css)].map((e) => e.textContent.trim());
  return { ...view, bridge, texts };
}

describe("WebResults", () => {
  it("shows sponsored entries first, then results and related searches, all as text", async () => {
    const onRelated = vi.fn();
    const view = await show("pasta", () => REPLY, { onRelated });
    expect(view.bridge.calls("api_get")).toEqual([{ path: searchPath("pasta"), maxAgeSec: 3600 }]);
    expect(view.texts(".head h2")).toEqual(["pasta"]);
    expect(view.texts(".res .title")).toEqual(["Fresh pasta", "<b>Carbonara</b>", "Guide"]);
    expect(view.container.querySelector(".res .title b")).toBeNull();
    expect(view.texts(".res.sponsored .src")).toEqual(["SponsoredMarket"]);
    // A result without a source is named by its link's host.
    expect(view.texts(".res:not(.sponsored) .src")).toEqual(["recipes.example", "Home Cook"]);
    expect(view.container.querySelectorAll(".res img")).toHaveLength(1);
    expect(view.texts(".foot")).toEqual(["Web results shown inside Pavlune. Sponsored results are always labeled."]);

    await fireEvent.click(view.getByRole("button", { name: "pasta for two" }));
    expect(onRelated).toHaveBeenCalledExactlyOnceWith("pasta for two");
    await fireEvent.click(view.container.querySelectorAll(".res")[1]);
    await fireEvent.click(view.getByRole("button", { name: "Continue on Bing ↗" }));
    expect(view.bridge.calls("shell:open_url").map(({ url }) => url)).toEqual([
      "https://www.recipes.example/carbonara",
      "https://www.bing.com/search?q=pasta&form=ORVENKO",
    ]);
  });

  it("shows no sponsored entries and no related searches when the reply has none", async () => {
    const view = await show("soup", () => ({ results: [{ title: "Soup", link: "https://soup.example/" }] }));
    expect(view.container.querySelector(".res.sponsored")).toBeNull();
    expect(view.queryByText("Related searches")).toBeNull();
    expect(view.texts(".res .title")).toEqual(["Soup"]);
  });

  it("shows the read's error text when the search fails", async () => {
    const view = await show("soup", () => {
      throw "network error: Could not connect to server";
    });
    expect(view.container.querySelector(".failed").textContent.replace(/\s+/g, " ").trim()).toBe(
      "Web results unavailable network error: Could not connect to server",
    );
  });

  it("shows only the newest query's answer, whichever arrives last", async () => {
    const pending = {};
    const view = await show("a", (path) => (pending[path] = deferred()).promise);
    expect(view.container.querySelector(".spin")).not.toBeNull();
    await view.rerender({ q: "b" });
    pending[searchPath("b")].resolve({ results: [{ title: "B", link: "https://b.example/" }] });
    await settle();
    pending[searchPath("a")].resolve({ results: [{ title: "A", link: "https://a.example/" }] });
    await settle();
    expect(view.texts(".res .title")).toEqual(["B"]);
  });
});
