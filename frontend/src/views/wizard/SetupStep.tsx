// Step 1 of the wizard: the first installations. The Python environment (installed layout
// only), the Warudo plug-in, the scene asset in Warudo, and Blender for HQ models.
import {
  Button,
  apiInstallWarudoPlugin,
  errorText,
  record,
  type BackendStatus,
  type PollResult,
  type ScannerDocument,
  type StateDocument,
} from "../../lib";
import { systemTexts } from "../../lib/platform";
import { SetupProgressBar } from "../common/SetupProgressBar";
import type { RunTask } from "../../state/taskRunner";
import type { EnvironmentSetup } from "../common/useEnvironmentSetup";
import { BlenderInstall, DoneMark, MiniBar, ObCard, WaitMark } from "./parts";
import { blenderReady, pluginCurrent } from "./wizard";

export interface SetupStepProps {
  state: StateDocument | undefined;
  backend: BackendStatus | undefined;
  plugin: PollResult<ScannerDocument>;
  onPluginInstalled: () => void;
  setup: EnvironmentSetup;
  /** The setup was started in this wizard: its card stays once it is done. */
  setupStarted: boolean;
  onSetup: () => void;
  webcam: boolean;
  busy: boolean;
  task: RunTask;
}

export function SetupStep({ state, backend, plugin, onPluginInstalled, setup, setupStarted, onSetup, webcam, busy, task }: SetupStepProps) {
  const present = state !== undefined;
  const needsSetup = backend?.needs_setup === true;
  const showEnvironment = backend?.installed === true && (needsSetup || setupStarted);
  let number = 0;
  const next = () => ++number;

  // ---- environment
  const percent = typeof setup.progress?.percent === "number" ? setup.progress.percent : null;
  const setupKey =
    percent !== null ? `${Math.round(percent)}%` : setup.running ? "Установка…" : setup.pythonMissing ? "Установить Python 3.12" : "Установить";
  const environmentNote = !needsSetup
    ? "Окружение готово — сканер запускается автоматически"
    : setup.pythonMissing
      ? "Нужен 64-битный Python 3.11–3.13. Нажми кнопку, чтобы установить Python 3.12."
      : "Разовая установка (~2.6 ГБ для NVIDIA GPU). При обновлениях повторно качать не придётся.";

  // ---- plug-in
  const pluginStatus = typeof plugin.value?.status === "string" ? plugin.value.status : "";
  const current = pluginCurrent(plugin.value);
  let pluginNote: string;
  if (present) {
    if (plugin.error !== undefined) pluginNote = errorText(plugin.error);
    else if (current) pluginNote = "Актуальная версия установлена";
    else if (pluginStatus === "outdated") pluginNote = "Доступна обновлённая версия плагина";
    else if (pluginStatus === "not_found") pluginNote = "Папка Warudo не найдена";
    else pluginNote = "Скопирует плагин в папку Playground";
  } else {
    pluginNote = needsSetup ? "Станет доступно после установки окружения" : "Запустите сканер для проверки";
  }
  const installPlugin = () =>
    void task(async () => {
      try {
        await apiInstallWarudoPlugin();
      } finally {
        onPluginInstalled();
      }
    }, "Плагин установлен.");

  // ---- Blender
  const blender = record(state?.blender_status);
  const ready = blenderReady(state);
  const installing = blender?.installing === true;
  const blenderMessage = typeof blender?.message === "string" && blender.message !== "" ? blender.message : null;
  let blenderNote: string;
  if (!present) blenderNote = "Запустите сканер для проверки";
  else if (ready) blenderNote = "Blender найден — Didezev Uredu готов к работе";
  else if (installing) blenderNote = blenderMessage ?? systemTexts.installingBlender;
  else blenderNote = blenderMessage ?? "Агент встроен в Pelmox, нужен только сам Blender";

  return (
    <div className="ob-center">
      <h1 className="ob-h1">Первые настройки</h1>
      <div className="ob-cards">
        {showEnvironment && (
          <ObCard
            number={next()}
            title="Установи окружение Python и PyTorch"
            note={environmentNote}
            side={
              needsSetup ? (
                <Button type="button" className="key primary sm" disabled={setup.running} onClick={onSetup}>
                  {setupKey}
                </Button>
              ) : (
                <DoneMark text=" готово" />
              )
            }
          >
            {setup.progress && <SetupProgressBar progress={setup.progress} />}
            {setup.error !== null && (
              <p className="error sm" role="alert">
                {setup.error}
              </p>
            )}
          </ObCard>
        )}
        <ObCard
          number={next()}
          title="Установи плагин ReroDizevivIzidu"
          note={pluginNote}
          side={
            current ? (
              <DoneMark text=" установлен" />
            ) : (
              <Button type="button" className="key primary sm" disabled={busy || !present} onClick={installPlugin}>
                {pluginStatus === "outdated" ? "Обновить" : "Установить"}
              </Button>
            )
          }
        />
        <ObCard
          number={next()}
          top
          title="Добавь ассет в сцену Warudo"
          side={state?.warudo_connected === true ? <DoneMark text=" подключён" /> : <WaitMark text=" ожидание" />}
        >
          <ul className="ob-list">
            <li>
              Нажми <b>+ → Assets → External Integration → Hand Scanner</b>
            </li>
            <li>
              Укажи аватара в поле <b>Character</b>
            </li>
            {webcam && (
              <li>
                Если в Warudo используется эта же веб-камера, выбери <b>Tessivork Camera</b> в <b>MediaPipe Tracker</b>
              </li>
            )}
            <li>Открой окно превью персонажа в Warudo, чтобы сразу видеть взаимодействия с предметами</li>
          </ul>
        </ObCard>
        <ObCard
          number={next()}
          title="Установи бесплатный Blender для HQ-моделей"
          note={blenderNote}
          side={
            ready ? (
              <DoneMark text=" установлен" />
            ) : (
              <BlenderInstall installing={installing} disabled={busy || !present} task={task} />
            )
          }
        >
          {installing && <MiniBar />}
        </ObCard>
      </div>
    </div>
  );
}
