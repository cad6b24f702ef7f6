import { describe, expect, it } from "vitest";
import type { BackendStatus, PadBinding } from "../lib";
import {
  addErrors,
  busyLabel,
  isFilteredLine,
  itemInHand,
  lineClass,
  newLinesStart,
  padsAfterCleanup,
  runningHqJob,
  scannerIssue,
  shownState,
  shownToast,
  splitTime,
  stateItemIds,
  unseenErrors,
  type StatusPoll,
} from "./shell";

const running: BackendStatus = { state: "running", managed: true, issue: null, installed: true, needs_setup: false };
const stopped: BackendStatus = { ...running, state: "stopped", managed: false };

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

describe("pad clean-up", () => {
  const pads: PadBinding[] = [
    { item_id: "1", key: "Ctrl+1" },
    { item_id: "2", key: "Ctrl+2" },
    { item_id: "123456789012345678", key: "Ctrl+3" },
  ];
  it.each([
    ["a document without an item list drops nothing", stateItemIds({}), null],
    ["all items present", stateItemIds({ items: [{ id: 1 }, { id: 2 }, { id: "123456789012345678" }] }), null],
    ["a deleted item loses its pad", stateItemIds({ items: [{ id: 1 }, { id: "123456789012345678" }] }), ["1", "123456789012345678"]],
    ["a big id compares by its digits", stateItemIds({ items: [{ id: 1 }, { id: 2 }, { id: "123456789012345679" }] }), ["1", "2"]],
    // The item went before this window ever showed it (removed by the scanner, or while the
    // Studio was closed): its pad goes all the same.
    ["an item never seen here loses its pad", stateItemIds({ items: [{ id: 1 }] }), ["1"]],
    ["an empty library keeps no pad", stateItemIds({ items: [] }), []],
  ] as const)("%s", (_name, current, keep) => {
    const result = padsAfterCleanup(pads, current);
    expect(result === null ? null : result.map((p) => p.item_id)).toEqual(keep);
  });
  it("keeps nothing to do without pads", () => {
    expect(padsAfterCleanup([], stateItemIds({ items: [] }))).toBeNull();
  });
});

describe("state document", () => {
  const state = {
    visible: "123456789012345679",
    items: [
      { id: "123456789012345678", name: "left" },
      { id: "123456789012345679", name: "right" },
    ],
    hq_jobs: [
      { item_id: 1, status: "error", name: "broken" },
      { item_id: 2, status: "generating", name: "mug" },
    ],
    status: "judging",
  };
  it("finds the item in hand by its exact id and the running HQ job", () => {
    expect(itemInHand(state)?.name).toBe("right");
    expect(itemInHand({ ...state, visible: null })).toBeNull();
    expect(runningHqJob(state)?.name).toBe("mug");
    expect(busyLabel(state)).toBe("распознавание…");
    expect(busyLabel({ status: "idle" })).toBeNull();
    expect(busyLabel({ status: "toString" })).toBeNull();
  });

  const doc = { items: [] };
  it.each<[string, StatusPoll | undefined, Record<string, unknown> | undefined, Record<string, unknown> | undefined]>([
    ["no answer yet", undefined, doc, undefined],
    ["a fresh state", { backend: running, state: { fresh: 1 } }, doc, { fresh: 1 }],
    ["one failed read while running keeps the last", { backend: running, issue: "Сканер недоступен." }, doc, doc],
    ["stopped: the state is gone", { backend: stopped }, doc, undefined],
  ])("%s", (_name, poll, last, expected) => {
    expect(shownState(poll, last)).toEqual(expected);
  });
});

describe("issue and toast", () => {
  it.each<[string, StatusPoll | undefined, unknown, string | null]>([
    ["the status's issue first", { backend: { ...stopped, issue: "Сканер завершил работу." }, issue: "x" }, "y", "Сканер завершил работу."],
    ["then the failed state read", { backend: running, issue: "Сканер недоступен." }, "y", "Сканер недоступен."],
    ["then the poll's own failure", { backend: running }, "Команда пока недоступна.", "Команда пока недоступна."],
    ["a failure that is not a text", undefined, new Error("boom"), "Не удалось выполнить действие."],
    ["nothing", { backend: running }, undefined, null],
  ])("%s", (_name, poll, error, issue) => {
    expect(scannerIssue(poll, error)).toBe(issue);
  });

  it.each([
    ["a task's toast wins", { text: "ok", error: false }, "issue", null, { text: "ok", error: false }],
    ["the issue shows as an error", null, "issue", null, { text: "issue", error: true }],
    ["a dismissed issue stays hidden", null, "issue", "issue", null],
    ["another issue shows", null, "other", "issue", { text: "other", error: true }],
    ["nothing to show", null, null, null, null],
  ] as const)("%s", (_name, toast, issue, dismissed, shown) => {
    expect(shownToast(toast, issue, dismissed)).toEqual(shown);
  });
});
