import { describe, expect, it } from "vitest";
import { comboFromKeyEvent, firstFreePadCombo, normalizeCombo } from "./keyCombo";

const key = (code: string, mods: Partial<Record<"ctrlKey" | "altKey" | "shiftKey" | "metaKey", boolean>> = {}) => ({
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe("comboFromKeyEvent", () => {
  it.each([
    ["Ctrl with the digit 1", key("Digit1", { ctrlKey: true }), "Ctrl+1"],
    ["Shift alone", key("ShiftLeft", { shiftKey: true }), null],
    ["Ctrl alone", key("ControlRight", { ctrlKey: true }), null],
    ["Meta alone", key("MetaLeft", { metaKey: true }), null],
    ["Alt with Q", key("KeyQ", { altKey: true }), "Alt+Q"],
    ["Shift with the digit 1 (whatever the layout types)", key("Digit1", { shiftKey: true }), "Shift+1"],
    ["the numeric pad's 5", key("Numpad5"), "Numpad5"],
    ["the numeric pad's plus", key("NumpadAdd"), null],
    ["the numeric pad's point", key("NumpadDecimal"), null],
    ["F24", key("F24"), "F24"],
    ["F25", key("F25"), null],
    ["F8", key("F8"), "F8"],
    ["Escape", key("Escape"), null],
    ["Caps Lock", key("CapsLock"), null],
    ["the context-menu key", key("ContextMenu"), null],
    ["all four modifiers with F", key("KeyF", { ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }), "Ctrl+Alt+Shift+Super+F"],
    ["Ctrl+Shift+F8", key("F8", { shiftKey: true, ctrlKey: true }), "Ctrl+Shift+F8"],
    ["a named key", key("BracketLeft", { altKey: true }), "Alt+BracketLeft"],
    ["Backspace with Ctrl", key("Backspace", { ctrlKey: true }), "Ctrl+Backspace"],
  ])("%s", (_name, event, combo) => {
    expect(comboFromKeyEvent(event)).toBe(combo);
  });
});

describe("normalizeCombo", () => {
  it.each([
    ["Control + a", "ctrl+a"],
    ["CTRL+A", "ctrl+a"],
    ["ctrl+a", "ctrl+a"],
    ["Ctrl+Shift+F8", "ctrl+shift+f8"],
    ["Shift+Ctrl+1", "shift+ctrl+1"],
  ])("%s → %s", (text, form) => {
    expect(normalizeCombo(text)).toBe(form);
  });
});

describe("firstFreePadCombo", () => {
  it.each([
    [["F8", "F9", "ctrl+1"], "Ctrl+2"],
    [["Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"], null],
    [["F8", "F9"], "Ctrl+1"],
    [["control + 1", "CTRL+2"], "Ctrl+3"],
    [["Ctrl+1", "Ctrl+2", "Ctrl+3"], "Ctrl+4"],
  ])("%j → %s", (taken, combo) => {
    expect(firstFreePadCombo(taken)).toBe(combo);
  });
});
