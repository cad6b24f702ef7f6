// The scanner's gesture settings object, and the one road every post of it takes
// ("/preview/gestures" replaces the scanner's whole object).
import { postAction } from "./commands";
import type { StateDocument } from "./types";

export interface GestureSettings {
  attachment_mode: "telekinesis" | "hand_grip";
  second_hand_gestures: boolean;
  gesture_spin: boolean;
  gesture_resize: boolean;
  gesture_fist: boolean;
  telekinesis_vfx: boolean;
  vfx_preset: "arcane" | "psionic" | "lightning" | "subtle";
  vfx_intensity: number;
  vfx_object_aura: number;
  vfx_hand_light: boolean;
  shader_outline: number;
}

/** What the page assumes when the scanner's state has none, and what a reset posts. */
export const defaultGestureSettings: Readonly<GestureSettings> = Object.freeze({
  attachment_mode: "telekinesis",
  second_hand_gestures: true,
  gesture_spin: true,
  gesture_resize: true,
  gesture_fist: true,
  telekinesis_vfx: true,
  vfx_preset: "arcane",
  vfx_intensity: 1,
  vfx_object_aura: 0.85,
  vfx_hand_light: true,
  shader_outline: 0.25,
});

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
