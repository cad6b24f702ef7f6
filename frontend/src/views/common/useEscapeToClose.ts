// Escape closes one layer over the page a press (the log drawer, the 3-D viewer, the
// inspector's menu or question, a privacy gate's dialog or open camera): the one opened last.
// The open layers stand in a stack in the order they opened, and one listener on the window
// hands the key to the top one and prevents its default. A press already taken nearer the
// focus (a text field dropping its typing, a key capture) is left alone, and so is every
// press while no layer is open. `active` false takes the layer out of the stack.
import { useEffect, useEffectEvent } from "react";

const layers: Array<() => void> = [];

function onKey(event: KeyboardEvent): void {
  if (event.key !== "Escape" || event.defaultPrevented) return;
  const top = layers[layers.length - 1];
  if (!top) return;
  event.preventDefault();
  top();
}

export function useEscapeToClose(onClose: () => void, active = true): void {
  const close = useEffectEvent(onClose);
  useEffect(() => {
    if (!active) return;
    const layer = () => close();
    if (layers.length === 0) window.addEventListener("keydown", onKey);
    layers.push(layer);
    return () => {
      layers.splice(layers.indexOf(layer), 1);
      if (layers.length === 0) window.removeEventListener("keydown", onKey);
    };
  }, [active]);
}
