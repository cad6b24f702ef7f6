// The settings tab: a side list of five pages and the open page. The diagnostics page is
// here; the other pages are not part of this build yet and say so.
import type { BackendStatus, HotkeyStatus, LocalSettings, StateDocument, Theme } from "../lib";
import { DiagnosticsView } from "./DiagnosticsView";
import { ErrorBoundary } from "./ErrorBoundary";
import { Placeholder } from "./Placeholder";
import type { RunTask } from "./taskRunner";
import type { Updates } from "./useUpdates";

export type SettingsTab = "general" | "gestures" | "donations" | "hotkeys" | "diag";

export const settingsTabs: ReadonlyArray<readonly [SettingsTab, string]> = [
  ["general", "общие"],
  ["gestures", "жесты и vfx"],
  ["donations", "донаты"],
  ["hotkeys", "горячие клавиши"],
  ["diag", "диагностика"],
];

export interface SettingsViewProps {
  tab: SettingsTab;
  setTab: (tab: SettingsTab) => void;
  theme: Theme;
  setTheme: (theme: Theme) => void;
  state: StateDocument | undefined;
  backend: BackendStatus | undefined;
  hotkeys: HotkeyStatus | undefined;
  updateHotkeys: (status: HotkeyStatus) => void;
  settings: LocalSettings | undefined;
  updateSettings: (settings: LocalSettings) => void;
  onOpenLogs: () => void;
  onRestartOnboarding: () => void;
  updates: Updates;
  busy: boolean;
  task: RunTask;
}

function donationsConnected(state: StateDocument | undefined): boolean {
  const da = state?.donationalerts;
  return da !== null && typeof da === "object" && (da as Record<string, unknown>).ws_status === "connected";
}

export function SettingsView(props: SettingsViewProps) {
  const { tab, setTab, state, updates } = props;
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
            <DiagnosticsView
              backend={props.backend}
              updates={updates}
              onOpenLogs={props.onOpenLogs}
              onRestartOnboarding={props.onRestartOnboarding}
              busy={props.busy}
              task={props.task}
            />
          ) : (
            <Placeholder title={title} className="set-page" />
          )}
        </ErrorBoundary>
      </div>
    </div>
  );
}
