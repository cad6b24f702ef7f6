// The first-run wizard: seven steps from the welcome to the first quick pad, each one can be
// skipped. This is its frame: the steps, the navigation, the header and footer, the polls that
// several steps read, and the rule that the effects switched off for the test scan are back
// before step 3 is left.
import { useState } from "react";
import { itemIdText, apiGetCameras, apiGetWarudoPlugin, backendCommand, usePoll, type ItemId } from "../../lib";
import { useStudio, useStudioActions } from "../../state/studioContext";
import { useEnvironmentSetup } from "../common/useEnvironmentSetup";
import { cameraSource, isWebcamSource } from "../../lib/camera";
import { CameraStep } from "./CameraStep";
import { EffectsStep } from "./EffectsStep";
import { HqStep } from "./HqStep";
import { PadsStep } from "./PadsStep";
import { ScanStep } from "./ScanStep";
import { SetupStep } from "./SetupStep";
import { useTestScanEffects } from "./useTestScanEffects";
import { StepNav } from "./parts";
import { useTestItem } from "./useTestItem";
import { WelcomeStep } from "./WelcomeStep";
import { LAST_STEP, forwardLabel, pluginCurrent, stepDone } from "./wizard";
import "./wizard.css";

export const PLUGIN_POLL_FAST_MS = 3500;
export const PLUGIN_POLL_SLOW_MS = 12000;
export const CAMERA_POLL_FAST_MS = 5000;
export const CAMERA_POLL_SLOW_MS = 15000;

const ignore = () => {};

export function Wizard() {
  const { theme, state, backend, settings, busy, pads, scanKey, clearKey } = useStudio(
    "theme", "state", "backend", "settings", "busy", "pads", "scanKey", "clearKey");
  const { setTheme, task, refresh: onEnvironmentReady, onFinishOnboarding: onFinish, updateSettings, onSavePads } = useStudioActions();
  const [step, setStep] = useState(0);
  const [direction, setDirection] = useState<"fwd" | "back">("fwd");
  const [pluginRefresh, setPluginRefresh] = useState(0);
  const [cameraRefresh, setCameraRefresh] = useState(0);
  const plugin = usePoll(apiGetWarudoPlugin, step === 1 ? PLUGIN_POLL_FAST_MS : PLUGIN_POLL_SLOW_MS, pluginRefresh);
  const cameras = usePoll(apiGetCameras, step === 2 ? CAMERA_POLL_FAST_MS : CAMERA_POLL_SLOW_MS, cameraRefresh);

  // ---- the environment
  const [setupStarted, setSetupStarted] = useState(() => backend?.installed === true && backend.needs_setup === true);
  const setup = useEnvironmentSetup(() => {
    onEnvironmentReady();
    backendCommand("start").catch(ignore);
  });
  const runSetup = () => {
    setSetupStarted(true);
    void setup.run(setup.pythonMissing);
  };

  // ---- the test item: the first item that was not there when the wizard first saw the scanner
  const { testId, item } = useTestItem(state, step);

  // The test item whose HQ upgrade was asked for here; kept until the wizard ends or it fails.
  const [hqRequestedFor, setHqRequestedFor] = useState<string | null>(null);

  // ---- the effects, off during the test scan
  const effects = useTestScanEffects(state, step, testId, task);
  const { restoreEffects } = effects;

  // ---- moving
  const goToStep = async (target: number) => {
    if (step === 3 && target !== 3 && !(await restoreEffects())) return;
    setDirection(target >= step ? "fwd" : "back");
    setStep(target);
  };

  const finishWizard = async (itemId?: ItemId) => {
    if (!(await restoreEffects())) return;
    onFinish(itemId);
  };

  const source = cameraSource(settings, state);
  const stopped = backend?.state === "stopped";
  const warudoReady = state?.warudo_connected === true && pluginCurrent(plugin.value);

  let content;
  switch (step) {
    case 0:
      content = <WelcomeStep theme={theme} setTheme={setTheme} onStart={() => void goToStep(1)} />;
      break;
    case 1:
      content = (
        <SetupStep
          state={state}
          backend={backend}
          plugin={plugin}
          onPluginInstalled={() => setPluginRefresh((n) => n + 1)}
          setup={setup}
          setupStarted={setupStarted}
          onSetup={runSetup}
          webcam={isWebcamSource(source)}
          busy={busy}
          task={task}
        />
      );
      break;
    case 2:
      content = (
        <CameraStep
          state={state}
          backend={backend}
          settings={settings}
          updateSettings={updateSettings}
          cameras={cameras}
          onCamerasChanged={() => setCameraRefresh((n) => n + 1)}
          busy={busy}
          task={task}
        />
      );
      break;
    case 3:
      content = <ScanStep state={state} stopped={stopped} item={item} scanKey={scanKey} busy={busy} task={task} />;
      break;
    case 4:
      content = (
        <HqStep
          state={state}
          item={item}
          requestedFor={hqRequestedFor}
          setRequestedFor={setHqRequestedFor}
          onNext={() => void goToStep(5)}
          busy={busy}
          task={task}
        />
      );
      break;
    case 5:
      content = <EffectsStep effects={effects} present={state !== undefined} busy={busy} />;
      break;
    case 6:
      content = (
        <PadsStep
          state={state}
          item={item}
          pads={pads}
          onSavePads={onSavePads}
          scanKey={scanKey}
          clearKey={clearKey}
        />
      );
      break;
    default:
      content = null;
  }

  return (
    <div className="ob-wizard" data-focus-region>
      <header className="top ob-top">
        <StepNav step={step} done={(id) => stepDone(id, step, { warudoReady, hasTestItem: testId !== null })} onGo={(id) => void goToStep(id)} />
        <span className="sp" />
        <button type="button" className="key ghost sm" onClick={() => void finishWizard(itemIdText(item?.id) ?? undefined)}>
          пропустить
        </button>
      </header>
      <div className={`ob-stage dir-${direction}${step === 0 ? " is-hero" : ""}`} key={step}>
        {content}
      </div>
      {step >= 1 && (
        <footer className="ob-foot">
          <button type="button" className="key ghost" onClick={() => void goToStep(step - 1)}>
            ← назад
          </button>
          <span className="sp" />
          {effects.restoreError !== null && (
            <p className="error sm" role="alert">
              {effects.restoreError}
            </p>
          )}
          <button
            type="button"
            className="key primary"
            data-focus-home
            onClick={() => void (step === LAST_STEP ? finishWizard(itemIdText(item?.id) ?? undefined) : goToStep(step + 1))}
          >
            {forwardLabel(step, state?.warudo_connected === true, item !== null)}
          </button>
        </footer>
      )}
    </div>
  );
}
