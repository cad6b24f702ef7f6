// The camera picture's privacy gate: showing it takes a warning and a countdown, hiding it is
// at once (a button, the switch or Esc), and the gate starts afresh whenever the picture shows
// or the scanner goes away.
import { useEffect, useState } from "react";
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
  /** Closes the dialog; the picture stays as it is. */
  resetGate: () => void;
}

export function usePrivacyGate(cameraOpen: boolean, hasState: boolean, setPrivacy: (privacy: boolean) => void): PrivacyGate {
  const [dialog, setDialog] = useState<GateDialog>("none");
  const [countdown, setCountdown] = useState(privacyCountdown);

  const resetGate = () => {
    setDialog("none");
    setCountdown(privacyCountdown);
  };

  const toggleCamera = () => {
    if (cameraOpen || dialog !== "none") {
      resetGate();
      setPrivacy(true);
    } else {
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
  }, dialog !== "none" || cameraOpen);

  return { dialog, countdown, toggleCamera, startCountdown: () => setDialog("countdown"), resetGate };
}
