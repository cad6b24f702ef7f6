// Key-combination texts as the native side parses them: modifiers in the order Ctrl, Alt,
// Shift, Super, then one main key, joined by "+". The main key comes from the physical key
// code, never from the typed character, so the keyboard layout does not matter.

const MODIFIER_CODES = new Set([
  "ControlLeft",
  "ControlRight",
  "ShiftLeft",
  "ShiftRight",
  "AltLeft",
  "AltRight",
  "MetaLeft",
  "MetaRight",
]);

const NAMED_KEYS = new Set([
  "Space",
  "Insert",
  "Delete",
  "Home",
  "End",
  "PageUp",
  "PageDown",
  "Tab",
  "Enter",
  "Backspace",
  "ArrowUp",
  "ArrowDown",
  "ArrowLeft",
  "ArrowRight",
  "Minus",
  "Equal",
  "BracketLeft",
  "BracketRight",
  "Backslash",
  "Semicolon",
  "Quote",
  "Comma",
  "Period",
  "Slash",
  "Backquote",
]);

/** The pad keys offered first, in this order. */
export const DEFAULT_PAD_COMBOS = ["Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"] as const;

/** The main key text of a physical key code, or null for a key that cannot be a main key. */
function mainKey(code: string): string | null {
  let m = /^F([1-9]|1\d|2[0-4])$/.exec(code);
  if (m) return code;
  m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  if (/^Numpad[0-9]$/.test(code)) return code;
  return NAMED_KEYS.has(code) ? code : null;
}

export type ComboKeyEvent = Pick<KeyboardEvent, "code" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey">;

/** The combination a key-down event makes, or null (a modifier alone, or a key with no text). */
export function comboFromKeyEvent(event: ComboKeyEvent): string | null {
  if (MODIFIER_CODES.has(event.code)) return null;
  const key = mainKey(event.code);
  if (key === null) return null;
  const parts: string[] = [];
  if (event.ctrlKey) parts.push("Ctrl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  if (event.metaKey) parts.push("Super");
  parts.push(key);
  return parts.join("+");
}

/** The comparison form: lower case, parts trimmed, "control" read as "ctrl". */
export function normalizeCombo(combo: string): string {
  return combo
    .toLowerCase()
    .split("+")
    .map((part) => {
      const trimmed = part.trim();
      return trimmed === "control" ? "ctrl" : trimmed;
    })
    .join("+");
}

/** The first default pad key not among `taken`, or null when all four are taken. */
export function firstFreePadCombo(taken: readonly string[]): string | null {
  const used = new Set(taken.map(normalizeCombo));
  return DEFAULT_PAD_COMBOS.find((combo) => !used.has(normalizeCombo(combo))) ?? null;
}
