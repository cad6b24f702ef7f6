// Where the focus goes when what held it goes away (a layer closes, a control is removed or
// hidden): never to the page's body, where the keyboard reaches nothing, but back to what
// opened the layer or to the nearest control that makes sense there. A control that is only
// disabled keeps it (lib/controls.tsx).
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

/** The homes (`data-focus-home`) of the keyboard regions (`data-focus-region`) that are `root` or lie inside it. */
function* homesIn(root: HTMLElement): Generator<HTMLElement> {
  for (const home of root.querySelectorAll<HTMLElement>("[data-focus-home]")) {
    const region = home.closest("[data-focus-region]");
    if (region !== null && root.contains(region)) yield home;
  }
}

/**
 * Where a control stood, from its ancestors as they were (innermost first): the nearest one
 * still in the page (what took its place), its regions' stable controls (`data-focus-home`:
 * when the nearest is a keyboard region, `data-focus-region`, or holds some) before its other
 * controls; then each region around it, its home first; and last, so that the focus never
 * stays on the body, the controls of every ancestor from the inside out.
 */
function* successors(ancestors: readonly HTMLElement[]): Generator<HTMLElement> {
  const standing = ancestors.filter((ancestor) => ancestor.isConnected);
  const [nearest] = standing;
  if (nearest) {
    yield* homesIn(nearest);
    yield* tabbables(nearest);
  }
  // The nearest was looked through above, whether it is a region or not.
  for (const region of standing.slice(1)) {
    if (!region.hasAttribute("data-focus-region")) continue;
    yield* homesIn(region);
    yield* tabbables(region);
  }
  for (const ancestor of standing) yield* tabbables(ancestor);
}

/**
 * The page's guard: whenever the focused control leaves the page (or is hidden) and the focus
 * falls to the body with it, the focus goes to the nearest control that takes it (see
 * successors), and that control is held like any other, so that it hands the focus on in turn
 * when it goes too. A control the page disables keeps its focus (lib/controls.tsx), so a
 * disabled control is no concern of the guard's. It looks once a change is committed, so the
 * hand-backs that run with the change come first: layout effects (a layer closed by a later
 * answer hands its focus back in one, as the privacy gate does) and every effect of a press's
 * own change (a dialog, the focus trap, the menu). It never undoes a focus the user or the
 * page moved on purpose (a press elsewhere, a blur, Tab), costs nothing while the focus is not
 * on the body, and waits while the window has no focus: the control may go meanwhile, and the
 * guard looks again when the window gets the focus back. Returns what removes it.
 */
export function guardFocus(): () => void {
  // The control that has the focus, or lost it by going, with its ancestors as they were then
  // (innermost first, up to the body): once it went, they tell where it stood. Every focus
  // counts, the guard's own moves included.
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
  // The focus leaving for nothing: once the change is drawn, settle tells a control that went
  // (or was hidden) from one left on purpose.
  const onFocusOut = (event: FocusEvent) => {
    if (event.relatedTarget !== null) return;
    const element = event.target;
    queueMicrotask(() => {
      if (held?.element === element) settle();
    });
  };
  // A press anywhere while the focus is on the body is the user's choice of where to go.
  const onPointerDown = () => {
    if (onBody()) held = null;
  };

  // Called after each change of the page is drawn and when the window gets the focus back;
  // costs nothing unless the focus fell to the body.
  const settle = () => {
    if (!held || !onBody() || !document.hasFocus()) return;
    const { element, ancestors } = held;
    held = null;
    // A control that still takes the focus was left on purpose (a blur).
    if (takesFocus(element)) return;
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
  window.addEventListener("focus", settle);
  return () => {
    observer.disconnect();
    document.removeEventListener("focusin", onFocusIn, true);
    document.removeEventListener("focusout", onFocusOut, true);
    document.removeEventListener("pointerdown", onPointerDown, true);
    window.removeEventListener("focus", settle);
  };
}
