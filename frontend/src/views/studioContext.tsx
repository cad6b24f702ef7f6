// The main window's shared state, handed to every view through one context instead of
// long property lists: what the native side reports (status, scanner state, local
// settings, hotkeys), the theme, the task runner, navigation, the log drawer, the wizard
// flag and the updates. `StudioProvider` keeps it (useStudioState); views read it with
// `useStudio()`. Every function in it keeps its identity for the life of the window, so
// views may list them in their effects; only `closeToast` changes with the issue it closes
// and `updates.install` with the release it installs.
import { createContext, useContext, type ReactNode } from "react";
import type { BackendStatus, HotkeyStatus, ItemId, LocalSettings, PadBinding, StateDocument, Theme } from "../lib";
import type { SettingsTab } from "./SettingsView";
import type { MainTab, Toast } from "./shell";
import type { RunTask } from "./taskRunner";
import type { Updates } from "./useUpdates";
import { useStudioState } from "./useStudioState";

export interface Studio {
  // ---- the scanner, as the status poll reports it
  /** The last status answer; kept while a later poll fails. Undefined before the first answer. */
  backend: BackendStatus | undefined;
  /** The scanner's state document; the last good one is kept through a failed read while it runs. */
  state: StateDocument | undefined;
  /** The scanner issue: the status's, else the failed state read's, else the failed poll's text. */
  issue: string | null;
  /** The status says "stopped". */
  stopped: boolean;
  /** The installed scanner needs its Python environment: the setup panel applies. */
  setupPanel: boolean;
  /** Starts the scanner (blocking task, no success text). */
  onStartScanner: () => void;
  /** Posts "/preview/scan-now" (non-blocking task). */
  onScanNow: () => void;
  /** Posts "/preview/clear" (non-blocking task). */
  clearHand: () => void;

  // ---- local settings and hotkeys
  /** `get_local_settings`, loaded whenever the status's `needs_setup` turns false. */
  settings: LocalSettings | undefined;
  /** Keeps new local settings (the answer of `save_camera_source`). */
  updateSettings: (settings: LocalSettings) => void;
  /** `hotkey_status`, loaded once at start. */
  hotkeys: HotkeyStatus | undefined;
  /** Keeps a new hotkey status (the answer of `save_hotkeys` or `save_pad_hotkeys`). */
  updateHotkeys: (status: HotkeyStatus) => void;
  /** The hotkey status's pads; empty before it has arrived. */
  pads: PadBinding[];
  /** The scan and clear keys; "F8" and "F9" before the hotkey status has arrived. */
  scanKey: string;
  clearKey: string;
  /** Saves the pads as a non-blocking task and keeps the answer as the hotkey status. */
  onSavePads: (pads: PadBinding[]) => Promise<boolean>;

  // ---- look
  theme: Theme;
  /** Stores the theme ("pelmox.theme") and switches to it. */
  setTheme: (theme: Theme) => void;

  // ---- actions and messages
  /** A blocking task runs. */
  busy: boolean;
  /** Runs one user action: at most one blocking at a time, toasts, a fresh poll afterwards. */
  task: RunTask;
  /** Raises the refresh counter: both polls call at once (also "the environment is ready"). */
  refresh: () => void;
  /** The toast drawn: the task's toast, else the scanner issue unless the user closed it. */
  toast: Toast | null;
  /** Clears the task's toast, else dismisses the issue shown. */
  closeToast: () => void;

  // ---- navigation
  tab: MainTab;
  /** Chooses a header tab; closes the log drawer, and leaving the camera tab closes the preview. */
  setTab: (tab: MainTab) => void;
  /** The settings view's page; kept while the settings tab is left. */
  settingsTab: SettingsTab;
  setSettingsTab: (tab: SettingsTab) => void;
  /** Opens the settings tab at its general page. */
  onOpenCameraSettings: () => void;
  /** The library's selected item. */
  selected: ItemId | null;
  setSelected: (item: ItemId | null) => void;
  /** True while the scan zone's camera preview is closed. */
  privacy: boolean;
  setPrivacy: (privacy: boolean) => void;

  // ---- log drawer
  logsOpen: boolean;
  toggleLogs: () => void;
  /** Opens the drawer; the errors counted so far count as seen. */
  onOpenLogs: () => void;
  closeLogs: () => void;
  /** The log poll's lines (empty before the first answer). */
  logLines: string[];
  /** Error lines not seen yet, or null when there are none. */
  errorBadge: number | null;

  // ---- first-run wizard
  /** The wizard replaces the shell once a status has arrived. */
  onboarding: boolean;
  /** Shows the wizard again; the stored flag stays. */
  onRestartOnboarding: () => void;
  /** Stores "pelmox.onboarding_done", selects the item if one is given, shows the library. */
  onFinishOnboarding: (item?: ItemId | null) => void;

  // ---- updates
  updates: Updates;
}

/** Views read the value through `useStudio()`; tests may provide one of their own. */
export const StudioContext = createContext<Studio | null>(null);

/** Keeps the main window's state for everything inside it. */
export function StudioProvider({ children }: { children: ReactNode }) {
  const studio = useStudioState();
  return <StudioContext value={studio}>{children}</StudioContext>;
}

export function useStudio(): Studio {
  const studio = useContext(StudioContext);
  if (!studio) throw new Error("useStudio needs a StudioProvider above it");
  return studio;
}
