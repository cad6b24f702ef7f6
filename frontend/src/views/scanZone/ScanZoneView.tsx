// The scan-zone tab: the camera picture behind a privacy gate, the scan zone drawn, moved and
// resized on it (or picked from presets), automatic scanning, and a card about the camera.
// The gate (common/usePrivacyGate, shared with the wizard) and the zone's editing
// (useZoneEditing) are its hooks; the gate's dialogs, the card of a scanner that gives no state
// and the side cards are its parts.
import { useRef } from "react";
import { Button, Switch, postAction } from "../../lib";
import { useStudio, useStudioActions } from "../../state/studioContext";
import { CameraFrame } from "./CameraFrame";
import { GateDialogs } from "./GateDialogs";
import { cameraSource, handles, isWebcam } from "./scanZone";
import "./scanZone.css";
import { ScannerWaitCard } from "./ScannerWaitCard";
import { useZoneEditing } from "./useZoneEditing";
import { usePrivacyGate } from "../common/usePrivacyGate";
import { ZonePresets } from "../common/ZonePresets";
import { ZoneSide } from "./ZoneSide";

const pct = (fraction: number) => `${fraction * 100}%`;

export function ScanZoneView() {
  const { state, settings, privacy, busy } = useStudio("state", "settings", "privacy", "busy");
  const { setPrivacy, task } = useStudioActions();
  const hasState = state !== undefined;
  const cameraOpen = !privacy;
  const cameraKey = useRef<HTMLButtonElement>(null);
  const gate = usePrivacyGate(cameraOpen, hasState, setPrivacy, cameraKey);
  const { dialog, countdown, toggleCamera } = gate;
  const { shown, drawn, layer, box, layerRef, onAspect, postZone, pointer } = useZoneEditing(state, cameraOpen, dialog !== "none", task);
  const auto = state?.auto_scan_enabled === true;

  return (
    <div className="body zone" data-focus-region>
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
          {/* One key in both states, so that it keeps the focus when the camera opens or hides. */}
          {cameraOpen ? (
            <Button ref={cameraKey} type="button" className="key tally" data-focus-home onClick={toggleCamera}>
              скрыть камеру <kbd>Esc</kbd>
            </Button>
          ) : (
            <Button ref={cameraKey} type="button" className="key primary" disabled={!hasState} data-focus-home onClick={toggleCamera}>
              {dialog === "countdown" ? `открытие через ${countdown}…` : "показать камеру"}
            </Button>
          )}
        </div>

        <div ref={box} className={`vf${cameraOpen ? " open" : " hidden"}`} {...pointer}>
          {!cameraOpen && <div className="vf-grid" role="img" aria-label="Превью камеры скрыто" />}
          {cameraOpen && hasState && <CameraFrame fast={isWebcam(cameraSource(settings, state))} onAspect={onAspect} />}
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
          {!hasState && <ScannerWaitCard />}
          <GateDialogs dialog={dialog} countdown={countdown} onShow={gate.startCountdown} onCancel={gate.cancel} />
        </div>
      </div>

      <ZoneSide cameraOpen={cameraOpen} drawn={drawn} toggleCamera={toggleCamera} />
    </div>
  );
}
