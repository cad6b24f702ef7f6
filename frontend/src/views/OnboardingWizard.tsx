// The first-run wizard's frame as far as this build has it: the header with its way out.
// The steps themselves are not part of this build yet; the note says so.
import { BrandMark } from "../lib";
import { NOT_BUILT_TEXT } from "./Placeholder";
import { useStudio } from "./studioContext";

export function OnboardingWizard() {
  const { onFinishOnboarding } = useStudio();
  return (
    <>
      <header className="top ob-top">
        <span className="brand">
          <BrandMark /> Pelmox
        </span>
        <span className="sp" />
        <button type="button" className="key ghost sm" onClick={() => onFinishOnboarding()}>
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
