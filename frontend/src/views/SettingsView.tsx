// The settings tab: a side list of five pages and the open page, built anew each time it is
// opened so that a page's own state starts afresh.
import { defaultGestureSettings, type BackendStatus, type HotkeyStatus, type LocalSettings, type StateDocument, type Theme } from "../lib";
import { RotateCcw } from "../lib/icons";
import "./settings/settings.css";
import { DiagnosticsView } from "./DiagnosticsView";
import { ErrorBoundary } from "./ErrorBoundary";
import { DonationsSettings } from "./settings/DonationsSettings";
import { GeneralSettings } from "./settings/GeneralSettings";
import { GestureSettings } from "./settings/GestureSettings";
import { postGestureSettings } from "./settings/gestures";
import { HotkeysSettings } from "./settings/HotkeysSettings";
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

function SettingsPage(props: SettingsViewProps) {
  const { state, busy, task } = props;
  switch (props.tab) {
    case "general":
      return (
        <GeneralSettings
          theme={props.theme}
          setTheme={props.setTheme}
          state={state}
          backend={props.backend}
          settings={props.settings}
          updateSettings={props.updateSettings}
          busy={busy}
          task={task}
        />
      );
    case "gestures":
      return (
        <>
          <div className="set-lead">
            <p className="note">Режим удержания, жесты второй руки и эффекты телекинеза</p>
            <button
              type="button"
              className="key ghost sm"
              disabled={busy || !state}
              onClick={() =>
                void task(() => postGestureSettings({ ...defaultGestureSettings }), "Настройки жестов сброшены к значениям по умолчанию.")
              }
            >
              <RotateCcw size={13} /> По умолчанию
            </button>
          </div>
          <GestureSettings state={state} busy={busy} task={task} />
        </>
      );
    case "donations":
      return <DonationsSettings state={state} busy={busy} task={task} />;
    case "hotkeys":
      return (
        <HotkeysSettings
          state={state}
          backend={props.backend}
          hotkeys={props.hotkeys}
          updateHotkeys={props.updateHotkeys}
          busy={busy}
          task={task}
        />
      );
    case "diag":
      return (
        <DiagnosticsView
          backend={props.backend}
          updates={props.updates}
          onOpenLogs={props.onOpenLogs}
          onRestartOnboarding={props.onRestartOnboarding}
          busy={busy}
          task={task}
        />
      );
  }
}

export function SettingsView(props: SettingsViewProps) {
  const { tab, setTab, state, updates } = props;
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
          <SettingsPage {...props} />
        </ErrorBoundary>
      </div>
    </div>
  );
}
