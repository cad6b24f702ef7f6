// The scanner's scan zone as fractions of the camera frame: read from the state document, the
// presets offered, and the body posted to "/preview/scan-zone".
import type { StateDocument } from "./types";

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Zone extends Rect {
  enabled: boolean;
  mode: string;
}

export const DEFAULT_MODE = "new_only";
export const fullFrame: Rect = { x: 0, y: 0, w: 1, h: 1 };

export interface ZonePreset {
  label: string;
  rect: Rect;
  enabled: boolean;
}

export const zonePresets: readonly ZonePreset[] = [
  { label: "лево", rect: { x: 0.03, y: 0.15, w: 0.45, h: 0.7 }, enabled: true },
  { label: "центр", rect: { x: 0.25, y: 0.15, w: 0.5, h: 0.7 }, enabled: true },
  { label: "право", rect: { x: 0.52, y: 0.15, w: 0.45, h: 0.7 }, enabled: true },
  { label: "весь кадр", rect: fullFrame, enabled: false },
];

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : null);

/** The scanner's zone from the state document, or null when it has none. */
export function readZone(state: StateDocument | undefined): Zone | null {
  const z = state?.scan_zone;
  if (z === null || typeof z !== "object" || Array.isArray(z)) return null;
  const doc = z as Record<string, unknown>;
  const x = num(doc.x);
  const y = num(doc.y);
  const w = num(doc.w);
  const h = num(doc.h);
  if (x === null || y === null || w === null || h === null) return null;
  return { x, y, w, h, enabled: doc.enabled !== false, mode: typeof doc.mode === "string" && doc.mode ? doc.mode : DEFAULT_MODE };
}

/** Two zones are the same when each side differs by less than 0.01. */
export function sameRect(a: Rect, b: Rect): boolean {
  return Math.abs(a.x - b.x) < 0.01 && Math.abs(a.y - b.y) < 0.01 && Math.abs(a.w - b.w) < 0.01 && Math.abs(a.h - b.h) < 0.01;
}

export function presetMarked(preset: ZonePreset, shown: Zone | null): boolean {
  if (!shown) return false;
  if (!preset.enabled) return !shown.enabled || sameRect(shown, fullFrame);
  return shown.enabled && sameRect(shown, preset.rect);
}

/** The body posted to "/preview/scan-zone". */
export function zoneBody(rect: Rect, enabled: boolean, mode: string | undefined): Zone {
  return { x: rect.x, y: rect.y, w: rect.w, h: rect.h, enabled, mode: mode || DEFAULT_MODE };
}
