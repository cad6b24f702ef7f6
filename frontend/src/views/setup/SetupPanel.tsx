// Preparing the Python environment of an installed scanner from the window.
import { Row, Section, type SetupProgress } from "../../lib";
import { Cpu } from "../../lib/icons";
import { systemTexts } from "../../lib/platform";
import { setupHeadText, setupMetaText, setupPercent } from "../../lib/setupProgress";
import { useStudioActions } from "../../state/studioContext";
import { useEnvironmentSetup } from "../common/useEnvironmentSetup";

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
  const { refresh: onReady } = useStudioActions();
  const { progress, running, pythonMissing, error, run } = useEnvironmentSetup(onReady);

  const hint = pythonMissing
    ? `${systemTexts.installPythonHint} ${PYTHON_SITE}.`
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
