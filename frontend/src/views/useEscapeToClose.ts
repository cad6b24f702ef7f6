// Escape closes a view that sits over the others (the log drawer, the model viewer): the key's
// default is prevented, so views underneath that check it leave the press alone.
import { useEffect } from "react";

export function useEscapeToClose(onClose: () => void): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
}
