import { describe, expect, it } from "vitest";
import { fitScale, framing, type Vec3 } from "./modelFraming";

describe("framing a model", () => {
  it.each<[string, Vec3, Vec3, Record<string, number>]>([
    [
      "a cube of side 1.25",
      [-0.625, -0.625, -0.625],
      [0.625, 0.625, 0.625],
      { r: 1.0825, d: 4.134, cx: 1.405, cy: 0.909, cz: 3.803, near: 0.018, far: 49.6, min: 1.245, max: 7.578, ground: -0.64 },
    ],
    [
      "a flat or tiny model still gets r = 0.25",
      [-0.1, 0, -0.1],
      [0.1, 0, 0.1],
      { r: 0.25, d: 0.955, near: 0.01, far: 40, min: 0.2875, max: 1.75, ground: -0.015 },
    ],
  ])("%s", (_name, min, max, expected) => {
    const f = framing(min, max);
    const actual: Record<string, number> = {
      r: f.r,
      d: f.d,
      cx: f.camera[0],
      cy: f.camera[1],
      cz: f.camera[2],
      near: f.near,
      far: f.far,
      min: f.minDistance,
      max: f.maxDistance,
      ground: f.groundY,
    };
    for (const [key, want] of Object.entries(expected)) expect(actual[key], key).toBeCloseTo(want, 2);
  });

  it.each<[Vec3, number]>([
    [[2, 1, 0.5], 0.625],
    [[0.1, 0.5, 0.25], 2.5],
    [[0, 0, 0], 1250],
  ])("scales a box of %j by %f", (size, scale) => {
    expect(fitScale(size)).toBeCloseTo(scale, 9);
  });
});
