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
