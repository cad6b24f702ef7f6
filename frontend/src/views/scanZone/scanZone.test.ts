import { describe, expect, it } from "vitest";
import {
  cameraSource,
  dragRect,
  frameText,
  framePeriod,
  nextFrameWait,
  normalizeDraw,
  pendingSeen,
  zoneLayer,
  type Drag,
} from "./scanZone";
import { presetMarked, readZone, zonePresets, type Zone } from "../../lib/zone";

const zone = (x: number, y: number, w: number, h: number, enabled = true): Zone => ({ x, y, w, h, enabled, mode: "new_only" });
const close = (actual: Record<string, number>, expected: Record<string, number>) => {
  for (const [key, want] of Object.entries(expected)) expect(actual[key], key).toBeCloseTo(want, 9);
};

describe("zone drags", () => {
  const start = { x: 0.5, y: 0.5 };
  it.each<[string, Drag, { x: number; y: number }, Record<string, number>]>([
    ["a move keeps the zone inside the frame", { kind: "move", start, zone: zone(0.2, 0.2, 0.4, 0.3) }, { x: 1.5, y: -2 }, { x: 0.6, y: 0, w: 0.4, h: 0.3 }],
    ["a move by an offset", { kind: "move", start, zone: zone(0.2, 0.2, 0.4, 0.3) }, { x: 0.6, y: 0.45 }, { x: 0.3, y: 0.15, w: 0.4, h: 0.3 }],
    ["w never brings the left edge within 0.1 of the right", { kind: "resize", start, zone: zone(0.2, 0.2, 0.4, 0.3), handle: "w" }, { x: 1, y: 0.5 }, { x: 0.5, y: 0.2, w: 0.1, h: 0.3 }],
    ["w stops at the frame's edge", { kind: "resize", start, zone: zone(0.2, 0.2, 0.4, 0.3), handle: "w" }, { x: -1, y: 0.5 }, { x: 0, w: 0.6 }],
    ["se grows right and down", { kind: "resize", start, zone: zone(0.2, 0.2, 0.4, 0.3), handle: "se" }, { x: 0.6, y: 0.7 }, { x: 0.2, y: 0.2, w: 0.5, h: 0.5 }],
    ["n stops 0.1 above the bottom", { kind: "resize", start, zone: zone(0.2, 0.2, 0.4, 0.3), handle: "n" }, { x: 0.5, y: 0.95 }, { y: 0.4, h: 0.1 }],
    ["e stops at the right edge", { kind: "resize", start, zone: zone(0.2, 0.2, 0.4, 0.3), handle: "ne" }, { x: 2, y: 0.4 }, { x: 0.2, w: 0.8, y: 0.1, h: 0.4 }],
    ["a draw spans the two points in either direction", { kind: "draw", start }, { x: 0.2, y: 0.9 }, { x: 0.2, y: 0.5, w: 0.3, h: 0.4 }],
  ])("%s", (_name, drag, point, expected) => {
    close(dragRect(drag, point) as unknown as Record<string, number>, expected);
  });

  it.each([
    ["a click is not posted", { x: 0.3, y: 0.3, w: 0.03, h: 0.039 }, null],
    ["a 0.05 × 0.02 drag becomes 0.1 × 0.1", { x: 0.3, y: 0.3, w: 0.05, h: 0.02 }, { x: 0.3, y: 0.3, w: 0.1, h: 0.1 }],
    ["moved inside the frame when needed", { x: 0.97, y: 0.95, w: 0.03, h: 0.05 }, { x: 0.9, y: 0.9, w: 0.1, h: 0.1 }],
    ["large draws are kept", { x: 0.1, y: 0.2, w: 0.5, h: 0.6 }, { x: 0.1, y: 0.2, w: 0.5, h: 0.6 }],
  ])("%s", (_name, rect, expected) => {
    const result = normalizeDraw(rect);
    if (expected === null) expect(result).toBe(null);
    else close(result as unknown as Record<string, number>, expected);
  });
});

