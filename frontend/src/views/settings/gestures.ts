// The gesture settings object as the pages read and post it, and the one road every post of
// it takes ("/preview/gestures" replaces the scanner's whole object).
import { defaultGestureSettings, postAction, type GestureSettings, type StateDocument, type VfxPreset } from "../../lib";

export interface VfxPresetCard {
  id: VfxPreset;
  title: string;
  subtitle: string;
}

export const vfxPresets: readonly VfxPresetCard[] = [
  { id: "arcane", title: "Аркана", subtitle: "Руны и золото" },
  { id: "psionic", title: "Псионика", subtitle: "Волны и кольца" },
  { id: "lightning", title: "Молнии", subtitle: "Искры и разряды" },
  { id: "subtle", title: "Мягкий", subtitle: "Лёгкое свечение" },
];

/** A factor as a whole percentage: 0.85 gives "85%". */
export function percentText(factor: number): string {
  return `${Math.round(factor * 100)}%`;
}

/**
 * The scanner's gesture settings: its document's object, or the defaults when it has none.
 * Fields the scanner left out take their defaults, so a control never shows an empty value;
 * fields the page does not know are kept and posted back as they came.
 */
export function scannerGestures(state: StateDocument | undefined): GestureSettings {
  const value = state?.gesture_settings;
  if (value === null || typeof value !== "object" || Array.isArray(value)) return { ...defaultGestureSettings };
  return { ...defaultGestureSettings, ...(value as Partial<GestureSettings>) };
}

/** A number field of the object, or its default when the scanner sent something else. */
export function gestureNumber(settings: GestureSettings, field: "vfx_intensity" | "vfx_object_aura" | "shader_outline"): number {
  const value = settings[field];
  return typeof value === "number" && Number.isFinite(value) ? value : defaultGestureSettings[field];
}

export type PostGestures = (settings: GestureSettings) => Promise<void>;

/**
 * Keeps at most one post of the gesture object in flight. The object is posted whole, so two
 * posts that overtake each other would let the older one undo the newer; instead a post asked
 * for while one runs waits, and only the newest waiting object is sent once the running post
 * has settled. Every caller's promise settles with the post that carried its object or the
 * newer one that replaced it.
 */
export function createGesturePoster(post: PostGestures): { send: PostGestures; busy: () => boolean } {
  let running = false;
  let waiting: { settings: GestureSettings; callers: Array<{ resolve: () => void; reject: (e: unknown) => void }> } | null = null;

  const run = (settings: GestureSettings, callers: Array<{ resolve: () => void; reject: (e: unknown) => void }>) => {
    running = true;
    let pending: Promise<void>;
    try {
      pending = post(settings);
    } catch (error) {
      pending = Promise.reject(error);
    }
    pending
      .then(
        () => callers.forEach((c) => c.resolve()),
        (error) => callers.forEach((c) => c.reject(error)),
      )
      .finally(() => {
        running = false;
        const next = waiting;
        waiting = null;
        if (next) run(next.settings, next.callers);
      });
  };

  const send: PostGestures = (settings) =>
    new Promise<void>((resolve, reject) => {
      const caller = { resolve, reject };
      if (!running) {
        run(settings, [caller]);
      } else if (waiting) {
        waiting = { settings, callers: [...waiting.callers, caller] };
      } else {
        waiting = { settings, callers: [caller] };
      }
    });

  return { send, busy: () => running };
}

/** The page's one road to "/preview/gestures": the general page, the gestures page and the reset share it. */
export const gesturePoster = createGesturePoster((settings) => postAction("/preview/gestures", settings));
export const postGestureSettings = gesturePoster.send;
