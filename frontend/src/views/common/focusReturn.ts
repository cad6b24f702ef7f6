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
 * Where a control stood, from its ancestors as they were (innermost first): the controls of the
 * nearest one still in the page (what took its place), then each keyboard region's
 * (`data-focus-region`) own stable control (`data-focus-home`) and its other controls, and last,
 * so that the focus never stays on the body, those of every ancestor from the inside out.
 */
function* successors(ancestors: readonly HTMLElement[]): Generator<HTMLElement> {
  const standing = ancestors.filter((ancestor) => ancestor.isConnected);
  const [nearest] = standing;
  if (nearest) yield* tabbables(nearest);
  for (const region of standing) {
    if (!region.hasAttribute("data-focus-region")) continue;
    for (const home of region.querySelectorAll<HTMLElement>("[data-focus-home]")) {
      if (home.closest("[data-focus-region]") === region) yield home;
    }
    yield* tabbables(region);
  }
  for (const ancestor of standing) yield* tabbables(ancestor);
}

/**
 * The page's guard: whenever the focused control leaves the page, or is disabled, and the
 * focus falls to the body with it, the focus goes to the nearest control that takes it (see
 * successors). A control only disabled (a task runs) gets it back once it takes it again, if
 * the focus still waits where the guard put it; one that goes hands it, from there too, to
 * what took its place. It looks once a change is committed, so the hand-backs that run with
 * the change come first: layout effects (a layer closed by a later answer hands its focus back
 * in one, as the privacy gate does) and every effect of a press's own change (a dialog, the
 * focus trap, the menu). It never undoes a focus the user or the page moved on purpose (a
 * press elsewhere, a blur, Tab), costs nothing while the focus is neither on the body nor
 * waiting, and leaves a window without focus alone. Returns what removes it.
 */
export function guardFocus(): () => void {
  // The control that has the focus, or lost it by going or being disabled, with its ancestors
  // as they were then (innermost first, up to the body): once it went, they tell where it stood.
  let held: { element: HTMLElement; ancestors: HTMLElement[] } | null = null;
  // Where the guard put the focus while the held control is disabled.
  let waiting: HTMLElement | null = null;
  // Set while the guard itself moves the focus, which is no choice of the user's.
  let moving = false;
  const onBody = () => document.activeElement === null || document.activeElement === document.body;
  const forget = () => {
    held = null;
    waiting = null;
  };
  const move = (target: HTMLElement): boolean => {
    moving = true;
    target.focus();
    moving = false;
    return document.activeElement === target;
  };

  const onFocusIn = (event: FocusEvent) => {
    if (moving) return;
    const element = event.target;
    waiting = null;
    if (!(element instanceof HTMLElement)) {
      held = null;
      return;
    }
    const ancestors: HTMLElement[] = [];
    for (let node = element.parentElement; node && node !== document.body; node = node.parentElement) ancestors.push(node);
    held = { element, ancestors };
  };
  // Focus that leaves for nothing while its control still takes it was moved on purpose. A
  // control that goes or is disabled has gone or lost it by the time this looks; the engine
  // drops the focus of a disabled control only when it next draws, after the change that
  // disabled it, so that is when the guard looks.
  const onFocusOut = (event: FocusEvent) => {
    if (moving || event.relatedTarget !== null) return;
    const element = event.target;
    queueMicrotask(() => {
      if (!(element instanceof HTMLElement) || !onBody() || (held?.element !== element && waiting !== element)) return;
      if (takesFocus(element)) forget();
      else settle();
    });
  };
  // A press anywhere while the focus is on the body, or waits where the guard put it, is the
  // user's choice of where to go.
  const onPointerDown = () => {
    if (onBody() || document.activeElement === waiting) forget();
  };

  // Puts the focus on the first of the successors (see successors) that takes it; that one, or null.
  const toSuccessor = (ancestors: readonly HTMLElement[]): HTMLElement | null => {
    for (const target of successors(ancestors)) if (move(target)) return target;
    return null;
  };

  // Called after each change of the page is drawn; costs nothing unless the focus fell to the
  // body or waits where the guard put it.
  const settle = () => {
    if (!held || (!onBody() && (waiting === null || document.activeElement !== waiting)) || !document.hasFocus()) return;
    const { element, ancestors } = held;
    if (takesFocus(element)) {
      waiting = null;
      move(element);
    } else if (!element.isConnected) {
      forget();
      toSuccessor(ancestors);
    } else if (onBody()) {
      // Disabled (or hidden) for now: wait on the nearest control that takes the focus.
      waiting = toSuccessor(ancestors);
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
