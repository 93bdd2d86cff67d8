import { cleanup, fireEvent, render, screen } from "@testing-library/svelte";
import { afterEach, describe, expect, it, vi } from "vitest";
import ShoppingListPage from "../src/ShoppingListPage.svelte";
import { removeFakeBridge } from "./fake-bridge.js";
import { installFakeStore } from "./fake-store.js";
import { texts } from "./page-test.js";

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const rows = (container, css = ".sitem") => [...container.querySelectorAll(css)].map((row) => row.querySelector(".txt").textContent.trim());

async function show(store) {
  const view = render(ShoppingListPage, { info: {} });
  await settle();
  return { ...view, store, input: screen.getByPlaceholderText("Add an item…") };
}

describe("ShoppingListPage", () => {
  it("shows the empty state, the heading and the hint with its keys", async () => {
    const { container } = await show(installFakeStore());
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("🛒 Shopping list");
    expect(container.querySelector(".sub").textContent.replace(/\s+/g, " ").trim()).toBe(
      "Add from any recipe, or from anywhere with Ctrl+Shift+A. Tick things off as you shop.",
    );
    expect([...container.querySelectorAll(".sub kbd")].map((k) => k.textContent)).toEqual(["Ctrl", "Shift", "A"]);
    expect(container.querySelector(".empty").textContent.replace(/\s+/g, " ").trim()).toBe(
      "List is empty Open a recipe and hit “All to list”.",
    );
    expect(container.querySelector(".empty strong").textContent).toBe("List is empty");
    expect(screen.queryByText(/^Done/)).toBeNull();
  });

  it("sends the text as typed, empties the input once answered, and merges an open duplicate", async () => {
    const { store, input, container } = await show(installFakeStore({ items: [{ id: 1, text: "milk" }] }));

    await fireEvent.input(input, { target: { value: "   " } });
    await fireEvent.submit(input.form);
    expect(store.calls("shopping_add")).toEqual([]);
    expect(input.value).toBe("   ");

    await fireEvent.input(input, { target: { value: "  eggs " } });
    await fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await settle();
    await fireEvent.input(input, { target: { value: "Milk" } });
    await fireEvent.submit(input.form);
    await settle();

    expect(store.calls("shopping_add").map(({ text }) => text)).toEqual(["  eggs ", "Milk"]);
    expect(input.value).toBe("");
    expect(rows(container)).toEqual(["eggs", "milk"]);
  });

  // The user goes on typing while the store is busy: the box is emptied only if it still holds
  // the text that went to the list.
  it.each([
    ["typed on", "flour, sugar", "flour, sugar"],
    ["emptied and typed anew", "sugar", "sugar"],
    ["left as it was", "flour", ""],
  ])("once a pending add is stored, keeps what was %s meanwhile", async (_, typedMeanwhile, left) => {
    const store = installFakeStore({ holdAdds: true });
    const { input, container } = await show(store);
    await fireEvent.input(input, { target: { value: "flour" } });
    await fireEvent.submit(input.form);
    await settle();
    await fireEvent.input(input, { target: { value: typedMeanwhile } });
    store.releaseAdds();
    await settle();
    expect(rows(container)).toEqual(["flour"]);
    expect(input.value).toBe(left);
    expect(container.querySelector(".slist .err")).toBeNull();
  });

  it("ticks, unticks, removes and clears through the store, and shows the done group", async () => {
    const { store, container } = await show(
      installFakeStore({
        items: [
          { id: 1, text: "basil", recipeName: "Pesto", recipeId: "52772" },
          { id: 2, text: "flour" },
          { id: 3, text: "sugar" },
        ],
      }),
    );
    expect(container.querySelector(".sitem .from").textContent).toBe("for Pesto");

    const box = (text) => [...container.querySelectorAll(".sitem")].find((row) => row.textContent.includes(text)).querySelector("input");
    await fireEvent.click(box("basil"));
    await fireEvent.click(box("sugar"));
    await settle();
    expect(rows(container, ".sitem:not(.done)")).toEqual(["flour"]);
    expect(rows(container, ".sitem.done")).toEqual(["sugar", "basil"]);
    expect(container.querySelector(".sitem.done .from")).toBeNull();
    expect(container.querySelectorAll(".sitem.done button")).toHaveLength(0);
    expect(screen.getByText("Done (2)")).toBeTruthy();

    await fireEvent.click(box("sugar"));
    await settle();
    expect(rows(container, ".sitem:not(.done)")).toEqual(["sugar", "flour"]);

    await fireEvent.click(box("flour").closest(".sitem").querySelector("button"));
    await settle();
    expect(store.calls("shopping_remove")).toEqual([{ id: 2 }]);

    await fireEvent.click(screen.getByRole("button", { name: "Clear done" }));
    await settle();
    expect(rows(container)).toEqual(["sugar"]);
    expect(screen.queryByText(/^Done/)).toBeNull();
  });

  it("with only ticked items shows the empty state above the done group", async () => {
    const { container } = await show(
      installFakeStore({ items: [{ id: 1, text: "a", checked: true }, { id: 2, text: "b", checked: true }] }),
    );
    expect(container.querySelector(".empty strong").textContent).toBe("List is empty");
    expect(screen.getByText("Done (2)")).toBeTruthy();
    expect(rows(container, ".sitem.done")).toEqual(["b", "a"]);
  });

  it("shows stored texts as text, and a refused toggle leaves the box and the list as they were", async () => {
    const hostile = "<img src=x onerror=alert(1)>";
    const { container } = await show(installFakeStore({ items: [{ id: 1, text: hostile }], refuse: ["shopping_toggle"] }));
    expect(container.querySelector("img")).toBeNull();
    expect(rows(container)).toEqual([hostile]);

    const box = container.querySelector(".sitem input");
    await fireEvent.click(box);
    await settle();
    expect(box.checked).toBe(false);
    expect(rows(container, ".sitem:not(.done)")).toEqual([hostile]);
  });

  it.each([
    ["answers that nothing was stored", { commands: { shopping_add: () => 0 } }, []],
    ["refuses the add", { refuse: ["shopping_add"] }, [{ level: "error", msg: "unhandled: Command shopping_add not found" }]],
  ])("keeps the input and says it was not added when the store %s", async (_, options, logged) => {
    const store = installFakeStore(options);
    const { input, container } = await show(store);
    expect(container.querySelector(".slist .err")).toBeNull();
    await fireEvent.input(input, { target: { value: " eggs " } });
    await fireEvent.submit(input.form);
    await settle();
    expect(input.value).toBe(" eggs ");
    expect(texts(container, ".slist .err")).toEqual(["Not added: the list could not be saved"]);
    expect(store.calls("js_log")).toEqual(logged);
  });

  it("the next add that is stored empties the input and takes the error away", async () => {
    let full = true;
    const { input, container } = await show(installFakeStore({ commands: { shopping_add: () => (full ? 0 : 7) } }));
    await fireEvent.input(input, { target: { value: "eggs" } });
    await fireEvent.submit(input.form);
    await settle();
    expect(texts(container, ".slist .err")).toHaveLength(1);

    full = false;
    await fireEvent.submit(input.form);
    await settle();
    expect(input.value).toBe("");
    expect(container.querySelector(".slist .err")).toBeNull();
  });

  it("stops listening once it is gone", async () => {
    const store = installFakeStore();
    const { unmount } = await show(store);
    unmount();
    store.emit("shopping-changed", null);
    await settle();
    expect(store.calls("shopping_list")).toHaveLength(1);
    expect(store.unlisten).toHaveBeenCalledTimes(1);
  });
});
