// Key-combination texts as the native side parses them: modifiers in the order Ctrl, Alt,
// Shift, Super, then one main key, joined by "+" ("Ctrl+1", "F8", "Alt+Numpad3"). The main
// key comes from the physical key (`event.code`), so the keyboard layout never matters.

/** The pad keys offered by default, in the order they are handed out. */
export const DEFAULT_PAD_COMBOS = ["Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"] as const;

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

/** The main key text of a physical key code, or null for a key that cannot be one. */
function mainKeyOfCode(code: string): string | null {
  let match = /^F([1-9]|1[0-9]|2[0-4])$/.exec(code);
  if (match) return code;
  match = /^Key([A-Z])$/.exec(code);
  if (match) return match[1] ?? null;
  match = /^Digit([0-9])$/.exec(code);
  if (match) return match[1] ?? null;
  if (/^Numpad[0-9]$/.test(code)) return code;
  return NAMED_KEYS.has(code) ? code : null;
}

/** The parts of a key-down event that make a combination. */
export interface KeyComboEvent {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/** The combination a key-down makes, or null (a modifier alone, Escape, an unlisted key). */
export function comboFromKeyEvent(event: KeyComboEvent): string | null {
  if (MODIFIER_CODES.has(event.code)) return null;
  const main = mainKeyOfCode(event.code);
  if (main === null) return null;
  const parts: string[] = [];
  if (event.ctrlKey) parts.push("Ctrl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  if (event.metaKey) parts.push("Super");
  parts.push(main);
  return parts.join("+");
}

/** The comparison form: lower case, parts trimmed, "control" spelt "ctrl". */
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

/** The first default pad key that none of `taken` names, or null when all four are taken. */
export function firstFreePadCombo(taken: readonly string[]): string | null {
  const used = new Set(taken.map(normalizeCombo));
  return DEFAULT_PAD_COMBOS.find((combo) => !used.has(normalizeCombo(combo))) ?? null;
}
