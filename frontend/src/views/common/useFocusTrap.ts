// Focus of a modal dialog: when it opens, focus moves into it (to its first control, or to the
// dialog itself); Tab and Shift+Tab cycle inside it and focus that lands outside is brought
// back; when it closes, focus returns to the element that had it before, if it is still there,
// else to a fallback that outlives the dialog.
import { useEffect, useEffectEvent, type RefObject } from "react";
import { rescueFocus, tabbables } from "./focusReturn";

/** Keeps focus inside the element of `ref` while it is mounted (give it `tabIndex={-1}`). */
export function useFocusTrap(ref: RefObject<HTMLElement | null>, fallback?: RefObject<HTMLElement | null>): void {
  // The fallback as drawn when the dialog goes, not when it opened.
  const home = useEffectEvent(() => fallback?.current);
  useEffect(() => {
    const root = ref.current;
    if (!root) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const enter = () => (tabbables(root)[0] ?? root).focus();
    if (!root.contains(document.activeElement)) enter();

    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Tab" || event.defaultPrevented) return;
      const list = tabbables(root);
      const first = list[0];
      const last = list[list.length - 1];
      const current = document.activeElement;
      if (!first || !last) {
        event.preventDefault();
        root.focus();
      } else if (event.shiftKey && (current === first || current === root || !root.contains(current))) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (current === last || !root.contains(current))) {
        event.preventDefault();
        first.focus();
      }
    };
    const onFocusIn = (event: FocusEvent) => {
      if (event.target instanceof Node && !root.contains(event.target)) enter();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("focusin", onFocusIn);
      rescueFocus(root, before, home());
    };
  }, [ref]);
}
