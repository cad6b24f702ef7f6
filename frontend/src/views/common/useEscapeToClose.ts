// Escape closes a view that sits over the others (the log drawer, the model viewer, a privacy
// gate's dialog or open camera): the key's default is prevented, so views underneath that
// check it leave the press alone. `active` false leaves Escape to others.
import { useEffect, useEffectEvent } from "react";

export function useEscapeToClose(onClose: () => void, active = true): void {
  const close = useEffectEvent(onClose);
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active]);
}
