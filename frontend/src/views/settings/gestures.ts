// The gesture settings as the settings pages show them.
import { defaultGestureSettings, type GestureSettings } from "../../lib";
import { scaleShown } from "../../lib/itemScale";

/** A factor as a whole percentage: 0.85 gives "85%". */
export function percentText(factor: number): string {
  return `${Math.round(factor * 100)}%`;
}

/** A number field of the object, or its default when the scanner sent something else. */
export function gestureNumber(settings: GestureSettings, field: "vfx_intensity" | "vfx_object_aura" | "shader_outline"): number {
  const value = settings[field];
  return typeof value === "number" && Number.isFinite(value) ? value : defaultGestureSettings[field];
}

/**
 * Whether the scanner's number is the one sent: the sliders step by 0.05 like the item's
 * scale, so the scale's two-decimal comparison serves them too.
 */
export const numberShown = scaleShown;

/** Whether the scanner's object shows every field of the one sent. */
export function gesturesShown(stored: GestureSettings, sent: GestureSettings): boolean {
  const scanner: Record<string, unknown> = { ...stored };
  return Object.entries(sent).every(([field, value]) => {
    const held = scanner[field];
    return typeof value === "number" && typeof held === "number" ? numberShown(held, value) : held === value;
  });
}
