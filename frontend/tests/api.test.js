import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { productApi } from "../src/lib/api.js";
import { installFakeBridge, removeFakeBridge } from "./fake-bridge.js";

const INFO = { brand: "Pavlune", emoji: "🍳", tagline: "Turn what you have into dinner." };

// A native side that refuses product_info `refusals` times (numbering its errors) before answering.
function nativeStartingUp(refusals) {
  let calls = 0;
  return installFakeBridge({
    respond: (cmd) => {
      if (cmd !== "product_info") throw `unexpected ${cmd}`;
      calls++;
      if (calls <= refusals) throw `not ready ${calls}`;
      return INFO;
    },
  });
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

describe("productApi.info", () => {
  it("asks again every 150 ms while the native side is starting up", async () => {
    const bridge = nativeStartingUp(3);
    const info = productApi.info();

    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(149);
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.invoke).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(300);

    await expect(info).resolves.toEqual(INFO);
    expect(bridge.invoke).toHaveBeenCalledTimes(4);
    expect(bridge.invoke).toHaveBeenCalledWith("product_info", {});
  });

  it.each([
    [39, "succeeds on the 40th try", { value: INFO }],
    [40, "gives up after 40 tries with the last error", { error: "not ready 40" }],
  ])("with %i refusals %s", async (refusals, _, outcome) => {
    const bridge = nativeStartingUp(refusals);
    const info = productApi.info();
    const settled = info.then(
      (value) => ({ value }),
      (error) => ({ error }),
    );

    await vi.advanceTimersByTimeAsync(150 * 45);

    expect(await settled).toEqual(outcome);
    expect(bridge.invoke).toHaveBeenCalledTimes(40);
  });
});
