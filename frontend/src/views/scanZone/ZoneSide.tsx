// The scan-zone tab's side cards: the camera picture's switch, and the camera's source, the
// frame drawn and the last item scanned.
import { Switch, itemIdText } from "../../lib";
import { useStudio, useStudioActions } from "../../state/studioContext";
import { cameraSource, frameText, sourceLabel } from "./scanZone";
import { type Rect } from "../../lib/zone";

export interface ZoneSideProps {
  cameraOpen: boolean;
  drawn: Rect | null;
  toggleCamera: () => void;
}

export function ZoneSide({ cameraOpen, drawn, toggleCamera }: ZoneSideProps) {
  const { state, settings } = useStudio("state", "settings");
  const { onOpenCameraSettings } = useStudioActions();
  const hasState = state !== undefined;
  const source = cameraSource(settings, state);
  const firstItem = Array.isArray(state?.items) ? (state.items as unknown[])[0] : undefined;
  const lastId = itemIdText((firstItem as Record<string, unknown> | undefined)?.id);
  return (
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
  );
}
