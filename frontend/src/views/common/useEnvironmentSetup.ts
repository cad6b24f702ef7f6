// One run of the Python environment's setup with its progress, shared by the setup panel and
// the wizard. Not a task of the runner: a setup takes minutes and must not block the window,
// so it sets no busy flag and shows no toast; its failure stays beside its key.
import { useRef, useState } from "react";
import { errorText, listenEvent, setupEnvironment, type SetupProgress } from "../../lib";
import { toSetupProgress } from "../../lib/setupProgress";

export interface EnvironmentSetup {
  /** The progress while a run goes on, else null. */
  progress: SetupProgress | null;
  running: boolean;
  /** The last run found no suitable Python. */
  pythonMissing: boolean;
  /** The failure text of the last run. */
  error: string | null;
  /** Runs the setup once (a second call while one runs does nothing); `onReady` when it is ready. */
  run: (installPython: boolean) => Promise<void>;
}

export function useEnvironmentSetup(onReady: () => void): EnvironmentSetup {
  const [progress, setProgress] = useState<SetupProgress | null>(null);
  const [running, setRunning] = useState(false);
  const [pythonMissing, setPythonMissing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const runningNow = useRef(false);

  const run = async (installPython: boolean) => {
    if (runningNow.current) return;
    runningNow.current = true;
    setRunning(true);
    setError(null);
    // The first stage shows at once, before any event.
    setProgress({ stage: installPython ? "installing_python" : "finding_python" });
    let unlisten: (() => void) | null = null;
    try {
      unlisten = await listenEvent("environment-setup-progress", (event) => setProgress(toSetupProgress(event.payload)));
    } catch {
      // Without the events the bar stays at its first stage; the setup itself still runs.
    }
    try {
      const ready = await setupEnvironment(installPython);
      if (ready === false) {
        setPythonMissing(true);
      } else {
        setPythonMissing(false);
        onReady();
      }
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      unlisten?.();
      setProgress(null);
      setRunning(false);
      runningNow.current = false;
    }
  };

  return { progress, running, pythonMissing, error, run };
}
