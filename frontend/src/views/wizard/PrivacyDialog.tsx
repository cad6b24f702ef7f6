// The camera step's dialog of what would leave the machine: the privacy preview's latest
// round (usePrivacyPreview), kept focus inside, closed by its buttons, a press outside or Esc
// (before the camera's own layer, opened earlier). The focus goes back to its key, or, when
// the countdown has ended meanwhile and that key is gone, to the camera's key.
import { useRef, type RefObject } from "react";
import { ScanLine, X } from "../../lib/icons";
import { useEscapeToClose } from "../common/useEscapeToClose";
import { useFocusTrap } from "../common/useFocusTrap";
import { usePrivacyPreview } from "./usePrivacyPreview";
import { privacyView } from "./wizard";

export interface PrivacyDialogProps {
  present: boolean;
  onClose: () => void;
  returnFocus: RefObject<HTMLElement | null>;
}

export function PrivacyDialog({ present, onClose, returnFocus }: PrivacyDialogProps) {
  const { result, loading } = usePrivacyPreview(present);

  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog, returnFocus);
  useEscapeToClose(onClose);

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