describe("presets and read-outs", () => {
  const marks = (shown: Zone | null) => zonePresets.filter((p) => presetMarked(p, shown)).map((p) => p.label);
  it.each([
    ["the centre preset, nearly", zone(0.255, 0.145, 0.5, 0.7), ["центр"]],
    ["a disabled zone marks only the whole frame", zone(0.25, 0.15, 0.5, 0.7, false), ["весь кадр"]],
    ["an enabled full frame marks the whole frame", zone(0, 0, 1, 1), ["весь кадр"]],
    ["a zone of its own marks nothing", zone(0.1, 0.1, 0.3, 0.3), []],
    ["no zone known marks nothing", null, []],
  ])("%s", (_name, shown, expected) => {
    expect(marks(shown)).toEqual(expected);
  });

  it.each([
    [{ x: 0, y: 0, w: 0.5, h: 0.7 }, "50×70%"],
    [{ x: 0, y: 0, w: 0.455, h: 0.004 }, "46×0%"],
    [null, "весь кадр"],
  ])("рамка of %j", (rect, text) => {
    expect(frameText(rect)).toBe(text);
  });

  it("a pending zone is settled by the same rectangle with the same flag", () => {
    expect(pendingSeen(zone(0.1, 0.1, 0.5, 0.5), zone(0.105, 0.1, 0.5, 0.5))).toBe(true);
    expect(pendingSeen(zone(0.1, 0.1, 0.5, 0.5), zone(0.1, 0.1, 0.5, 0.5, false))).toBe(false);
    expect(pendingSeen(zone(0.1, 0.1, 0.5, 0.5), zone(0.12, 0.1, 0.5, 0.5))).toBe(false);
    expect(pendingSeen(zone(0.1, 0.1, 0.5, 0.5), null)).toBe(false);
  });

  it("reads the scanner's zone, with new_only when it names no mode", () => {
    expect(readZone({ scan_zone: { x: 0.1, y: 0.2, w: 0.3, h: 0.4, enabled: false } })).toEqual({ x: 0.1, y: 0.2, w: 0.3, h: 0.4, enabled: false, mode: "new_only" });
    expect(readZone({ scan_zone: { x: 0.1, y: 0.2, w: 0.3, h: 0.4, enabled: true, mode: "all" } })?.mode).toBe("all");
    expect(readZone({ scan_zone: { x: "a" } })).toBe(null);
    expect(readZone(undefined)).toBe(null);
  });
});

describe("zone layer", () => {
  it.each([
    ["4:3 in 16:9 is 75 % wide from 12.5 %", true, 4 / 3, 16 / 9, { left: 0.125, top: 0, width: 0.75, height: 1 }],
    ["21:9 in 16:9 is letterboxed top and bottom", true, 21 / 9, 16 / 9, { left: 0, top: (1 - 16 / 21) / 2, width: 1, height: 16 / 21 }],
    ["hidden camera: the whole box", false, null, 16 / 9, { left: 0, top: 0, width: 1, height: 1 }],
  ])("%s", (_name, open, aspect, box, expected) => {
    close(zoneLayer(open, aspect, box) as unknown as Record<string, number>, expected);
  });

  it("an open camera without a known frame size shows no layer", () => {
    expect(zoneLayer(true, null, 16 / 9)).toBe(null);
  });
});

describe("camera poller timing", () => {
  it.each([
    [{ camera_source: "webcam:0" }, undefined, 33],
    [undefined, { camera_source: "webcam:1" }, 33],
    [{ camera_source: "obs" }, { camera_source: "webcam:1" }, 120],
    [undefined, undefined, 120],
  ])("settings %j, state %j: %i ms", (settings, state, period) => {
    const source = cameraSource(settings as never, state);
    expect(framePeriod(source.startsWith("webcam"))).toBe(period);
  });

  it.each([
    [33, 5, 28],
    [33, 40, 8],
    [120, 100, 20],
    [120, 0, 120],
  ])("period %i after a fetch of %i ms waits %i ms", (period, took, wait) => {
    expect(nextFrameWait(period, took)).toBe(wait);
  });
});
