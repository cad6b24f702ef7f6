// Step 2 of the wizard: the camera and the scan zone. The camera picture is guarded (the
// window may be on stream): a warning, a three-second countdown, then live frames until it is
// hidden, Escape, or the step is left. The privacy dialog shows what would leave the machine.
import { useEffect, useRef, useState } from "react";
import {
  Row,
  Switch,
  apiGetImageDataUrl,
  apiGetPrivacyPreview,
  apiInstallVirtualCamera,
  backendCommand,
  postAction,
  saveCameraSource,
  type BackendStatus,
  type LocalSettings,
  type PollResult,
  type ScannerDocument,
  type StateDocument,
} from "../../lib";
import { Eye, Power, ScanLine, X } from "../../lib/icons";
import { cameraOptions, cameraSource, isWebcamSource, managedAndRunning, sourceCameras, virtualCamera } from "../settings/general";
import type { RunTask } from "../../state/taskRunner";
import { readZone, zoneBody } from "../scanZone/scanZone";
import { useEscapeToClose } from "../common/useEscapeToClose";
import { useFocusTrap } from "../common/useFocusTrap";
import { ZonePresets } from "../scanZone/ZonePresets";
import { PRIVACY_FAILED, privacyView, virtualCameraReady, zoneBox } from "./wizard";

export interface CameraStepProps {
  state: StateDocument | undefined;
  backend: BackendStatus | undefined;
  settings: LocalSettings | undefined;
  updateSettings: (settings: LocalSettings) => void;
  cameras: PollResult<ScannerDocument>;
  onCamerasChanged: () => void;
  busy: boolean;
  task: RunTask;
}

export const COUNTDOWN_S = 3;
export const FRAME_GAP_MS = 90;
export const PRIVACY_GAP_MS = 420;
export const VIRTUAL_CAMERA_FAILED = "Не удалось установить драйвер виртуальной камеры.";

type CameraMode = "hidden" | "warn" | "cd" | "live";

// The privacy request of an earlier round (or an earlier opening of the dialog) still out:
// the next round waits for it, so two never run at once.
let privacyInFlight: Promise<unknown> = Promise.resolve();

