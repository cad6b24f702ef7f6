// Preparing the Python environment of an installed scanner from the window.
import { useRef, useState } from "react";
import {
  Row,
  Section,
  errorText,
  listenEvent,
  setupEnvironment,
  type SetupProgress,
} from "../lib";
import { Cpu } from "../lib/icons";
import { setupHeadText, setupMetaText, setupPercent, toSetupProgress } from "./setupProgress";
import { useStudio } from "./studioContext";

const PYTHON_SITE = "https://www.python.org/downloads/";

/** The progress line of a running setup (also used by the onboarding wizard). */
export function SetupProgressBar({ progress }: { progress: SetupProgress }) {
  const percent = setupPercent(progress);
  const meta = setupMetaText(progress);
  return (
    <div className="release-progress" role="status">
      <div className="setup-prog-head">
        <span>{setupHeadText(progress)}</span>
        {meta !== null && <span className="setup-prog-meta mono">{meta}</span>}
      </div>
      {percent === null ? (
        <progress aria-label="Настройка окружения Python" max={100} />
      ) : (
        <progress aria-label="Настройка окружения Python" max={100} value={percent} />
      )}
    </div>
  );
}

export function SetupPanel() {
  // The environment being ready makes both polls call at once.
  const { refresh: onReady } = useStudio();
  const [progress, setProgress] = useState<SetupProgress | null>(null);
  const [running, setRunning] = useState(false);
  const [pythonMissing, setPythonMissing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const runningNow = useRef(false);

  // Not a task of the runner: a setup takes minutes and must not block the rest of the window.
  const run = async (installPython: boolean) => {
    if (runningNow.current) return;
    runningNow.current = true;
    setRunning(true);
    setError(null);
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

  const hint = pythonMissing
    ? `Нужен 64-битный Python 3.11–3.13. Установите Python 3.12 через winget или скачайте его с ${PYTHON_SITE}.`
    : "Pelmox подготовит окружение и установит зависимости (PyTorch ~2.6 ГБ). Для загрузки нужен интернет.";

  return (
    <div className="body environment-setup">
      <Section title="Настройка сканера" icon={Cpu}>
        <Row label="Окружение Python" hint={hint}>
          <button type="button" className="key primary sm" disabled={running} onClick={() => void run(pythonMissing)}>
            {pythonMissing ? "Установить Python 3.12" : "Настроить окружение"}
          </button>
          {pythonMissing && (
            <button type="button" className="key sm" disabled={running} onClick={() => void run(false)}>
              Проверить снова
            </button>
          )}
        </Row>
        {progress && <SetupProgressBar progress={progress} />}
        {error !== null && (
          <p className="error sm" role="alert">
            {error}
          </p>
        )}
      </Section>
    </div>
  );
}
