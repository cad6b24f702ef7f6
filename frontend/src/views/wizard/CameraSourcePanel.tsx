// The camera step's card of camera settings: the video source, the mirror, and the stream for
// Warudo (installing the virtual camera's driver first when it is missing). A save that
// restarts a scanner the Studio runs hides the picture first.
import {
  Select,
  Row,
  Switch,
  apiInstallVirtualCamera,
  backendCommand,
  saveCameraSource,
  type BackendStatus,
  type LocalSettings,
  type PollResult,
  type ScannerDocument,
  type StateDocument,
} from "../../lib";
import type { RunTask } from "../../state/taskRunner";
import { cameraOptions, cameraSource, isWebcamSource, managedAndRunning, sourceCameras, virtualCamera } from "../../lib/camera";
import { virtualCameraReady } from "./wizard";

export const VIRTUAL_CAMERA_FAILED = "Не удалось установить драйвер виртуальной камеры.";

export interface CameraSourcePanelProps {
  state: StateDocument | undefined;
  backend: BackendStatus | undefined;
  settings: LocalSettings | undefined;
  updateSettings: (settings: LocalSettings) => void;
  cameras: PollResult<ScannerDocument>;
  onCamerasChanged: () => void;
  busy: boolean;
  task: RunTask;
  /** Hides the camera picture (before a restart). */
  hidePicture: () => void;
}

export function CameraSourcePanel(props: CameraSourcePanelProps) {
  const { state, backend, settings, updateSettings, cameras, onCamerasChanged, busy, task, hidePicture } = props;
  const source = cameraSource(settings, state);
  const webcam = isWebcamSource(source);
  const options = cameraOptions(source, sourceCameras(cameras.value));
  const vcam = virtualCamera(cameras.value, state);

  const saveCamera = (sourceValue: string | null, mirrored: boolean, virtualOn: boolean) => {
    const restart = managedAndRunning(backend);
    if (restart) hidePicture();
    void task(async () => {
      updateSettings(await saveCameraSource(sourceValue, mirrored, virtualOn));
      if (restart) await backendCommand("restart");
    }, { blocking: true });
  };

  const toggleStream = () => {
    if (!settings) return;
    const next = !settings.virtual_camera;
    const install = next && vcam.status === "not_installed";
    const restart = managedAndRunning(backend);
    if (restart) hidePicture();
    void task(
      async () => {
        if (install) {
          const answer = await apiInstallVirtualCamera();
          onCamerasChanged();
          if (!virtualCameraReady(answer)) throw VIRTUAL_CAMERA_FAILED;
        }
        updateSettings(await saveCameraSource(null, settings.mirrored, next));
        if (restart) await backendCommand("restart");
      },
      { blocking: true, success: install ? "Виртуальная камера включена." : undefined },
    );
  };

  return (
    <div className="ob-card ob-cam-panel">
      <span className="ob-kicker">Камера</span>
      <Select
        className="select-box"
        aria-label="Источник видео"
        value={source}
        disabled={busy || !settings || settings.source_overridden}
        onChange={(event) => {
          if (settings) saveCamera(event.currentTarget.value, settings.mirrored, settings.virtual_camera);
        }}
      >
        {options.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </Select>
      <Row label="Зеркалить кадр" hint="Включи, если надписи на предметах отражены по горизонтали">
        <Switch
          label="Зеркалить камеру"
          checked={settings?.mirrored === true}
          disabled={busy || !settings}
          onChange={() => {
            if (settings) saveCamera(null, !settings.mirrored, settings.virtual_camera);
          }}
        />
      </Row>
      {webcam && (
        <Row label="Отдавать поток в Warudo" hint="Нужно для MediaPipe Tracker на той же камере. Для iPhone и VR оставь выключенным.">
          <Switch
            label="Отдавать поток в Warudo"
            checked={settings?.virtual_camera === true}
            disabled={busy || !settings || (settings.virtual_camera !== true && vcam.broken)}
            onChange={toggleStream}
          />
        </Row>
      )}
    </div>
  );
}
