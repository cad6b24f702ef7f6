// Where the focus goes when what held it goes away (a layer closes, a control is removed):
// never to the page's body, where the keyboard reaches nothing, but back to what opened the
// layer or to the nearest control that makes sense there.
import { useEffect, type RefObject } from "react";

/** Whether the focus is lost: on the page's body (or nowhere), or inside `going`, an element about to go. */
export function focusLost(going: Element | null): boolean {
  const now = document.activeElement;
  return now === null || now === document.body || (going?.contains(now) ?? false);
}

/** When the focus is lost (see focusLost), puts it on the first of `targets` that takes it. */
export function rescueFocus(going: Element | null, ...targets: ReadonlyArray<HTMLElement | null | undefined>): void {
  if (!focusLost(going)) return;
  for (const target of targets) {
    if (!target?.isConnected || target === document.body || going?.contains(target)) continue;
    target.focus();
    if (document.activeElement === target) return;
  }
}

/**
 * For a layer that is open while mounted: when it goes with the focus inside it (or lost), the
 * focus returns to the element that had it when the layer opened, else to `fallback` (an
 * element that outlives the layer). Call it
 * before any effect that moves the focus into the layer.
 */
export function useFocusReturn(root: RefObject<HTMLElement | null>, fallback?: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const node = root.current;
    const home = fallback?.current;
    return () => rescueFocus(node, before, home);
  }, [root, fallback]);
}
