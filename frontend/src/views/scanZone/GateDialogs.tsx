// The privacy gate's dialogs over the viewfinder: the warning before the picture shows, then
// the countdown. A press on them never reaches the zone beneath.
import type { PointerEvent as ReactPointerEvent } from "react";
import { privacyCountdown, type GateDialog } from "../common/usePrivacyGate";

export interface GateDialogsProps {
  dialog: GateDialog;
  countdown: number;
  onShow: () => void;
  onCancel: () => void;
}

const stopDialogPointer = (event: ReactPointerEvent) => event.stopPropagation();

export function GateDialogs({ dialog, countdown, onShow, onCancel }: GateDialogsProps) {
  if (dialog === "warning") {
    return (
      <div className="vf-dialog card" role="alertdialog" aria-modal="true" aria-label="Включить превью камеры?" onPointerDown={stopDialogPointer}>
        <h2>Включить превью камеры?</h2>
        <p className="note">В этом окне появится живое изображение с камеры. Убедись, что окно Pelmox не захватывается на стрим.</p>
        <div className="vf-dialog-keys">
          <button type="button" className="key primary sm" onClick={onShow}>
            показать ({privacyCountdown} с)
          </button>
          <button type="button" className="key ghost sm" autoFocus onClick={onCancel}>
            отмена
          </button>
        </div>
      </div>
    );
  }
  if (dialog === "countdown") {
    return (
      <div className="vf-dialog card" role="status" aria-live="polite" onPointerDown={stopDialogPointer}>
        <span className="note">Камера откроется через</span>
        <span className="vf-count mono">{countdown}</span>
        <button type="button" className="key ghost sm" autoFocus onClick={onCancel}>
          отменить <kbd>Esc</kbd>
        </button>
      </div>
    );
  }
  return null;
}
