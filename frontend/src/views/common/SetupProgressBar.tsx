// The progress line of a running Python setup, as the setup panel and the wizard show it.
import type { SetupProgress } from "../../lib";
import { setupHeadText, setupMetaText, setupPercent } from "../../lib/setupProgress";

/** The progress line of a running setup. */
export function SetupProgressBar({ progress }: { progress: SetupProgress }) {
  const percent = setupPercent(progress);
  const meta = setupMetaText(progress);
  return (
    <div className="release-progress" role="status">
      <div className="setup-prog-head">
        <span>{setupHeadText(progress)}</span>
        {meta !== null && <span className="setup-prog-meta mono">{meta}</span>}
      </div>
      {percent === null ? (
        <progress aria-label="Настройка окружения Python" max={100} />
      ) : (
        <progress aria-label="Настройка окружения Python" max={100} value={percent} />
      )}
    </div>
  );
}
