// The settings tab: a side list of five pages and the open page. The diagnostics page is
// here; the other pages are not part of this build yet and say so. The open page is kept
// by the main window (useStudio), so it survives leaving the tab.
import type { StateDocument } from "../lib";
import { DiagnosticsView } from "./DiagnosticsView";
import { ErrorBoundary } from "./ErrorBoundary";
import { Placeholder } from "./Placeholder";
import { useStudio } from "./studioContext";

export type SettingsTab = "general" | "gestures" | "donations" | "hotkeys" | "diag";

export const settingsTabs: ReadonlyArray<readonly [SettingsTab, string]> = [
  ["general", "общие"],
  ["gestures", "жесты и vfx"],
  ["donations", "донаты"],
  ["hotkeys", "горячие клавиши"],
  ["diag", "диагностика"],
];

function donationsConnected(state: StateDocument | undefined): boolean {
  const da = state?.donationalerts;
  return da !== null && typeof da === "object" && (da as Record<string, unknown>).ws_status === "connected";
}

export function SettingsView() {
  const { settingsTab: tab, setSettingsTab: setTab, state, updates } = useStudio();
  const title = settingsTabs.find(([id]) => id === tab)?.[1] ?? "";
  return (
    <div className="body set">
      <nav className="set-nav" aria-label="Разделы настроек">
        {settingsTabs.map(([id, label]) => (
          <button
            key={id}
            type="button"
            className={id === tab ? "on" : undefined}
            aria-current={id === tab ? "page" : undefined}
            onClick={() => setTab(id)}
          >
            {label}
            {id === "donations" && donationsConnected(state) && <span className="led live" aria-label="DonationAlerts подключён" />}
            {id === "diag" && updates.release && <span className="update-dot" aria-label="Доступно обновление" />}
          </button>
        ))}
      </nav>
      <div className="set-main" key={tab}>
        <ErrorBoundary resetKey={tab} className="set-page">
          {tab === "diag" ? (
            <DiagnosticsView />
          ) : (
            <Placeholder title={title} className="set-page" />
          )}
        </ErrorBoundary>
      </div>
    </div>
  );
}
