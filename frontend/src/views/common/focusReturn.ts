// Where the focus goes when what held it goes away (a layer closes, a control is removed or
// disabled): never to the page's body, where the keyboard reaches nothing, but back to what
// opened the layer or to the nearest control that makes sense there.
import { useEffect, type RefObject } from "react";

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

/** The elements inside `root` that Tab reaches, in document order. */
export function tabbables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => element.getClientRects().length > 0);
}

/** Whether `element` can take the focus now: in the page, enabled and drawn. */
function takesFocus(element: HTMLElement): boolean {
  return element.isConnected && element.matches(FOCUSABLE) && element.closest("[inert]") === null && element.getClientRects().length > 0;
}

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

/**
 * Where a control that went stood, from its ancestors as they were (innermost first): the
 * controls of the nearest one still in the page (what took its place), then, further out, each
 * keyboard region's (`data-focus-region`) own stable control (`data-focus-home`) and its
 * other controls.
 */
function* successors(ancestors: readonly HTMLElement[]): Generator<HTMLElement> {
  let nearest = true;
  for (const ancestor of ancestors) {
    if (!ancestor.isConnected) continue;
    const region = ancestor.hasAttribute("data-focus-region");
    if (region) {
      for (const home of ancestor.querySelectorAll<HTMLElement>("[data-focus-home]")) {
        if (home.closest("[data-focus-region]") === ancestor) yield home;
      }
    }
    if (nearest || region) yield* tabbables(ancestor);
    nearest = false;
  }
}

/**
 * The page's guard: whenever the focused control leaves the page, or is disabled, and the
 * focus falls to the body with it, the focus goes back to that control once it takes it again
 * (a task that disabled it ended), or, once it is gone, to its successor (see successors). It
 * looks once a change is committed, so the hand-backs that run with the change come first:
 * layout effects (a layer closed by a later answer hands its focus back in one, as the privacy
 * gate does) and every effect of a press's own change (a dialog, the focus trap, the menu). It
 * never undoes a focus the user or the page moved on purpose (a click elsewhere, a blur), costs
 * nothing while the focus is not on the body, and leaves a window without focus alone.
 * Returns what removes it.
 */
export function guardFocus(): () => void {
  // The control that has the focus, or lost it to the body by going, with its ancestors as
  // they were then (innermost first, up to the body): once it went, they tell where it stood.
  let held: { element: HTMLElement; ancestors: HTMLElement[] } | null = null;
  const onBody = () => document.activeElement === null || document.activeElement === document.body;

  const onFocusIn = (event: FocusEvent) => {
    const element = event.target;
    if (!(element instanceof HTMLElement)) {
      held = null;
      return;
    }
    const ancestors: HTMLElement[] = [];
    for (let node = element.parentElement; node && node !== document.body; node = node.parentElement) ancestors.push(node);
    held = { element, ancestors };
  };
  // Focus that leaves for nothing while its control still takes it was moved on purpose. A
  // control that goes or is disabled has gone or lost it by the time this looks.
  const onFocusOut = (event: FocusEvent) => {
    if (event.relatedTarget !== null) return;
    const element = event.target;
    queueMicrotask(() => {
      if (held?.element === element && onBody() && takesFocus(held.element)) held = null;
    });
  };
  // A press anywhere while the focus is on the body is the user's choice of where to go.
  const onPointerDown = () => {
    if (onBody()) held = null;
  };

  // Called after each change of the page is drawn; costs nothing unless the focus fell to the body.
  const settle = () => {
    if (!held || !onBody() || !document.hasFocus()) return;
    const { element, ancestors } = held;
    if (element.isConnected) {
      if (takesFocus(element)) element.focus();
      return;
    }
    held = null;
    for (const target of successors(ancestors)) {
      target.focus();
      if (document.activeElement === target) return;
    }
  };
  const observer = new MutationObserver(settle);
  observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["disabled", "hidden", "inert"] });
  document.addEventListener("focusin", onFocusIn, true);
  document.addEventListener("focusout", onFocusOut, true);
  document.addEventListener("pointerdown", onPointerDown, true);
  return () => {
    observer.disconnect();
    document.removeEventListener("focusin", onFocusIn, true);
    document.removeEventListener("focusout", onFocusOut, true);
    document.removeEventListener("pointerdown", onPointerDown, true);
  };
}
