// An item's scale in the hand as the page sends it: its range, its step, and when the
// scanner's state shows a scale that was sent.
export const SCALE_MIN = 0.2;
export const SCALE_MAX = 4;
export const SCALE_STEP = 0.05;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const round2 = (value: number) => Math.round(value * 100) / 100;

/** A scale as it is committed: clamped to 0.2–4 and rounded to two decimals. */
export function committedScale(scale: number): number {
  return round2(clamp(scale, SCALE_MIN, SCALE_MAX));
}

/** Whether the scanner's scale is the one sent (both are rounded to two decimals). */
export function scaleShown(stored: number, sent: number): boolean {
  return Math.abs(stored - sent) < 0.005;
}
