import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The bridge stands in here: what matters is the order in which subscription, answer and
// the view's going away happen.
const bridge = vi.hoisted(() => ({
  pending: [] as Array<{ event: string; handler: (e: unknown) => void; resolve: (fn: () => void) => void; reject: (e: unknown) => void }>,
  unlistened: [] as string[],
}));
vi.mock("../native", () => ({
  listen: (event: string, handler: (e: unknown) => void) =>
    new Promise((resolve, reject) => bridge.pending.push({ event, handler, resolve, reject })),
}));

import { subscribeEvent } from "./events";
import { at } from "../../test-support/at";

beforeEach(() => {
  bridge.pending.length = 0;
  bridge.unlistened.length = 0;
});
afterEach(() => vi.clearAllMocks());

const answer = async (i: number) => {
  const p = at(bridge.pending, i);
  p.resolve(() => bridge.unlistened.push(p.event));
  await Promise.resolve();
  await Promise.resolve();
};

describe("subscribeEvent", () => {
  it("ends a subscription that resolves after the view went away, and never calls its handler", async () => {
    const handler = vi.fn();
    const stop = subscribeEvent("studio-action-error", handler);
    stop();
    at(bridge.pending, 0).handler({ payload: "late" });
    await answer(0);
    expect(bridge.unlistened).toEqual(["studio-action-error"]);
    expect(handler).not.toHaveBeenCalled();
  });

  it("ends a live subscription once, however often it is stopped", async () => {
    const handler = vi.fn();
    const stop = subscribeEvent("studio-action-triggered", handler);
    await answer(0);
    at(bridge.pending, 0).handler({ payload: "/preview/scan-now" });
    expect(handler).toHaveBeenCalledWith({ payload: "/preview/scan-now" });
    stop();
    stop();
    expect(bridge.unlistened).toEqual(["studio-action-triggered"]);
  });

  it("ignores a failed subscription", async () => {
    const stop = subscribeEvent("update-download-progress", vi.fn());
    at(bridge.pending, 0).reject("Command plugin:event|listen not allowed by ACL");
    await Promise.resolve();
    expect(() => stop()).not.toThrow();
  });
});
