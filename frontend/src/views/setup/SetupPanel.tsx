// Preparing the Python environment of an installed scanner from the window.
import { Button, Row, Section } from "../../lib";
import { Cpu } from "../../lib/icons";
import { systemTexts } from "../../lib/platform";
import { useStudioActions } from "../../state/studioContext";
import { SetupProgressBar } from "../common/SetupProgressBar";
import { useEnvironmentSetup } from "../common/useEnvironmentSetup";

const PYTHON_SITE = "https://www.python.org/downloads/";

/** `aboveView`: a view follows the panel, which then keeps to its content's height. */
export function SetupPanel({ aboveView }: { aboveView: boolean }) {
  // The environment being ready makes both polls call at once.
  const { refresh: onReady } = useStudioActions();
  const { progress, running, pythonMissing, error, run } = useEnvironmentSetup(onReady);

  const hint = pythonMissing
    ? `${systemTexts.installPythonHint} ${PYTHON_SITE}.`
    : "Pelmox подготовит окружение и установит зависимости (PyTorch ~2.6 ГБ). Для загрузки нужен интернет.";

  return (
    <div className={aboveView ? "body environment-setup above-view" : "body environment-setup"}>
      <Section title="Настройка сканера" icon={Cpu}>
        <Row label="Окружение Python" hint={hint}>
          <Button type="button" className="key primary sm" disabled={running} onClick={() => void run(pythonMissing)}>
            {pythonMissing ? "Установить Python 3.12" : "Настроить окружение"}
          </Button>
          {pythonMissing && (
            <Button type="button" className="key sm" disabled={running} onClick={() => void run(false)}>
              Проверить снова
            </Button>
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
