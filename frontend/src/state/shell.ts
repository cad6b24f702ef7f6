// Decisions of the main window that need no DOM: what the footer and the toast show, which
// log lines count as errors, which pad hotkeys to drop. The view wires them to its state.
import {
  apiGetState,
  backendStatus,
  errorText,
  itemIdText,
  record,
  sameItemId,
  type BackendStatus,
  type ItemId,
  type PadBinding,
  type StateDocument,
} from "../lib";

export type MainTab = "library" | "camera" | "settings";
export type SettingsTab = "general" | "gestures" | "donations" | "hotkeys" | "diag";

export const mainTabs: ReadonlyArray<readonly [MainTab, string]> = [
  ["library", "библиотека"],
  ["camera", "зона скана"],
  ["settings", "настройки"],
];

export const scannerStatusLabels: Readonly<Record<string, string>> = {
  capturing: "захват кадра…",
  judging: "распознавание…",
  generating: "генерация 3D…",
  adding_views: "сбор ракурсов…",
  draft_ready: "уточнение…",
};

export const STATUS_PERIOD_MS = 1150;
export const LOG_PERIOD_OPEN_MS = 1800;
export const LOG_PERIOD_CLOSED_MS = 4500;
export const TOAST_MS = 3200;

// ---------------------------------------------------------------- status poll

/** One answer of the status poll. */
export interface StatusPoll {
  backend: BackendStatus;
  state?: StateDocument;
  /** The failure of the state read while the scanner runs. */
  issue?: string;
}

/** backend_status, and the scanner's state while it runs; a failed status read is the poll's error. */
export async function fetchStatus(): Promise<StatusPoll> {
  const backend = await backendStatus();
  if (backend.state !== "running") return { backend };
  try {
    return { backend, state: await apiGetState() };
  } catch (error) {
    return { backend, issue: errorText(error) };
  }
}

/**
 * The state the views get. A state read that failed while the scanner still reports running
 * keeps the last good state instead of blanking every view for one hiccup; once the scanner
 * stops (or the status itself cannot be read) the state is gone.
 */
export function shownState(poll: StatusPoll | undefined, last: StateDocument | undefined): StateDocument | undefined {
  if (!poll) return undefined;
  if (poll.state) return poll.state;
  if (poll.backend.state === "running" && poll.issue !== undefined) return last;
  return undefined;
}

/** The status's issue, else the failed state read, else the status poll's own failure. */
export function scannerIssue(poll: StatusPoll | undefined, pollError: unknown): string | null {
  if (poll?.backend.issue) return poll.backend.issue;
  if (poll?.issue) return poll.issue;
  if (pollError !== undefined) return errorText(pollError);
  return null;
}

// ---------------------------------------------------------------- toast

export interface Toast {
  text: string;
  error: boolean;
}

/** The toast drawn: the task's toast, else the scanner issue unless the user closed that very text. */
export function shownToast(toast: Toast | null, issue: string | null, dismissed: string | null): Toast | null {
  if (toast) return toast;
  if (issue && issue !== dismissed) return { text: issue, error: true };
  return null;
}

// ---------------------------------------------------------------- state document

function items(state: StateDocument | undefined): unknown[] | null {
  const list = state?.items;
  return Array.isArray(list) ? list : null;
}

/** The item whose id is the state's `visible`. */
export function itemInHand(state: StateDocument | undefined): Record<string, unknown> | null {
  if (!state || state.visible === undefined || state.visible === null) return null;
  for (const entry of items(state) ?? []) {
    const item = record(entry);
    if (item && sameItemId(item.id, state.visible)) return item;
  }
  return null;
}

/** The first HQ job that is searching or generating. */
export function runningHqJob(state: StateDocument | undefined): Record<string, unknown> | null {
  const jobs = state?.hq_jobs;
  if (!Array.isArray(jobs)) return null;
  for (const entry of jobs) {
    const job = record(entry);
    if (job && (job.status === "searching" || job.status === "generating")) return job;
  }
  return null;
}

