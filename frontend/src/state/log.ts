// The scanner's log as the window reads it: which lines count as errors, how the drawer styles
// and filters them, where a newer tail's new lines begin, and the footer's error badge.
import { record } from "../lib";

export const LOG_PERIOD_OPEN_MS = 1800;
export const LOG_PERIOD_CLOSED_MS = 4500;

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
