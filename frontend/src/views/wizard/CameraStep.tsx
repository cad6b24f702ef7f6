// Step 2 of the wizard: the camera and the scan zone. The camera picture is guarded (the
// window may be on stream): a warning, a three-second countdown, then live frames until it is
// hidden, Escape, or the step is left; the focus comes back to the camera's key after each
// closing. The privacy dialog shows what would leave the machine.
// Its parts live beside it: the guarded picture (useCameraPreview, CameraViewfinder), the
// camera's settings (CameraSourcePanel) and the privacy dialog (PrivacyDialog).
import { useRef, useState } from "react";
import { Button, backendCommand, postAction } from "../../lib";
import { Eye, Power, ScanLine } from "../../lib/icons";
import { readZone, zoneBody } from "../../lib/zone";
import { ZonePresets } from "../common/ZonePresets";
import { CameraSourcePanel, type CameraSourcePanelProps } from "./CameraSourcePanel";
import { CameraViewfinder } from "./CameraViewfinder";
import { PrivacyDialog } from "./PrivacyDialog";
import { useCameraPreview } from "./useCameraPreview";
import { zoneBox } from "./wizard";

// The step hands the panel everything it gets; the panel also hides the picture before a restart.
export type CameraStepProps = Omit<CameraSourcePanelProps, "hidePicture">;

export function CameraStep(props: CameraStepProps) {
  const { state, backend, busy, task } = props;
  const present = state !== undefined;
  const stopped = backend?.state === "stopped";
  // «Проверить кадр», or «Скрыть кадр» while the picture shows.
  const cameraKey = useRef<HTMLButtonElement>(null);
  const preview = useCameraPreview(present, cameraKey);
  const { mode, hide } = preview;
  const [privacyOpen, setPrivacyOpen] = useState(false);

  const zone = readZone(state);
  const box = zone ? zoneBox(zone) : null;

  return (
    <div className="ob-center wide">
      <h1 className="ob-h1">Выбери камеру и зону скана</h1>
      <p className="ob-lead">Предметы вне розовой рамки не будут сканироваться в качестве новых</p>
      <div className="ob-cam-grid">
        <div className="ob-vf-col">
          <CameraViewfinder preview={preview} box={box} />
          <ZonePresets
            label="Зона сканирования"
            className="fseg ob-zone-seg"
            shown={zone}
            onPick={(preset) => void task(() => postAction("/preview/scan-zone", zoneBody(preset.rect, preset.enabled, zone?.mode)), { blocking: false })}
          />
          <div className="ob-vf-acts">
            {stopped ? (
              <Button type="button" className="key primary sm" disabled={busy} onClick={() => void task(() => backendCommand("start"), { blocking: true })}>
                <Power size={13} /> Запустить сканер
              </Button>
            ) : mode === "live" ? (
              <button ref={cameraKey} type="button" className="key tally sm" onClick={hide}>
                Скрыть кадр <kbd>Esc</kbd>
              </button>
            ) : (
              <>
                <Button ref={cameraKey} type="button" className="key sm" disabled={!present} onClick={preview.openWarning}>
                  <Eye size={13} /> Проверить кадр
                </Button>
                <Button type="button" className="key sm" disabled={!present} onClick={() => setPrivacyOpen(true)}>
                  <ScanLine size={13} /> Что уйдёт в сеть
                </Button>
              </>
            )}
          </div>
        </div>
        <CameraSourcePanel {...props} hidePicture={hide} />
      </div>
      {privacyOpen && <PrivacyDialog present={present} onClose={() => setPrivacyOpen(false)} returnFocus={cameraKey} />}
    </div>
  );
}
