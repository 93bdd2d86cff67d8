// @vitest-environment node
import { readFileSync } from "node:fs";
import { expect, test } from "vitest";
import * as events from "../src/lib/events.js";

test("the pages listen for exactly the events the native side sends", () => {
  const header = readFileSync(new URL("../../core/events.h", import.meta.url), "utf8");
  const native = [...header.matchAll(/std::string_view \w+ = "([^"]+)";/g)].map((m) => m[1]);
  expect(native.length).toBeGreaterThan(0);
  expect(Object.values(events).sort()).toEqual([...native].sort());
});
