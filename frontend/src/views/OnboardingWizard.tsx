// The first-run wizard's frame as far as this build has it: the header with its way out.
// The steps themselves are not part of this build yet; the note says so.
import { BrandMark, type BackendStatus, type ItemId, type LocalSettings, type PadBinding, type StateDocument, type Theme } from "../lib";
import { NOT_BUILT_TEXT } from "./Placeholder";
import type { RunTask } from "./taskRunner";

export interface OnboardingWizardProps {
  theme: Theme;
  setTheme: (theme: Theme) => void;
  state: StateDocument | undefined;
  backend: BackendStatus | undefined;
  settings: LocalSettings | undefined;
  updateSettings: (settings: LocalSettings) => void;
  pads: PadBinding[];
  onSavePads: (pads: PadBinding[]) => Promise<boolean>;
  scanKey: string;
  clearKey: string;
  busy: boolean;
  task: RunTask;
  onEnvironmentReady: () => void;
  onFinish: (item?: ItemId) => void;
}

export function OnboardingWizard({ onFinish }: OnboardingWizardProps) {
  return (
    <>
      <header className="top ob-top">
        <span className="brand">
          <BrandMark /> Pelmox
        </span>
        <span className="sp" />
        <button type="button" className="key ghost sm" onClick={() => onFinish()}>
          пропустить
        </button>
      </header>
      <div className="body placeholder">
        <div className="placeholder-card">
          <h2>Мастер настройки</h2>
          <p className="note">{NOT_BUILT_TEXT}</p>
        </div>
      </div>
    </>
  );
}
