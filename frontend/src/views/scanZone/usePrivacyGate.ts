// The camera picture's privacy gate: showing it takes a warning and a countdown, hiding it is
// at once (a button, the switch or Esc), and the gate starts afresh whenever the picture shows
// or the scanner goes away. When a dialog goes (cancelled, or the countdown over) or Escape
// hides the picture, the focus returns to the control that opened the warning, else to the
// tool bar's camera key, instead of falling to the page's body with the dialog's key.
import { useEffect, useRef, useState, type RefObject } from "react";
import { rescueFocus } from "../common/focusReturn";
import { useEscapeToClose } from "../common/useEscapeToClose";
import { privacyCountdown } from "./scanZone";

export type GateDialog = "none" | "warning" | "countdown";

export interface PrivacyGate {
  dialog: GateDialog;
  /** Seconds left in the countdown. */
  countdown: number;
  /** Hides the picture (and any dialog), or asks for the warning when it is hidden. */
  toggleCamera: () => void;
  /** The warning's "show": starts the countdown. */
  startCountdown: () => void;
  /** A dialog's "отмена": closes it; the picture stays as it is. */
  cancel: () => void;
}

type Ref = RefObject<HTMLElement | null>;

/** Gives the focus back to `opener`, else to the camera key, when it is lost or in the dialog going. */
function focusBack(opener: RefObject<Element | null>, dialogBox: Ref, cameraKey: Ref): void {
  const before = opener.current instanceof HTMLElement ? opener.current : null;
  rescueFocus(dialogBox.current, before, cameraKey.current);
}

/** `dialogBox` is for the dialog shown, `cameraKey` the tool bar's key that shows and hides the picture. */
export function usePrivacyGate(
  cameraOpen: boolean,
  hasState: boolean,
  setPrivacy: (privacy: boolean) => void,
  dialogBox: Ref,
  cameraKey: Ref,
): PrivacyGate {
  const [dialog, setDialog] = useState<GateDialog>("none");
  const [countdown, setCountdown] = useState(privacyCountdown);
  // What had the focus when the warning opened.
  const opener = useRef<Element | null>(null);

  const resetGate = () => {
    setDialog("none");
    setCountdown(privacyCountdown);
  };

  const toggleCamera = () => {
    if (cameraOpen || dialog !== "none") {
      resetGate();
      setPrivacy(true);
    } else {
      opener.current = document.activeElement;
      setDialog("warning");
    }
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
      focusBack(opener, dialogBox, cameraKey);
    }, 1000);
    return () => clearTimeout(timer);
  }, [dialog, countdown, setPrivacy, dialogBox, cameraKey]);

  // Whenever the camera becomes visible, the gate starts afresh.
  const [wasOpen, setWasOpen] = useState(cameraOpen);
  if (wasOpen !== cameraOpen) {
    setWasOpen(cameraOpen);
    if (cameraOpen) resetGate();
  }

  // The scanner stopped (or is restarting): the picture is gone, and so are the gate's dialog
  // and the "камера открыта" marker; the next picture needs the warning and the countdown again.
  const [hadState, setHadState] = useState(hasState);
  if (hadState !== hasState) {
    setHadState(hasState);
    if (!hasState) resetGate();
  }
  useEffect(() => {
    if (!hasState && cameraOpen) setPrivacy(true);
  }, [hasState, cameraOpen, setPrivacy]);

  useEscapeToClose(() => {
    resetGate();
    setPrivacy(true);
    focusBack(opener, dialogBox, cameraKey);
  }, dialog !== "none" || cameraOpen);

  const cancel = () => {
    resetGate();
    focusBack(opener, dialogBox, cameraKey);
  };

  return { dialog, countdown, toggleCamera, startCountdown: () => setDialog("countdown"), cancel };
}
