import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { sameAnswer, usePoll } from "./usePoll";
import { at } from "../../test-support/at";

// A poll target whose calls stay open until the test settles them.
function controlledCalls<T>() {
  const open: Array<{ resolve: (v: T) => void; reject: (e: unknown) => void; at: number }> = [];
  const fn = vi.fn(() => new Promise<T>((resolve, reject) => open.push({ resolve, reject, at: Date.now() })));
  return { fn, open };
}

const flush = () => act(async () => {});
const advance = (ms: number) => act(async () => { await vi.advanceTimersByTimeAsync(ms); });

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("usePoll", () => {
  it("leaves its state alone when an answer equals the last one, so nothing draws again", async () => {
    const { fn, open } = controlledCalls<unknown>();
    const backend = { state: "running" };
    const doc = { status: "idle" };
    let renders = 0;
    const { result } = renderHook(() => {
      renders++;
      return usePoll(fn, 100);
    });
    await act(async () => at(open, 0).resolve({ backend, state: doc }));
    const first = result.current;
    const drawn = renders;
    // The same members in a new object, then the same failure twice.
    await advance(100);
    await act(async () => at(open, 1).resolve({ backend, state: doc }));
    expect(result.current).toBe(first);
    expect(renders).toBe(drawn);
    await advance(100);
    await act(async () => at(open, 2).reject("Сканер недоступен."));
    const failed = renders;
    await advance(100);
    await act(async () => at(open, 3).reject("Сканер недоступен."));
    expect(renders).toBe(failed);
    // After a failure the same value is news again: the error must clear.
    await advance(100);
    await act(async () => at(open, 4).resolve({ backend, state: doc }));
    expect(result.current.error).toBeUndefined();
    await advance(100);
    await act(async () => at(open, 5).resolve({ backend, state: { status: "idle" } }));
    expect(result.current.value).toEqual({ backend, state: { status: "idle" } });
    expect(result.current.value).not.toBe(first.value);
  });

  it.each<[string, unknown, unknown, boolean]>([
    ["same value", 1, 1, true],
    ["same members", { a: 1, b: "x" }, { a: 1, b: "x" }, true],
    ["a member of another identity", { a: {} }, { a: {} }, false],
    ["a member more", { a: 1 }, { a: 1, b: undefined }, false],
    ["lists", [1, 2], [1, 2], true],
    ["list and object", [1], { 0: 1 }, false],
    ["null and object", null, {}, false],
  ])("sameAnswer: %s", (_name, a, b, same) => {
    expect(sameAnswer(a, b)).toBe(same);
  });

  it("waits the period after each call has settled, so calls never overlap", async () => {
    const { fn, open } = controlledCalls<number>();
    const { result } = renderHook(() => usePoll(fn, 1150));
    expect(fn).toHaveBeenCalledTimes(1);

    await advance(5000); // the first call is still open: no second call
    expect(fn).toHaveBeenCalledTimes(1);

    await act(async () => at(open, 0).resolve(1));
    expect(result.current).toEqual({ value: 1, error: undefined });
    await advance(1149);
    expect(fn).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(fn).toHaveBeenCalledTimes(2);
    expect(at(open, 1).at - 5000).toBe(1150);
  });

  it("keeps the last good value with the error, and clears the error on success", async () => {
    const { fn, open } = controlledCalls<string>();
    const { result } = renderHook(() => usePoll(fn, 100));
    await act(async () => at(open, 0).resolve("a"));
    await advance(100);
    await act(async () => at(open, 1).reject("Сканер недоступен."));
    expect(result.current).toEqual({ value: "a", error: "Сканер недоступен." });
    await advance(100); // a failure schedules the next call as well
    await act(async () => at(open, 2).resolve("b"));
    expect(result.current).toEqual({ value: "b", error: undefined });
  });

  it("a raised refresh counter calls at once and drops the outstanding call's outcome", async () => {
    const { fn, open } = controlledCalls<string>();
    const { result, rerender } = renderHook(({ refresh }) => usePoll(fn, 1000, refresh), { initialProps: { refresh: 0 } });
    rerender({ refresh: 1 });
    expect(fn).toHaveBeenCalledTimes(2);

    await act(async () => at(open, 0).resolve("stale"));
    expect(result.current.value).toBeUndefined();
    await advance(5000); // the old cycle schedules nothing either
    expect(fn).toHaveBeenCalledTimes(2);

    await act(async () => at(open, 1).resolve("fresh"));
    expect(result.current.value).toBe("fresh");
    await advance(1000);
    expect(fn).toHaveBeenCalledTimes(3);
  });

  it("a new period restarts the cycle with the new wait", async () => {
    const { fn, open } = controlledCalls<number>();
    const { rerender } = renderHook(({ period }) => usePoll(fn, period), { initialProps: { period: 4500 } });
    await act(async () => at(open, 0).resolve(0));
    rerender({ period: 1800 });
    expect(fn).toHaveBeenCalledTimes(2);
    await act(async () => at(open, 1).resolve(0));
    await advance(1800);
    expect(fn).toHaveBeenCalledTimes(3);
    await advance(4500);
    expect(fn).toHaveBeenCalledTimes(3);
  });

  it("stops with the view: no timer and no state change afterwards", async () => {
    const { fn, open } = controlledCalls<number>();
    const { unmount } = renderHook(() => usePoll(fn, 100));
    await act(async () => at(open, 0).resolve(1));
    unmount();
    await advance(10_000);
    expect(fn).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a function that throws at once counts as a failed call", async () => {
    const fn = vi.fn((): Promise<number> => {
      throw new Error("sync");
    });
    const { result } = renderHook(() => usePoll(fn, 100));
    await flush();
    expect(result.current.error).toBeInstanceOf(Error);
    await advance(100);
    expect(fn).toHaveBeenCalledTimes(2);
  });
});
