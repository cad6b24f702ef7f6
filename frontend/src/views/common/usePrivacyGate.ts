// The camera picture's privacy gate, the scan-zone tab's and the wizard's camera step's:
// showing the picture takes a warning and a countdown, hiding it is at once (a key, a switch or
// Esc), and the gate starts afresh whenever the picture shows or the scanner goes away. Each
// closing (a dialog cancelled, the countdown over, the picture hidden, a dialog gone with the
// scanner) hands the focus back, once the change is drawn, to what opened the warning, else to
// the view's camera key as drawn then (the key that hides the picture once it shows), so that
// the focus never stays on the page's body with a key that went. What opened the warning
// serves that one closing only: a later one never returns to it.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { rescueFocus } from "./focusReturn";
import { useEscapeToClose } from "./useEscapeToClose";

/** Seconds from the warning's "show" to the picture. */
export const privacyCountdown = 3;

export type GateDialog = "none" | "warning" | "countdown";

export interface PrivacyGate {
  dialog: GateDialog;
  /** Seconds left in the countdown. */
  countdown: number;
  /** Hides the picture (and any dialog), or asks for the warning when it is hidden. */
  toggleCamera: () => void;
  /** Shows the warning (again, over a countdown that runs). */
  openWarning: () => void;
  /** The warning's "show": the countdown starts afresh. */
  startCountdown: () => void;
  /** A dialog's cancel: closes it; the picture stays as it is. */
  cancel: () => void;
  /** Hides the picture and closes any dialog. */
  hide: () => void;
}

/**
 * `setPrivacy(true)` hides the picture (the main window's privacy flag, or a view's own);
 * `cameraKey` is the view's key that shows and hides it.
 */
export function usePrivacyGate(
  cameraOpen: boolean,
  hasState: boolean,
  setPrivacy: (privacy: boolean) => void,
  cameraKey: RefObject<HTMLElement | null>,
): PrivacyGate {
  const [dialog, setDialog] = useState<GateDialog>("none");
  const [countdown, setCountdown] = useState(privacyCountdown);
  // What had the focus when the warning opened, until the closing that follows it.
  const opener = useRef<Element | null>(null);
  // Counts the closings; each hands the focus back once it is drawn, as the key that had the
  // focus may be gone and the one to return to may be new.
  const [closings, setClosings] = useState(0);

  useLayoutEffect(() => {
    if (closings === 0) return;
    const from = opener.current;
    opener.current = null;
    rescueFocus(null, from instanceof HTMLElement ? from : null, cameraKey.current);
  }, [closings, cameraKey]);

  const resetGate = () => {
    setDialog("none");
    setCountdown(privacyCountdown);
  };
  const cancel = () => {
    resetGate();
    setClosings((count) => count + 1);
  };
  const hide = () => {
    cancel();
    setPrivacy(true);
  };
  const openWarning = () => {
    opener.current = document.activeElement;
    setDialog("warning");
  };

  useEffect(() => {
    if (dialog !== "countdown") return;
    const timer = setTimeout(() => {
      if (countdown > 1) {
        setCountdown(countdown - 1);
        return;
      }
      setDialog("none");
      setCountdown(privacyCountdown);
      setPrivacy(false);
      setClosings((count) => count + 1);
    }, 1000);
    return () => clearTimeout(timer);
  }, [dialog, countdown, setPrivacy]);

  // Whenever the camera becomes visible, the gate starts afresh.
  const [wasOpen, setWasOpen] = useState(cameraOpen);
  if (wasOpen !== cameraOpen) {
    setWasOpen(cameraOpen);
    if (cameraOpen) resetGate();
  }

  // The scanner stopped (or is restarting): the picture is gone, and so are the gate's dialog
  // (a closing like any other) and the "камера открыта" marker; the next picture needs the
  // warning and the countdown again.
  const [hadState, setHadState] = useState(hasState);
  if (hadState !== hasState) {
    setHadState(hasState);
    if (!hasState) {
      if (dialog === "none") resetGate();
      else cancel();
    }
  }
  useEffect(() => {
    if (!hasState && cameraOpen) setPrivacy(true);
  }, [hasState, cameraOpen, setPrivacy]);

  useEscapeToClose(hide, dialog !== "none" || cameraOpen);

  return {
    dialog,
    countdown,
    toggleCamera: () => (cameraOpen || dialog !== "none" ? hide() : openWarning()),
    openWarning,
    startCountdown: () => {
      setCountdown(privacyCountdown);
      setDialog("countdown");
    },
    cancel,
    hide,
  };
}
