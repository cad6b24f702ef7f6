// Capturing one key combination for a hotkey. While a capture runs the registered global
// hotkeys are paused (so the pressed key reaches the page instead of firing), and every key
// is kept from the page's own shortcuts. The hotkeys are resumed exactly once per capture:
// by the hook when the capture is cancelled (Escape, a second click, the view going away),
// or by the owner once it has dealt with the captured combination.
import { useEffect, useEffectEvent, useState } from "react";
import { pauseHotkeys } from "../../lib";
import { comboFromKeyEvent } from "../../lib/keyCombo";

const ignore = () => {};

/** Registers the hotkeys again; its failure is ignored (the capture is over either way). */
export function resumeHotkeys(): Promise<void> {
  return pauseHotkeys(false).then(ignore, ignore);
}

/**
 * Keys that other programs need in their plain form: registered without a modifier as a
 * global hotkey, they would stop working everywhere (a bare Tab would clear the hand in every
 * window). Escape is never captured at all: it cancels. Any of the four modifiers that a
 * combination can hold makes them acceptable, as the native side rules; the hint names them all.
 */
const PLAIN_KEYS_REFUSED = new Set(["Tab", "Enter", "Space", "Backspace"]);

/** The hint shown for a refused plain key, or null when the combination may be captured. */
export function plainKeyRefusal(combo: string): string | null {
  if (!PLAIN_KEYS_REFUSED.has(combo)) return null;
  return `${combo} без Ctrl, Alt, Shift или Super не назначается: эта клавиша нужна другим программам.`;
}

export interface KeyCapture<T> {
  /** What is being captured, or null. */
  target: T | null;
  /** Starts a capture for `target`, ends it when it is the one running, or moves it there. */
  toggle: (target: T) => void;
  /** Ends a running capture (the hotkeys are resumed). */
  stop: () => void;
  /** Why the last key of the running capture was refused (a plain Tab, Enter, Space…), or null. */
  hint: string | null;
}

/**
 * A plain Tab, Enter, Space or Backspace is refused with a hint and the capture goes on.
 * `onCombo(target, combo)` receives a captured combination after the capture has ended; from
 * then on resuming the hotkeys (`resumeHotkeys`) is its job, typically after saving. A
 * combination that `accept` refuses is swallowed and the capture goes on.
 */
export function useKeyCapture<T>(
  onCombo: (target: T, combo: string) => void,
  accept: (combo: string) => boolean = () => true,
  /** Plain keys the owner takes for a command of its own (the inspector's Backspace removes). */
  ownsPlainKey: (combo: string) => boolean = () => false,
): KeyCapture<T> {
  const [target, setTarget] = useState<T | null>(null);
  const [refused, setRefused] = useState<{ target: T; hint: string } | null>(null);
  const capturing = target !== null;

  /** Decides on one key: "cancel", "ignore", or the combination (handed to `onCombo`). */
  const onKey = useEffectEvent((event: KeyboardEvent): "cancel" | "ignore" | "captured" => {
    if (target === null) return "ignore";
    if (event.code === "Escape" || event.key === "Escape") return "cancel";
    const combo = comboFromKeyEvent(event);
    if (combo === null || !accept(combo)) return "ignore";
    const hint = ownsPlainKey(combo) ? null : plainKeyRefusal(combo);
    if (hint !== null) {
      setRefused({ target, hint });
      return "ignore";
    }
    onCombo(target, combo);
    return "captured";
  });

  useEffect(() => {
    if (!capturing) return;
    // Set once the capture has ended by a key; keys until the view has caught up are swallowed.
    let ended = false;
    let handedOver = false;
    void pauseHotkeys(true).catch(ignore);
    const listener = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      if (ended) return;
      const outcome = onKey(event);
      if (outcome === "ignore") return;
      ended = true;
      handedOver = outcome === "captured";
      setTarget(null);
    };
    window.addEventListener("keydown", listener, true);
    return () => {
      window.removeEventListener("keydown", listener, true);
      if (!handedOver) void resumeHotkeys();
    };
  }, [capturing]);

  const toggle = (next: T) => {
    setRefused(null);
    setTarget((current) => (current === next ? null : next));
  };
  const stop = () => setTarget(null);
  // A hint belongs to the capture it was given in.
  const hint = refused !== null && refused.target === target ? refused.hint : null;
  return { target, toggle, stop, hint };
}
