import { render, screen } from "@testing-library/svelte";
import { afterEach, expect, it, vi } from "vitest";
import BrandTitle from "../src/lib/BrandTitle.svelte";
import { installFakeBridge, removeFakeBridge } from "./fake-bridge.js";

afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

it("shows nothing while the native side starts up, then the name, emoji and tagline it reports", async () => {
  vi.useFakeTimers();
  let ready = false;
  installFakeBridge({
    respond: () => {
      if (!ready) throw "starting";
      return { brand: "Pavlune", emoji: "🍳", tagline: "Turn what you have into dinner." };
    },
  });

  const { container } = render(BrandTitle);
  await vi.advanceTimersByTimeAsync(300);
  expect(container.textContent.trim()).toBe("");
  expect(container.querySelector("header").getAttribute("aria-busy")).toBe("true");

  ready = true;
  await vi.advanceTimersByTimeAsync(150);

  expect(screen.getByRole("heading", { level: 1 }).textContent.replace(/\s+/g, " ").trim()).toBe("🍳 Pavlune");
  expect(screen.getByText("Turn what you have into dinner.")).toBeTruthy();
  expect(container.querySelector("header").getAttribute("aria-busy")).toBe("false");
});
