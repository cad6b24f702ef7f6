// The scanner's current camera frame, fetched one request at a time: the next fetch starts a
// period after the previous one started (at least 8 ms after it ended), so a slow scanner
// slows the rate instead of queueing requests. Mounted only while the picture may be seen.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { apiGetImageDataUrl } from "../../lib";
import { HIDDEN_RETRY_MS, framePeriod, nextFrameWait } from "./scanZone";

export const CAMERA_FRAME_PATH = "/preview/camera.jpg";

export interface CameraFrameProps {
  fast: boolean;
  /** The frame's width / height, or undefined when no frame is known. */
  onAspect: (aspect: number | undefined) => void;
}

export function CameraFrame({ fast, onAspect }: CameraFrameProps) {
  const [picture, setPicture] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const report = useRef(onAspect);
  useLayoutEffect(() => {
    report.current = onAspect;
  });

  useEffect(() => {
    const period = framePeriod(fast);
    let alive = true;
    let timer: ReturnType<typeof setTimeout> | undefined;

    const step = async () => {
      timer = undefined;
      if (document.hidden) {
        timer = setTimeout(step, HIDDEN_RETRY_MS);
        return;
      }
      const started = performance.now();
      try {
        const url = await apiGetImageDataUrl(CAMERA_FRAME_PATH);
        if (!alive) return;
        // An empty answer: the scanner has no frame yet; the last aspect ratio stays.
        setPicture(url || null);
        setFailed(false);
      } catch {
        if (!alive) return;
        setPicture(null);
        setFailed(true);
        report.current(undefined);
      }
      timer = setTimeout(step, nextFrameWait(period, performance.now() - started));
    };
    void step();

    return () => {
      alive = false;
      if (timer !== undefined) clearTimeout(timer);
      report.current(undefined);
    };
  }, [fast]);

  return (
    <div className="cam-frame">
      {picture ? (
        <img
          className="cam-img"
          src={picture}
          alt="Кадр камеры"
          draggable={false}
          onLoad={(event) => {
            const { naturalWidth: w, naturalHeight: h } = event.currentTarget;
            if (w > 0 && h > 0) report.current(w / h);
          }}
          onError={() => {
            setPicture(null);
            setFailed(true);
            report.current(undefined);
          }}
        />
      ) : (
        <span className="cam-placeholder note">{failed ? "Кадр с камеры недоступен" : "Загрузка кадра…"}</span>
      )}
      <span className="cam-note">
        <span className="cam-dot" /> камера открыта
      </span>
    </div>
  );
}
