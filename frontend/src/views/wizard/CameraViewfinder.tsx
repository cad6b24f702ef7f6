// The camera step's viewfinder: the live frame or the hidden grid, the scan zone over it, the
// picture's state, and the warning and countdown cards of the guarded picture (each takes the
// focus on its cancel key).
import type { CameraPreview } from "./useCameraPreview";
import type { zoneBox } from "./wizard";

export interface CameraViewfinderProps {
  preview: CameraPreview;
  box: ReturnType<typeof zoneBox> | null;
}

export function CameraViewfinder({ preview, box }: CameraViewfinderProps) {
  const { mode, countdown, frame } = preview;
  return (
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
            <button type="button" className="key tally sm" onClick={preview.startCountdown}>
              показать (3 с)
            </button>
            <button type="button" className="key sm" autoFocus onClick={preview.cancel}>
              отмена
            </button>
          </div>
        </div>
      )}
      {mode === "cd" && (
        <div className="ob-vf-card" role="status">
          <span className="note">Открытие через</span>
          <b className="ob-countdown mono">{countdown}</b>
          <button type="button" className="key sm" autoFocus onClick={preview.cancel}>
            отменить <kbd>Esc</kbd>
          </button>
        </div>
      )}
    </div>
  );
}
