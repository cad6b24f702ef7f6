import { describe, expect, it } from "vitest";
import { comboFromKeyEvent, firstFreePadCombo, normalizeCombo } from "./keyCombo";

const none = { ctrlKey: false, altKey: false, shiftKey: false, metaKey: false };
const ctrl = { ...none, ctrlKey: true };

describe("comboFromKeyEvent", () => {
  // `key` is what the layout types; only `code` and the modifier flags may matter.
  it.each([
    ["Ctrl then 1", { code: "Digit1", key: "1", ...ctrl }, "Ctrl+1"],
    ["a Cyrillic layout's Q key with Ctrl", { code: "KeyQ", key: "й", ...ctrl }, "Ctrl+Q"],
    ["Shift+1 whatever the layout types", { code: "Digit1", key: "!", ...none, shiftKey: true }, "Shift+1"],
    ["Alt with Q", { code: "KeyQ", key: "q", ...none, altKey: true }, "Alt+Q"],
    ["all four modifiers in their fixed order", { code: "KeyF", key: "F", ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }, "Ctrl+Alt+Shift+Super+F"],
    ["a bare function key", { code: "F8", key: "F8", ...none }, "F8"],
    ["the last function key", { code: "F24", key: "F24", ...none }, "F24"],
    ["the numeric pad's 5", { code: "Numpad5", key: "5", ...none }, "Numpad5"],
    ["a named key keeps its code", { code: "BracketLeft", key: "х", ...ctrl }, "Ctrl+BracketLeft"],
    ["Super with an arrow", { code: "ArrowUp", key: "ArrowUp", ...none, metaKey: true }, "Super+ArrowUp"],
  ])("%s → %s", (_name, event, combo) => {
    expect(comboFromKeyEvent(event)).toBe(combo);
  });

  it.each([
    ["Shift alone", { code: "ShiftLeft", key: "Shift", ...none, shiftKey: true }],
    ["Ctrl alone (right)", { code: "ControlRight", key: "Control", ...ctrl }],
    ["Meta alone while Alt is held", { code: "MetaLeft", key: "Meta", ...none, altKey: true, metaKey: true }],
    ["Escape", { code: "Escape", key: "Escape", ...none }],
    ["the numeric pad's plus", { code: "NumpadAdd", key: "+", ...none }],
    ["the numeric pad's point", { code: "NumpadDecimal", key: ",", ...ctrl }],
    ["F25", { code: "F25", key: "F25", ...none }],
    ["Caps Lock", { code: "CapsLock", key: "CapsLock", ...none }],
    ["the context-menu key", { code: "ContextMenu", key: "ContextMenu", ...none }],
    ["a media key", { code: "MediaPlayPause", key: "MediaPlayPause", ...none }],
    ["an empty code (synthetic event)", { code: "", key: "a", ...ctrl }],
  ])("%s gives nothing", (_name, event) => {
    expect(comboFromKeyEvent(event)).toBeNull();
  });
});

describe("normalizeCombo", () => {
  it.each([
    ["Control + a", "ctrl+a"],
    ["CTRL+A", "ctrl+a"],
    ["ctrl+a", "ctrl+a"],
    ["Ctrl+Shift+F8", "ctrl+shift+f8"],
    // The order of modifiers is not normalised: the page always writes one order.
    ["Shift+Ctrl+F8", "shift+ctrl+f8"],
    ["F9", "f9"],
  ])("%s → %s", (combo, form) => {
    expect(normalizeCombo(combo)).toBe(form);
  });
});

describe("firstFreePadCombo", () => {
  it.each([
    ["nothing taken", [], "Ctrl+1"],
    ["global keys and ctrl+1 in another spelling", ["F8", "F9", "ctrl+1"], "Ctrl+2"],
    ["a gap is filled first", ["Ctrl+1", "Control + 3", "CTRL+2"], "Ctrl+4"],
    ["all four defaults", ["Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"], null],
  ])("%s → %s", (_name, taken, combo) => {
    expect(firstFreePadCombo(taken)).toBe(combo);
  });
});
