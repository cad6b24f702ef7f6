// Countdown and poll decisions of the HQ overlay card.
export const OVERLAY_POLL_MS = 650;
export const COUNTDOWN_TICK_MS = 60;
export const UPGRADE_ERROR_MS = 2500;

/** The remaining seconds at the time of an answer. */
export interface CountdownRef {
  seconds: number;
  at: number;
}

const finite = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export function countdownRef(remainingSeconds: unknown, now: number): CountdownRef {
  return { seconds: finite(remainingSeconds), at: now };
}

/** The seconds left at `now`, never below zero. */
export function remainingAt(ref: CountdownRef, now: number): number {
  return Math.max(0, ref.seconds - (now - ref.at) / 1000);
}

/** The timer reads whole seconds, rounded up: 4.2 s left reads "5 с". */
export function timerText(remaining: number): string {
  return `${Math.ceil(remaining)} с`;
}

/** The bar's share: remaining over the larger of 1 and the total, within 0 to 1. */
export function barShare(remaining: number, total: unknown): number {
  const share = remaining / Math.max(1, finite(total));
  return Math.min(1, Math.max(0, share));
}

export type PollOutcome = "ignore" | "show-offer" | "hide";

/**
 * What one poll answer does. Polls are numbered as they start; `shownAfter` is the number of
 * the last poll that had started when the window was last shown. Such a poll may have read the
 * state before the offer existed: its "no offer" must not hide the window that the main view
 * has just shown, so it is dropped. While an upgrade runs the card stays as it is.
 */
export function pollOutcome(poll: number, shownAfter: number, upgrading: boolean, hasOffer: boolean): PollOutcome {
  if (upgrading) return "ignore";
  if (hasOffer) return "show-offer";
  return poll <= shownAfter ? "ignore" : "hide";
}
