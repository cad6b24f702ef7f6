// The update check and installation behind the updates section and the settings tab's dot.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  appVersion,
  checkForUpdates,
  downloadAndInstallUpdate,
  errorText,
  readCheckUpdatesOnStart,
  subscribeEvent,
  writeCheckUpdatesOnStart,
  type DownloadProgress,
  type ReleaseInfo,
} from "../lib";
import { AUTO_CHECK_DELAY_MS, type UpdateStatus } from "./updates";

export interface Updates {
  version: string;
  release: ReleaseInfo | null;
  status: UpdateStatus;
  error: string | null;
  installing: boolean;
  progress: DownloadProgress | null;
  autoCheck: boolean;
  setAutoCheck: (on: boolean) => void;
  check: () => void;
  install: () => void;
}

export function useUpdates(): Updates {
  const [version, setVersion] = useState("");
  const [release, setRelease] = useState<ReleaseInfo | null>(null);
  const [status, setStatus] = useState<UpdateStatus>("idle");
  const [error, setError] = useState<string | null>(null);
  const [installing, setInstalling] = useState(false);
  const [progress, setProgress] = useState<DownloadProgress | null>(null);
  const [autoCheck, setAutoCheckState] = useState(readCheckUpdatesOnStart);
  const autoCheckDone = useRef(false);
  const inFlight = useRef(false);

  useEffect(() => {
    appVersion().then(setVersion, () => {});
  }, []);

  const check = useCallback(() => {
    if (inFlight.current) return;
    inFlight.current = true;
    setError(null);
    setStatus("checking");
    checkForUpdates()
      .then(
        (result) => {
          if (typeof result?.current_version === "string") setVersion(result.current_version);
          const next = result?.release ?? null;
          setRelease(next);
          setStatus(next ? "available" : "current");
        },
        (failure) => {
          setError(errorText(failure));
          setStatus("error");
        },
      )
      .finally(() => {
        inFlight.current = false;
      });
  }, []);

  useEffect(() => {
    if (!autoCheck || autoCheckDone.current) return;
    const timer = setTimeout(() => {
      autoCheckDone.current = true;
      check();
    }, AUTO_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [autoCheck, check]);

  const setAutoCheck = useCallback((on: boolean) => {
    setAutoCheckState(on);
    writeCheckUpdatesOnStart(on);
  }, []);

  const install = useCallback(() => {
    const target = release;
    if (!target || inFlight.current) return;
    inFlight.current = true;
    setError(null);
    setInstalling(true);
    setProgress(null);
    const stop = subscribeEvent("update-download-progress", (event) => setProgress(event.payload));
    downloadAndInstallUpdate(target.tag)
      .then(
        // The program ends once the installer runs; until then the view stays installing.
        () => {},
        (failure) => {
          setError(errorText(failure));
          setInstalling(false);
          inFlight.current = false;
        },
      )
      .finally(stop);
  }, [release]);

  // One object per change, so the views that read it draw only when something in it changed.
  return useMemo(
    () => ({ version, release, status, error, installing, progress, autoCheck, setAutoCheck, check, install }),
    [version, release, status, error, installing, progress, autoCheck, setAutoCheck, check, install],
  );
}
