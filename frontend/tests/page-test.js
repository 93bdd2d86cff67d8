import { cleanup } from "@testing-library/svelte";
import { afterEach, beforeEach, vi } from "vitest";
import { removeFakeBridge } from "./fake-bridge.js";

// Every page test starts at the empty route and leaves no page, fake clock or bridge behind.
export function startEachPageTestClean() {
  beforeEach(() => {
    location.hash = "";
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    removeFakeBridge();
  });
}

// Lets the bridge's answers and what they cause settle.
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

export const texts = (container, css) => [...container.querySelectorAll(css)].map((e) => e.textContent.replace(/\s+/g, " ").trim());