export function CameraStep({ state, backend, settings, updateSettings, cameras, onCamerasChanged, busy, task }: CameraStepProps) {
  const [mode, setMode] = useState<CameraMode>("hidden");
  const [countdown, setCountdown] = useState(COUNTDOWN_S);
  const [frame, setFrame] = useState<string | null>(null);
  const [privacyOpen, setPrivacyOpen] = useState(false);
  const present = state !== undefined;
  const stopped = backend?.state === "stopped";

  const hide = () => {
    setMode("hidden");
    setCountdown(COUNTDOWN_S);
    setFrame(null);
  };

  // The scanner stopped: the camera is hidden again, so that the picture after a restart
  // comes only through the warning and the countdown.
  if (!present && mode !== "hidden") hide();

  // Escape closes the dialog first, then hides the camera.
  useEscapeToClose(() => (privacyOpen ? setPrivacyOpen(false) : hide()), privacyOpen || mode !== "hidden");

  // The countdown: one second a step, then the camera opens.
  useEffect(() => {
    if (mode !== "cd") return;
    const timer = setTimeout(() => {
      if (countdown - 1 <= 0) {
        setMode("live");
        setCountdown(COUNTDOWN_S);
      } else {
        setCountdown(countdown - 1);
      }
    }, 1000);
    return () => clearTimeout(timer);
  }, [mode, countdown]);

  // Live frames, one at a time, 90 ms after the previous one settled.
  useEffect(() => {
    if (mode !== "live") return;
    let current = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const step = () => {
      apiGetImageDataUrl("/preview/camera.jpg")
        .then(
          (url) => {
            if (current && url) setFrame(url);
          },
          () => {
            // A failed fetch keeps the last picture.
          },
        )
        .finally(() => {
          if (current) timer = setTimeout(step, FRAME_GAP_MS);
        });
    };
    step();
    return () => {
      current = false;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [mode]);

  // ---- camera settings
  const source = cameraSource(settings, state);
  const webcam = isWebcamSource(source);
  const options = cameraOptions(source, sourceCameras(cameras.value));
  const vcam = virtualCamera(cameras.value, state);

  const saveCamera = (sourceValue: string | null, mirrored: boolean, virtualOn: boolean) => {
    const restart = managedAndRunning(backend);
    if (restart) hide();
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
    if (restart) hide();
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

  // ---- zone
  const zone = readZone(state);
  const box = zone ? zoneBox(zone) : null;

  return (
    <div className="ob-center wide">
      <h1 className="ob-h1">Выбери камеру и зону скана</h1>
      <p className="ob-lead">Предметы вне розовой рамки не будут сканироваться в качестве новых</p>
      <div className="ob-cam-grid">
        <div className="ob-vf-col">
          <div className={mode === "live" ? "vf ob-cam-vf open" : "vf ob-cam-vf"}>
            {mode === "live" ? (
              frame ? (
                <img className="ob-frame" src={frame} alt="Превью камеры" draggable={false} />
              ) : (
                <span className="ob-vf-note">Загрузка…</span>
              )
            ) : (
              <span className="ob-vf-grid" aria-hidden="true" />
            )}
            {box && (
              <div
                className={box.dashed ? "ob-zone dashed" : "ob-zone"}
                style={{ left: `${box.rect.x * 100}%`, top: `${box.rect.y * 100}%`, width: `${box.rect.w * 100}%`, height: `${box.rect.h * 100}%` }}
              >
                <span className="ob-zone-tag">{box.tag}</span>
              </div>
            )}
            <span className="ob-cam-pill">
              <span className={mode === "live" ? "ob-dot live" : "ob-dot"} />
              {mode === "live" ? "камера открыта" : "камера скрыта"}
            </span>
            {mode === "warn" && (
              <div className="ob-vf-card" role="alertdialog" aria-label="Показать камеру?">
                <b>Показать камеру?</b>
                <span className="note">Убедись, что окно не захватывается на стрим.</span>
                <div className="ob-vf-card-keys">
                  <button
                    type="button"
                    className="key tally sm"
                    onClick={() => {
                      setCountdown(COUNTDOWN_S);
                      setMode("cd");
                    }}
                  >
                    показать (3 с)
                  </button>
                  <button type="button" className="key sm" onClick={() => setMode("hidden")}>
                    отмена
                  </button>
                </div>
              </div>
            )}
            {mode === "cd" && (
              <div className="ob-vf-card" role="status">
                <span className="note">Открытие через</span>
                <b className="ob-countdown mono">{countdown}</b>
                <button type="button" className="key sm" onClick={hide}>
                  отменить <kbd>Esc</kbd>
                </button>
              </div>
            )}
          </div>
          <ZonePresets
            label="Зона сканирования"
            className="fseg ob-zone-seg"
            shown={zone}
            onPick={(preset) => void task(() => postAction("/preview/scan-zone", zoneBody(preset.rect, preset.enabled, zone?.mode)), { blocking: false })}
          />
          <div className="ob-vf-acts">
            {stopped ? (
              <button type="button" className="key primary sm" disabled={busy} onClick={() => void task(() => backendCommand("start"), { blocking: true })}>
                <Power size={13} /> Запустить сканер
              </button>
            ) : mode === "live" ? (
              <button type="button" className="key tally sm" onClick={hide}>
                Скрыть кадр <kbd>Esc</kbd>
              </button>
            ) : (
              <>
                <button type="button" className="key sm" disabled={!present} onClick={() => setMode("warn")}>
                  <Eye size={13} /> Проверить кадр
                </button>
                <button type="button" className="key sm" disabled={!present} onClick={() => setPrivacyOpen(true)}>
                  <ScanLine size={13} /> Что уйдёт в сеть
                </button>
              </>
            )}
          </div>
        </div>
        <div className="ob-card ob-cam-panel">
          <span className="ob-kicker">Камера</span>
          <select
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
          </select>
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
      </div>
      {privacyOpen && <PrivacyDialog present={present} onClose={() => setPrivacyOpen(false)} />}
    </div>
  );
}

function PrivacyDialog({ present, onClose }: { present: boolean; onClose: () => void }) {
  const [result, setResult] = useState<Record<string, unknown> | null>(null);
  const [loading, setLoading] = useState(false);

  // Rounds 420 ms apart while the dialog is open and the scanner is there; never two at once.
  useEffect(() => {
    if (!present) return;
    let current = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const round = () => {
      setLoading(true);
      const request = privacyInFlight.then(() => apiGetPrivacyPreview());
      privacyInFlight = request.catch(() => {});
      request
        .then(
          (answer) => (answer !== null && typeof answer === "object" ? answer : { status: "error", message: PRIVACY_FAILED }),
          () => ({ status: "error", message: PRIVACY_FAILED }),
        )
        .then((next) => {
          if (!current) return;
          setResult(next);
          setLoading(false);
          timer = setTimeout(round, PRIVACY_GAP_MS);
        });
    };
    round();
    return () => {
      current = false;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [present]);

  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog);

  // Without the scanner there is no result and nothing loading.
  const view = privacyView(present ? result : null, present && loading, present);
  return (
    <div
      className="ob-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div ref={dialog} tabIndex={-1} className="ob-privacy" role="dialog" aria-modal="true" aria-label="Что отправится в сеть">
        <div className="ob-privacy-head">
          <div>
            <h2>Что отправится в сеть</h2>
            <p className="note sm">Локальная проверка (Selfie + SAM 2.1): лицо, руки, одежда и фон вырезаются до отправки</p>
          </div>
          <button type="button" className="key ghost sm" aria-label="Закрыть" onClick={onClose}>
            <X size={14} />
          </button>
        </div>
        <div className={view.border ? `ob-privacy-stage ${view.border}` : "ob-privacy-stage"}>
          {view.image ? (
            <img src={view.image} alt="Одобренный скан предмета на белом фоне" draggable={false} />
          ) : (
            <div className="ob-privacy-empty">
              <ScanLine size={24} strokeWidth={1.6} aria-hidden="true" />
              <b>{view.title}</b>
              <span className="note">{view.note}</span>
            </div>
          )}
          <span className="ob-privacy-pill">
            {view.led && <span className={`led ${view.led}`} />}
            {view.pill}
          </span>
        </div>
        <div className="ob-privacy-foot">
          <button type="button" className="key primary sm" onClick={onClose}>
            понятно
          </button>
        </div>
      </div>
    </div>
  );
}
