// The scan-zone tab: the camera picture behind a privacy gate, the scan zone drawn, moved and
// resized on it (or picked from presets), automatic scanning, and a card about the camera.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { Switch, itemIdText, postAction } from "../../lib";
import { Power } from "../../lib/icons";
import { CameraFrame } from "./CameraFrame";
import {
  clampPoint,
  cameraSource,
  dragRect,
  frameText,
  handles,
  insideRect,
  isWebcam,
  normalizeDraw,
  pendingSeen,
  privacyCountdown,
  readZone,
  sourceLabel,
  zoneBody,
  zoneLayer,
  type Drag,
  type Handle,
  type Point,
  type Rect,
  type Zone,
} from "./scanZone";
import { useStudio, useStudioActions } from "../../state/studioContext";
import { ZonePresets } from "./ZonePresets";
import "./scanZone.css";
import { useEscapeToClose } from "../common/useEscapeToClose";

type Dialog = "none" | "warning" | "countdown";

const pct = (fraction: number) => `${fraction * 100}%`;

export function ScanZoneView() {
  const { state, settings, privacy, stopped, busy } = useStudio("state", "settings", "privacy", "stopped", "busy");
  const { setPrivacy, onStartScanner, onOpenCameraSettings, task } = useStudioActions();
  const hasState = state !== undefined;
  const [pending, setPending] = useState<Zone | null>(null);
  const [live, setLive] = useState<Rect | null>(null);
  const [dialog, setDialog] = useState<Dialog>("none");
  const [countdown, setCountdown] = useState(privacyCountdown);
  const [frameAspect, setFrameAspect] = useState<number | null>(null);
  const [boxAspect, setBoxAspect] = useState(16 / 9);
  const drag = useRef<Drag | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const layerRef = useRef<HTMLDivElement>(null);

  const reported = readZone(state);
  const shown = pending ?? reported;
  const drawn = live ?? (shown?.enabled ? shown : null);
  const cameraOpen = !privacy;

  // The scanner now reports the zone that was sent: it is no longer pending.
  if (pending && pendingSeen(pending, reported)) setPending(null);

  const postZone = (rect: Rect, enabled: boolean) => {
    const body = zoneBody(rect, enabled, shown?.mode);
    setPending(body);
    void task(() => postAction("/preview/scan-zone", body), { blocking: false }).then((ok) => {
      if (!ok) setPending((current) => (current === body ? null : current));
    });
  };

  // ------------------------------------------------------------ viewfinder size

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const observer = new ResizeObserver(() => {
      const { clientWidth: w, clientHeight: h } = element;
      if (w > 0 && h > 0) setBoxAspect(w / h);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const onAspect = useCallback((aspect: number | undefined) => setFrameAspect(aspect ?? null), []);

  // ------------------------------------------------------------ privacy gate

  const resetGate = () => {
    setDialog("none");
    setCountdown(privacyCountdown);
  };

  const toggleCamera = () => {
    if (cameraOpen || dialog !== "none") {
      resetGate();
      setPrivacy(true);
    } else {
      setDialog("warning");
    }
  };

  useEffect(() => {
    if (dialog !== "countdown") return;
    const timer = setTimeout(() => {
      if (countdown > 1) {
        setCountdown(countdown - 1);
        return;
      }
      setDialog("none");
      setCountdown(privacyCountdown);
      setPrivacy(false);
    }, 1000);
    return () => clearTimeout(timer);
  }, [dialog, countdown, setPrivacy]);

  // Whenever the camera becomes visible, the gate starts afresh.
  const [wasOpen, setWasOpen] = useState(cameraOpen);
  if (wasOpen !== cameraOpen) {
    setWasOpen(cameraOpen);
    if (cameraOpen) resetGate();
  }

  // The scanner stopped (or is restarting): the picture is gone, and so are the gate's dialog
  // and the "камера открыта" marker; the next picture needs the warning and the countdown again.
  const [hadState, setHadState] = useState(hasState);
  if (hadState !== hasState) {
    setHadState(hasState);
    if (!hasState) resetGate();
  }
  useEffect(() => {
    if (!hasState && cameraOpen) setPrivacy(true);
  }, [hasState, cameraOpen, setPrivacy]);

  useEscapeToClose(() => {
    resetGate();
    setPrivacy(true);
  }, dialog !== "none" || cameraOpen);

  // ------------------------------------------------------------ pointer editing

  const layer = zoneLayer(cameraOpen, frameAspect, boxAspect);

  const pointOf = (event: ReactPointerEvent): Point | null => {
    const bounds = layerRef.current?.getBoundingClientRect();
    if (!bounds || bounds.width <= 0 || bounds.height <= 0) return null;
    return { x: (event.clientX - bounds.left) / bounds.width, y: (event.clientY - bounds.top) / bounds.height };
  };

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!hasState || !shown || event.button !== 0 || dialog !== "none") return;
    const target = event.target as Element;
    if (target.closest("button")) return;
    const raw = pointOf(event);
    if (!raw) return;
    const handle = (target.closest("[data-handle]") as HTMLElement | null)?.dataset.handle as Handle | undefined;
    const outside = raw.x < 0 || raw.x > 1 || raw.y < 0 || raw.y > 1;
    if (outside && !handle) return;
    const start = clampPoint(raw);
    if (handle && drawn) drag.current = { kind: "resize", start, zone: drawn, handle };
    else if (drawn && insideRect(start, drawn)) drag.current = { kind: "move", start, zone: drawn };
    else drag.current = { kind: "draw", start };
    setLive(dragRect(drag.current, start));
    event.currentTarget.setPointerCapture(event.pointerId);
  };

  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    const point = current && pointOf(event);
    if (current && point) setLive(dragRect(current, point));
  };

  const onPointerUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current) return;
    drag.current = null;
    const point = pointOf(event);
    const rect = point ? dragRect(current, point) : live;
    setLive(null);
    if (!rect) return;
    if (current.kind === "draw") {
      const normal = normalizeDraw(rect);
      if (normal) postZone(normal, true);
    } else {
      postZone(rect, true);
    }
  };

  const onPointerCancel = () => {
    drag.current = null;
    setLive(null);
  };

  // ------------------------------------------------------------ texts

  const source = cameraSource(settings, state);
  const auto = state?.auto_scan_enabled === true;
  const firstItem = Array.isArray(state?.items) ? (state.items as unknown[])[0] : undefined;
  const lastId = itemIdText((firstItem as Record<string, unknown> | undefined)?.id);
  const stopDialogPointer = (event: ReactPointerEvent) => event.stopPropagation();

  return (
    <div className="body zone">
      <div className="zone-main">
        <div className="zone-bar">
          <Switch
            label="Автоскан новых вещей"
            checked={auto}
            disabled={busy || !hasState}
            onChange={() => void task(() => postAction("/preview/autoscan", { enabled: !auto }), { blocking: false })}
          />
          <span className="note">автоскан</span>
          <ZonePresets label="Пресеты зоны" className="fseg" shown={shown} onPick={(preset) => postZone(preset.rect, preset.enabled)} />
          <span className="sp" />
          {cameraOpen ? (
            <button type="button" className="key tally" onClick={toggleCamera}>
              скрыть камеру <kbd>Esc</kbd>
            </button>
          ) : (
            <button type="button" className="key primary" disabled={!hasState} onClick={toggleCamera}>
              {dialog === "countdown" ? `открытие через ${countdown}…` : "показать камеру"}
            </button>
          )}
        </div>

        <div
          ref={box}
          className={`vf${cameraOpen ? " open" : " hidden"}`}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={onPointerCancel}
        >
          {!cameraOpen && <div className="vf-grid" role="img" aria-label="Превью камеры скрыто" />}
          {cameraOpen && hasState && <CameraFrame fast={isWebcam(source)} onAspect={onAspect} />}
          {hasState && layer && (
            <div
              ref={layerRef}
              className="zone-layer"
              style={{ left: pct(layer.left), top: pct(layer.top), width: pct(layer.width), height: pct(layer.height) }}
            >
              {drawn && (
                <div className="scan-zone" style={{ left: pct(drawn.x), top: pct(drawn.y), width: pct(drawn.w), height: pct(drawn.h) }}>
                  <span className="scan-zone-label">зона скана</span>
                  {handles.map((handle) => (
                    <span key={handle} className={`zone-handle h-${handle}`} data-handle={handle} />
                  ))}
                </div>
              )}
            </div>
          )}
          {!hasState && (
            <div className="vf-card card">
              {stopped ? (
                <>
                  <h2>Сканер остановлен</h2>
                  <p className="note">Запустите сканер, чтобы настроить зону и проверить кадр.</p>
                  <button type="button" className="key primary" disabled={busy} onClick={onStartScanner}>
                    <Power size={14} aria-hidden="true" /> Запустить сканер
                  </button>
                </>
              ) : (
                <>
                  <h2>Запуск сканера…</h2>
                  <p className="note">Ожидаем готовность сканера и камеры.</p>
                </>
              )}
            </div>
          )}
          {dialog === "warning" && (
            <div className="vf-dialog card" role="alertdialog" aria-modal="true" aria-label="Включить превью камеры?" onPointerDown={stopDialogPointer}>
              <h2>Включить превью камеры?</h2>
              <p className="note">В этом окне появится живое изображение с камеры. Убедись, что окно Pelmox не захватывается на стрим.</p>
              <div className="vf-dialog-keys">
                <button type="button" className="key primary sm" onClick={() => setDialog("countdown")}>
                  показать ({privacyCountdown} с)
                </button>
                <button type="button" className="key ghost sm" autoFocus onClick={resetGate}>
                  отмена
                </button>
              </div>
            </div>
          )}
          {dialog === "countdown" && (
            <div className="vf-dialog card" role="status" aria-live="polite" onPointerDown={stopDialogPointer}>
              <span className="note">Камера откроется через</span>
              <span className="vf-count mono">{countdown}</span>
              <button type="button" className="key ghost sm" autoFocus onClick={resetGate}>
                отменить <kbd>Esc</kbd>
              </button>
            </div>
          )}
        </div>
      </div>

      <div className="zside">
        <div className="card zcard">
          <div className="zcard-head">
            <span>превью камеры</span>
            <span className="sp" />
            {cameraOpen ? <b className="zcard-on">вкл</b> : <span className="mute">выкл</span>}
          </div>
          <div className="zcard-row">
            <span className="note">{cameraOpen ? "Камера видна" : "Камера скрыта"}</span>
            <span className="sp" />
            <Switch label="Превью камеры" checked={cameraOpen} disabled={!hasState} onChange={toggleCamera} />
          </div>
        </div>
        <div className="card zcard">
          <div className="zcard-head">
            <span className={hasState ? "led ok" : "led"} />
            <span>камера</span>
          </div>
          <dl className="zcard-kv">
            <dt>источник</dt>
            <dd title={sourceLabel(source)}>{sourceLabel(source)}</dd>
            <dt>рамка</dt>
            <dd>{frameText(drawn)}</dd>
            <dt>последний</dt>
            <dd>{lastId !== null ? `P-${lastId}` : "—"}</dd>
          </dl>
          <button type="button" className="key wide" onClick={onOpenCameraSettings}>
            настроить камеру →
          </button>
        </div>
      </div>
    </div>
  );
}
