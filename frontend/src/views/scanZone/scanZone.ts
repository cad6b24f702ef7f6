// Arithmetic of the scan-zone tab: the zone the scanner is waiting to report, the
// letterboxed layer the zone is drawn in, pointer drags, and the camera poller's timing.
import type { LocalSettings, StateDocument } from "../../lib";
import { sameRect, type Rect, type Zone } from "../../lib/zone";

export const minZoneSize = 0.1;
/** A draw smaller than this in both directions is a click. */
export const CLICK_SIZE = 0.04;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** Whether the scanner now reports the zone that was sent. */
export function pendingSeen(pending: Zone, reported: Zone | null): boolean {
  return reported !== null && reported.enabled === pending.enabled && sameRect(reported, pending);
}

/** The "рамка" read-out. */
export function frameText(drawn: Rect | null): string {
  return drawn ? `${Math.round(drawn.w * 100)}×${Math.round(drawn.h * 100)}%` : "весь кадр";
}

// ---------------------------------------------------------------- layer

export interface Layer {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * Where the picture lies in the viewfinder box, as fractions of the box: letterboxed when the
 * camera is open, the whole box when it is hidden, unknown (null) while no frame size is known.
 */
export function zoneLayer(cameraOpen: boolean, frameAspect: number | null, boxAspect: number): Layer | null {
  if (!cameraOpen) return { left: 0, top: 0, width: 1, height: 1 };
  if (frameAspect === null || !(frameAspect > 0) || !(boxAspect > 0)) return null;
  const width = Math.min(1, frameAspect / boxAspect);
  const height = Math.min(1, boxAspect / frameAspect);
  return { left: (1 - width) / 2, top: (1 - height) / 2, width, height };
}

// ---------------------------------------------------------------- drags

export type Handle = "n" | "s" | "e" | "w" | "nw" | "ne" | "sw" | "se";
export const handles: readonly Handle[] = ["n", "s", "e", "w", "nw", "ne", "sw", "se"];

export type Drag =
  | { kind: "draw"; start: Point }
  | { kind: "move"; start: Point; zone: Rect }
  | { kind: "resize"; start: Point; zone: Rect; handle: Handle };

export interface Point {
  x: number;
  y: number;
}

export const clampPoint = (p: Point): Point => ({ x: clamp(p.x, 0, 1), y: clamp(p.y, 0, 1) });

export function insideRect(p: Point, r: Rect): boolean {
  return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

/** The live rectangle of a drag at the (clamped) current point. */
export function dragRect(drag: Drag, point: Point): Rect {
  const p = clampPoint(point);
  const dx = p.x - drag.start.x;
  const dy = p.y - drag.start.y;
  switch (drag.kind) {
    case "move": {
      const z = drag.zone;
      return { x: clamp(z.x + dx, 0, 1 - z.w), y: clamp(z.y + dy, 0, 1 - z.h), w: z.w, h: z.h };
    }
    case "resize": {
      const z = drag.zone;
      let left = z.x;
      let right = z.x + z.w;
      let top = z.y;
      let bottom = z.y + z.h;
      if (drag.handle.includes("w")) left = clamp(z.x + dx, 0, right - minZoneSize);
      if (drag.handle.includes("e")) right = clamp(z.x + z.w + dx, left + minZoneSize, 1);
      if (drag.handle.includes("n")) top = clamp(z.y + dy, 0, bottom - minZoneSize);
      if (drag.handle.includes("s")) bottom = clamp(z.y + z.h + dy, top + minZoneSize, 1);
      return { x: left, y: top, w: right - left, h: bottom - top };
    }
    default:
      return {
        x: Math.min(drag.start.x, p.x),
        y: Math.min(drag.start.y, p.y),
        w: Math.abs(p.x - drag.start.x),
        h: Math.abs(p.y - drag.start.y),
      };
  }
}

/** A drawn rectangle as it is posted, or null for a click. */
export function normalizeDraw(r: Rect): Rect | null {
  if (r.w < CLICK_SIZE && r.h < CLICK_SIZE) return null;
  const w = clamp(r.w, minZoneSize, 1);
  const h = clamp(r.h, minZoneSize, 1);
  return { x: clamp(r.x, 0, 1 - w), y: clamp(r.y, 0, 1 - h), w, h };
}

// ---------------------------------------------------------------- camera source and poller

/** The camera source text: the local settings', else the state document's, else "obs". */
export function cameraSource(settings: LocalSettings | undefined, state: StateDocument | undefined): string {
  if (settings && typeof settings.camera_source === "string" && settings.camera_source) return settings.camera_source;
  const fromState = state?.camera_source;
  if (typeof fromState === "string" && fromState) return fromState;
  return "obs";
}

export function sourceLabel(source: string): string {
  return source === "obs" ? "OBS WebSocket" : source;
}

export const isWebcam = (source: string) => source.startsWith("webcam");

export const FAST_PERIOD_MS = 33;
export const SLOW_PERIOD_MS = 120;
export const HIDDEN_RETRY_MS = 250;
export const MIN_GAP_MS = 8;

export const framePeriod = (fast: boolean) => (fast ? FAST_PERIOD_MS : SLOW_PERIOD_MS);

/** The wait after a fetch that took `took` ms: the rest of the period, at least 8 ms. */
export const nextFrameWait = (period: number, took: number) => Math.max(MIN_GAP_MS, period - took);
