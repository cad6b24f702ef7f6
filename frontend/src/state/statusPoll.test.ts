import { describe, expect, it } from "vitest";
import type { BackendStatus } from "../lib";
import { scannerIssue, shownState, type StatusPoll } from "./statusPoll";

const running: BackendStatus = { state: "running", managed: true, issue: null, installed: true, needs_setup: false };
const stopped: BackendStatus = { ...running, state: "stopped", managed: false };

describe("shown state", () => {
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

describe("issue", () => {
  it.each<[string, StatusPoll | undefined, unknown, string | null]>([
    ["the status's issue first", { backend: { ...stopped, issue: "Сканер завершил работу." }, issue: "x" }, "y", "Сканер завершил работу."],
    ["then the failed state read", { backend: running, issue: "Сканер недоступен." }, "y", "Сканер недоступен."],
    ["then the poll's own failure", { backend: running }, "Команда пока недоступна.", "Команда пока недоступна."],
    ["a failure that is not a text", undefined, new Error("boom"), "Не удалось выполнить действие."],
    ["nothing", { backend: running }, undefined, null],
  ])("%s", (_name, poll, error, issue) => {
    expect(scannerIssue(poll, error)).toBe(issue);
  });
});
