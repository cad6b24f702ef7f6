import { describe, expect, it } from "vitest";
import { addErrors, isFilteredLine, lineClass, newLinesStart, splitTime, unseenErrors } from "./log";

describe("log lines", () => {
  it.each([
    ["12:00:01 ERROR camera lost", "log-error", true],
    ["Traceback (most recent call last):", "log-error", true],
    ["ValueError exception raised", "log-error", true],
    ["Ошибка чтения кадра", "log-error", true],
    ["WARNING low light", "log-warn", true],
    ["warn: slow frame", "log-warn", true],
    ["12:00:02 INFO ready", null, false],
  ] as const)("%s → %s, kept by the errors filter: %s", (line, cls, filtered) => {
    expect(lineClass(line)).toBe(cls);
    expect(isFilteredLine(line)).toBe(filtered);
  });

  it.each([
    ["12:34:56 started", { time: "12:34:56", rest: "started" }],
    ["12:34:56\tstarted", { time: "12:34:56", rest: "started" }],
    ["12:34:56started", null],
    ["1:34:56 started", null],
    ["[12:34:56] started", null],
  ] as const)("time split of %j", (line, expected) => {
    expect(splitTime(line)).toEqual(expected);
  });
});

describe("error badge", () => {
  it.each([
    ["first read: everything is new", [], ["a", "b"], 0],
    ["nothing written", ["a", "b", "c"], ["a", "b", "c"], 3],
    ["tail moved by one", ["a", "b", "c"], ["b", "c", "d"], 2],
    ["tail grew", ["a", "b"], ["a", "b", "c"], 2],
    ["a new log file", ["a", "b", "c"], ["x", "y"], 0],
    ["more written than a tail holds", ["a", "b"], ["c", "d", "e"], 0],
  ] as const)("%s", (_name, prev, next, start) => {
    expect(newLinesStart(prev, next)).toBe(start);
  });

  it("counts errors written since the first read, not the errors a tail happens to hold", () => {
    // A tail of three lines: the old error scrolls out while a new one comes in.
    let total = addErrors(0, [], ["ERROR one", "ok", "ok"]);
    expect(total).toBe(1);
    total = addErrors(total, ["ERROR one", "ok", "ok"], ["ok", "ok", "ERROR two"]);
    expect(total).toBe(2);
    // The tail keeps the same number of errors, and none is new.
    total = addErrors(total, ["ok", "ok", "ERROR two"], ["ok", "ERROR two", "ok 3"]);
    expect(total).toBe(2);
    // Errors scroll out: the count does not fall.
    total = addErrors(total, ["ok", "ERROR two", "ok 3"], ["ok 3", "ok 4", "ok 5"]);
    expect(total).toBe(2);
  });

  it.each([
    [3, 0, 3],
    [3, 3, null],
    [5, 3, 2],
  ])("total %i, seen %i → badge %s", (total, seen, badge) => {
    expect(unseenErrors(total, seen)).toBe(badge);
  });
});
