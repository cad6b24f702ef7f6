// The general settings page: the scanner's camera (kept in its settings file, applied by a
// restart), the virtual camera for Warudo, the Warudo plug-in, the page's theme and the shader
// style of the 3-D models with its outline.
import { useState } from "react";
import {
  Button,
  Select,
  Row,
  Section,
  Switch,
  apiGetCameras,
  apiGetWarudoPlugin,
  apiInstallVirtualCamera,
  apiInstallWarudoPlugin,
  backendCommand,
  saveCameraSource,
  usePoll,
  type LocalSettings,
} from "../../lib";
import { cameraOptions, cameraSource, isWebcamSource, managedAndRunning, sourceCameras, virtualCamera } from "../../lib/camera";
import { Camera } from "../../lib/icons";
import { useStudio, useStudioActions } from "../../state/studioContext";
import { ShaderSection, ThemeSection } from "./GeneralLook";
import {
  asSentence,
  cameraSavedText,
  pluginHint,
  virtualCameraHint,
  virtualCameraInstallFailure,
  virtualCameraSavedText,
} from "./general";

export const PLUGIN_POLL_MS = 6000;
export const CAMERA_POLL_MS = 8000;

export function GeneralSettings() {
  const { theme, state, backend, settings, busy } = useStudio("theme", "state", "backend", "settings", "busy");
  const { setTheme, updateSettings, task } = useStudioActions();
  const [pluginRefresh, setPluginRefresh] = useState(0);
  const [cameraRefresh, setCameraRefresh] = useState(0);
  const plugin = usePoll(apiGetWarudoPlugin, PLUGIN_POLL_MS, pluginRefresh);
  const cameraList = usePoll(apiGetCameras, CAMERA_POLL_MS, cameraRefresh);

  const source = cameraSource(settings, state);
  const webcam = isWebcamSource(source);
  const options = cameraOptions(source, sourceCameras(cameraList.value));
  const vcam = virtualCamera(cameraList.value, state);
  const vcamHint = virtualCameraHint(source, vcam);

  /** Saves a camera change, keeps the new settings, and restarts a running scanner of ours. */
  const saveCamera = (save: () => Promise<LocalSettings>, restart: boolean) => async () => {
    updateSettings(await save());
    if (restart) await backendCommand("restart");
  };

  const chooseSource = (value: string) => {
    if (!settings) return;
    const restart = managedAndRunning(backend);
    void task(saveCamera(() => saveCameraSource(value, settings.mirrored, settings.virtual_camera), restart), cameraSavedText(backend));
  };

  const toggleMirror = () => {
    if (!settings) return;
    const restart = managedAndRunning(backend);
    void task(saveCamera(() => saveCameraSource(null, !settings.mirrored, settings.virtual_camera), restart), cameraSavedText(backend));
  };

  const toggleVirtualCamera = () => {
    if (!settings) return;
    const next = !settings.virtual_camera;
    const install = next && vcam.status === "not_installed";
    const restart = managedAndRunning(backend);
    const save = saveCamera(() => saveCameraSource(null, settings.mirrored, next), restart);
    void task(async () => {
      if (install) {
        const answer = await apiInstallVirtualCamera();
        setCameraRefresh((n) => n + 1);
        const filter = answer?.virtual_camera as Record<string, unknown> | null | undefined;
        const status = filter && typeof filter === "object" && typeof filter.status === "string" ? filter.status : "";
        if (status !== "ready") throw virtualCameraInstallFailure(status);
      }
      await save();
    }, virtualCameraSavedText(backend, install));
  };

  const installPlugin = () =>
    void task(async () => {
      try {
        await apiInstallWarudoPlugin();
      } finally {
        setPluginRefresh((n) => n + 1);
      }
    }, "Плагин Warudo обновлён.");

  const pluginStatus = typeof plugin.value?.status === "string" ? plugin.value.status : null;

  return (
    <div className="stack">
      <Section title="Камера и Warudo" icon={Camera}>
        <Row
          label="Источник видео"
          hint={settings?.source_overridden ? "Переопределена переменной CAMERA_SOURCE" : "Сканер перезапустится автоматически"}
        >
          <Select
            className="select-box"
            aria-label="Источник видео"
            value={source}
            disabled={busy || !settings || settings.source_overridden}
            onChange={(event) => chooseSource(event.currentTarget.value)}
          >
            {options.map(([value, text]) => (
              <option key={value} value={value}>
                {text}
              </option>
            ))}
          </Select>
        </Row>
        <Row label="Зеркалить камеру" hint="Если надписи в кадре отражены по горизонтали">
          <Switch label="Зеркалить камеру" checked={settings?.mirrored === true} disabled={busy || !settings} onChange={toggleMirror} />
        </Row>
        <Row
          label="Отдавать поток в Warudo"
          hint={
            <>
              <span className={vcamHint.error ? "error" : undefined}>{asSentence(vcamHint.text)}</span>{" "}
              Нужна, если Warudo использует ту же веб-камеру, например в MediaPipe Tracker. Для SteamVR, Vive и трекинга с iPhone её можно
              оставить выключенной.
            </>
          }
        >
          <Switch
            label="Отдавать поток в Warudo"
            checked={settings?.virtual_camera === true}
            disabled={busy || !settings || !webcam || (settings.virtual_camera !== true && vcam.broken)}
            onChange={toggleVirtualCamera}
          />
        </Row>
        <Row label="Плагин Warudo" hint={pluginHint(state !== undefined, plugin.value, plugin.error)}>
          <Button
            type="button"
            className={pluginStatus === "up_to_date" ? "key sm" : "key primary sm"}
            disabled={busy || !state}
            onClick={installPlugin}
          >
            {pluginStatus === "up_to_date" ? "Переустановить" : "Установить"}
          </Button>
        </Row>
      </Section>

      <ThemeSection theme={theme} setTheme={setTheme} />

      <ShaderSection state={state} busy={busy} task={task} />
    </div>
  );
}