export function busyLabel(state: StateDocument | undefined): string | null {
  const status = state?.status;
  return typeof status === "string" && Object.hasOwn(scannerStatusLabels, status) ? (scannerStatusLabels[status] ?? null) : null;
}

export function hasHqOffer(state: StateDocument | undefined): boolean {
  const offer = state?.hq_offer;
  return offer !== undefined && offer !== null && offer !== false;
}

/** Text of a value from a document, for places that show a name. */
export function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "bigint") return String(value);
  return "";
}

// ---------------------------------------------------------------- pad clean-up

/** The ids of the state's items as decimal texts; null when the document has no usable list. */
export function stateItemIds(state: StateDocument | undefined): Set<ItemId> | null {
  const list = items(state);
  if (!list) return null;
  const ids = new Set<ItemId>();
  for (const entry of list) {
    const id = itemIdText(record(entry)?.id);
    if (id !== null) ids.add(id);
  }
  return ids;
}

/**
 * The pads to keep, or null when nothing is to be dropped: a pad whose item is not among the
 * state's items goes, however the item went (deleted here, by the scanner, or before the
 * Studio started). A document without an item list says nothing about the items and drops
 * nothing.
 */
export function padsAfterCleanup(pads: readonly PadBinding[], current: ReadonlySet<ItemId> | null): PadBinding[] | null {
  if (!current || pads.length === 0) return null;
  const keep = pads.filter((pad) => {
    const id = itemIdText(pad.item_id);
    return id !== null && current.has(id);
  });
  return keep.length === pads.length ? null : keep;
}

// ---------------------------------------------------------------- log

const ERROR_LINE = /error|traceback|exception|ошибк/i;
const FILTERED_LINE = /error|warn|exception|traceback|ошибк/i;
const WARN_LINE = /warn/i;
const TIMED_LINE = /^(\d{2}:\d{2}:\d{2})(\s+)([\s\S]*)$/;

export const isErrorLine = (line: string) => ERROR_LINE.test(line);
/** What the drawer's errors filter keeps: errors and warnings. */
export const isFilteredLine = (line: string) => FILTERED_LINE.test(line);

export function lineClass(line: string): "log-error" | "log-warn" | null {
  if (ERROR_LINE.test(line)) return "log-error";
  if (WARN_LINE.test(line)) return "log-warn";
  return null;
}

/** A line that starts with hh:mm:ss and white space, split into its time and the rest. */
export function splitTime(line: string): { time: string; rest: string } | null {
  const [, time, , rest] = TIMED_LINE.exec(line) ?? [];
  return time !== undefined && rest !== undefined ? { time, rest } : null;
}

export function logLines(doc: unknown): string[] {
  const lines = record(doc)?.lines;
  return Array.isArray(lines) ? lines.filter((l): l is string => typeof l === "string") : [];
}

/**
 * Where the lines that `next` adds to `prev` begin. The log arrives as its last lines, so
 * the newer tail is the older one shifted by what was written meanwhile: the longest end of
 * `prev` that `next` starts with is the overlap. Without any overlap (a new log file, or
 * more written than a tail holds) every line of `next` is new.
 */
export function newLinesStart(prev: readonly string[], next: readonly string[]): number {
  for (let shift = 0; shift < prev.length; shift++) {
    const overlap = prev.length - shift;
    if (overlap > next.length) continue;
    let same = true;
    for (let i = 0; i < overlap; i++) {
      if (prev[shift + i] !== next[i]) {
        same = false;
        break;
      }
    }
    if (same) return overlap;
  }
  return 0;
}

/** Errors written since the log was first read: grows with each new error line, never shrinks. */
export function addErrors(total: number, prev: readonly string[], next: readonly string[]): number {
  return total + next.slice(newLinesStart(prev, next)).filter(isErrorLine).length;
}

/** The footer badge: errors not seen yet, or nothing. */
export function unseenErrors(total: number, seen: number): number | null {
  return total - seen > 0 ? total - seen : null;
}
