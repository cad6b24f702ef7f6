// The settings tab: a side list of five pages and the open page, built anew each time it is
// opened so that a page's own state starts afresh. The open page is kept by the main window
// (useStudio), so it survives leaving the tab.
import { Button, defaultGestureSettings, TabButton, type StateDocument } from "../../lib";
import { RotateCcw } from "../../lib/icons";
import "./settings.css";
import { DiagnosticsView } from "./DiagnosticsView";
import { ErrorBoundary } from "../common/ErrorBoundary";
import { donationObject } from "./donations";
import { DonationsSettings } from "./DonationsSettings";
import { GeneralSettings } from "./GeneralSettings";
import { GestureSettings } from "./GestureSettings";
import { postGestureSettings } from "../../lib/gestures";
import { HotkeysSettings } from "./HotkeysSettings";
import type { SettingsTab } from "../../state/tabs";
import { useStudio, useStudioActions } from "../../state/studioContext";

export const settingsTabs: ReadonlyArray<readonly [SettingsTab, string]> = [
  ["general", "общие"],
  ["gestures", "жесты и vfx"],
  ["donations", "донаты"],
  ["hotkeys", "горячие клавиши"],
  ["diag", "диагностика"],
];

function donationsConnected(state: StateDocument | undefined): boolean {
  return donationObject(state)?.ws_status === "connected";
}

/** The gestures page with the row above it that puts every gesture setting back. */
function GesturesPage() {
  const { state, busy } = useStudio("state", "busy");
  const { task } = useStudioActions();
  return (
    <>
      <div className="set-lead">
        <p className="note">Режим удержания, жесты второй руки и эффекты телекинеза</p>
        <Button
          type="button"
          className="key ghost sm"
          disabled={busy || !state}
          onClick={() => void task(() => postGestureSettings({ ...defaultGestureSettings }), "Настройки жестов сброшены к значениям по умолчанию.")}
        >
          <RotateCcw size={13} /> По умолчанию
        </Button>
      </div>
      <GestureSettings />
    </>
  );
}

const pages: Record<SettingsTab, () => React.JSX.Element> = {
  general: GeneralSettings,
  gestures: GesturesPage,
  donations: DonationsSettings,
  hotkeys: HotkeysSettings,
  diag: DiagnosticsView,
};

export function SettingsView() {
  const { settingsTab: tab, state, updates } = useStudio("settingsTab", "state", "updates");
  const { setSettingsTab: setTab } = useStudioActions();
  const Page = pages[tab];
  return (
    <div className="body set" data-focus-region>
      <nav className="set-nav" aria-label="Разделы настроек">
        {settingsTabs.map(([id, label]) => (
          <TabButton key={id} on={id === tab} home onClick={() => setTab(id)}>
            {label}
            {id === "donations" && donationsConnected(state) && <span className="led live" aria-label="DonationAlerts подключён" />}
            {id === "diag" && updates.release && <span className="update-dot" aria-label="Доступно обновление" />}
          </TabButton>
        ))}
      </nav>
      <div className="set-main" key={tab}>
        <ErrorBoundary resetKey={tab} className="set-page">
          <Page />
        </ErrorBoundary>
      </div>
    </div>
  );
}
