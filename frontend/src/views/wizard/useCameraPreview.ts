// The camera step's guarded picture: hidden, the warning, a three-second countdown, then live
// frames fetched one at a time until it is hidden. A scanner that goes away hides it again, so
// the picture after a restart comes only through the warning and the countdown.
import { useEffect, useState } from "react";
import { apiGetImageDataUrl } from "../../lib";

export const COUNTDOWN_S = 3;
export const FRAME_GAP_MS = 90;

export type CameraMode = "hidden" | "warn" | "cd" | "live";

export interface CameraPreview {
  mode: CameraMode;
  countdown: number;
  /** The last frame's data URL, null before the first. */
  frame: string | null;
  /** Hides the picture and drops the countdown and the frame. */
  hide: () => void;
  /** Shows the warning. */
  warn: () => void;
  /** The warning's "cancel". */
  cancelWarning: () => void;
  /** The warning's "show": the countdown starts afresh. */
  startCountdown: () => void;
}

export function useCameraPreview(present: boolean): CameraPreview {
  const [mode, setMode] = useState<CameraMode>("hidden");
  const [countdown, setCountdown] = useState(COUNTDOWN_S);
  const [frame, setFrame] = useState<string | null>(null);

  const hide = () => {
    setMode("hidden");
    setCountdown(COUNTDOWN_S);
    setFrame(null);
  };

  // The scanner stopped: the camera is hidden again.
  if (!present && mode !== "hidden") hide();

  // The countdown: one second a step, then the camera opens.
  useEffect(() => {
    if (mode !== "cd") return;
    const timer = setTimeout(() => {
      if (countdown - 1 <= 0) {
        setMode("live");
        setCountdown(COUNTDOWN_S);
      } else {
        setCountdown(countdown - 1);
      }
    }, 1000);
    return () => clearTimeout(timer);
  }, [mode, countdown]);

  // Live frames, one at a time, 90 ms after the previous one settled.
  useEffect(() => {
    if (mode !== "live") return;
    let current = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const step = () => {
      apiGetImageDataUrl("/preview/camera.jpg")
        .then(
          (url) => {
            if (current && url) setFrame(url);
          },
          () => {
            // A failed fetch keeps the last picture.
          },
        )
        .finally(() => {
          if (current) timer = setTimeout(step, FRAME_GAP_MS);
        });
    };
    step();
    return () => {
      current = false;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [mode]);

  return {
    mode,
    countdown,
    frame,
    hide,
    warn: () => setMode("warn"),
    cancelWarning: () => setMode("hidden"),
    startCountdown: () => {
      setCountdown(COUNTDOWN_S);
      setMode("cd");
    },
  };
}
