// The arithmetic that frames a loaded model in the 3-D viewer: how much to scale it so that
// its longest side is 1.25, and where the camera, ground and orbit limits go for it.

export type Vec3 = readonly [number, number, number];

export const FOV_DEG = 36;
export const START_CAMERA: Vec3 = [0, 0.35, 2.4];
export const MODEL_SIZE = 1.25;

/** The uniform scale that makes the longest side of a box of `size` 1.25. */
export function fitScale(size: Vec3): number {
  return MODEL_SIZE / Math.max(size[0], size[1], size[2], 0.001);
}

export interface Framing {
  /** The bounding sphere's radius, at least 0.25. */
  r: number;
  /** The camera's distance. */
  d: number;
  camera: Vec3;
  near: number;
  far: number;
  minDistance: number;
  maxDistance: number;
  groundY: number;
}

/** The view of a model whose (scaled, centred) bounding box runs from `min` to `max`. */
export function framing(min: Vec3, max: Vec3, fovDeg = FOV_DEG): Framing {
  const diagonal = Math.hypot(max[0] - min[0], max[1] - min[1], max[2] - min[2]);
  const r = Math.max(diagonal / 2, 0.25);
  const d = (r / Math.sin((fovDeg * Math.PI) / 180 / 2)) * 1.18;
  return {
    r,
    d,
    camera: [0.34 * d, 0.22 * d, 0.92 * d],
    near: Math.max(0.01, r / 60),
    far: Math.max(40, 12 * d),
    minDistance: 1.15 * r,
    maxDistance: 7 * r,
    groundY: min[1] - 0.015,
  };
}
