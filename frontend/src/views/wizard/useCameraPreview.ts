// The camera step's guarded picture: the privacy gate the scan-zone tab has (hidden, the
// warning, a three-second countdown, the focus handed back at each closing), then live frames
// fetched one at a time until it is hidden. A scanner that goes away hides it again, so the
// picture after a restart comes only through the warning and the countdown.
import { useEffect, useState, type RefObject } from "react";
import { apiGetImageDataUrl } from "../../lib";
import { usePrivacyGate, type PrivacyGate } from "../common/usePrivacyGate";

export const FRAME_GAP_MS = 90;

export type CameraMode = "hidden" | "warn" | "cd" | "live";

export interface CameraPreview extends PrivacyGate {
  mode: CameraMode;
  /** The last frame's data URL, null before the first. */
  frame: string | null;
}

const dialogModes = { none: "hidden", warning: "warn", countdown: "cd" } as const;

/** `cameraKey` is the step's key that opens the warning or, once the picture shows, hides it. */
export function useCameraPreview(present: boolean, cameraKey: RefObject<HTMLElement | null>): CameraPreview {
  const [privacy, setPrivacy] = useState(true);
  const live = !privacy;
  const gate = usePrivacyGate(live, present, setPrivacy, cameraKey);
  const [frame, setFrame] = useState<string | null>(null);

  // A hidden picture is dropped: the next opening starts with "Загрузка…".
  if (!live && frame !== null) setFrame(null);

  // Live frames, one at a time, 90 ms after the previous one settled.
  useEffect(() => {
    if (!live) return;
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
  }, [live]);

  return { ...gate, mode: live ? "live" : dialogModes[gate.dialog], frame };
}
