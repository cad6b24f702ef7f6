// The main window's shared state, handed to every view through one context instead of
// long property lists: what the native side reports (status, scanner state, local
// settings, hotkeys), the theme, navigation, the log drawer, the wizard flag and the
// updates. `StudioProvider` keeps it (StudioProvider.tsx, with useStudioState).
//
// State and actions travel apart. The state lives in a small store; a view reads the slice it
// needs with `useStudio("state", "busy", …)` and draws again only when one of those members
// changes, not on every poll answer. The actions (`useStudioActions()`) are one object made
// once for the life of the window, so views may list them in their effects. Views change the
// state only through these named actions; the reducer's own dispatch stays in useStudioState.
import { createContext, useContext, useMemo, useSyncExternalStore } from "react";
import type { BackendStatus, HotkeyStatus, ItemId, LocalSettings, PadBinding, StateDocument, Theme } from "../lib";
import type { MainTab, SettingsTab } from "./tabs";
import type { Toast } from "./toast";
import type { RunTask } from "./taskRunner";
import type { Updates } from "./useUpdates";

/** What the views read; every member keeps its identity until its value changes. */
export interface StudioState {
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

  // ---- local settings and hotkeys
  /** `get_local_settings`, loaded whenever the status's `needs_setup` turns false. */
  settings: LocalSettings | undefined;
  /** `hotkey_status`, loaded once at start. */
  hotkeys: HotkeyStatus | undefined;
  /** The hotkey status's pads; empty before it has arrived. */
  pads: PadBinding[];
  /** The scan and clear keys; "F8" and "F9" before the hotkey status has arrived. */
  scanKey: string;
  clearKey: string;

  // ---- look and messages
  theme: Theme;
  /** A blocking task runs. */
  busy: boolean;
  /** The toast drawn: the task's toast, else the scanner issue unless the user closed it. */
  toast: Toast | null;

  // ---- navigation
  tab: MainTab;
  /** The settings view's page; kept while the settings tab is left. */
  settingsTab: SettingsTab;
  /** The library's selected item. */
  selected: ItemId | null;
  /** True while the scan zone's camera preview is closed. */
  privacy: boolean;

  // ---- log drawer
  logsOpen: boolean;
  /** The log poll's lines (empty before the first answer). */
  logLines: string[];
  /** Error lines not seen yet, or null when there are none. */
  errorBadge: number | null;

  // ---- first-run wizard
  /** The wizard replaces the shell once a status has arrived. */
  onboarding: boolean;

  // ---- updates (its `install` changes with the release it installs)
  updates: Updates;
}

/** What the views call; made once, so every member keeps its identity for the window's life. */
export interface StudioActions {
  /** Runs one user action: at most one blocking at a time, toasts, a fresh poll afterwards. */
  task: RunTask;
  /** Raises the refresh counter: both polls call at once (also "the environment is ready"). */
  refresh: () => void;
  /** Starts the scanner (blocking task, no success text). */
  onStartScanner: () => void;
  /** Posts "/preview/scan-now" (non-blocking task). */
  onScanNow: () => void;
  /** Posts "/preview/clear" (non-blocking task). */
  clearHand: () => void;
  /** Keeps new local settings (the answer of `save_camera_source`). */
  updateSettings: (settings: LocalSettings) => void;
  /** Keeps a new hotkey status (the answer of `save_hotkeys` or `save_pad_hotkeys`). */
  updateHotkeys: (status: HotkeyStatus) => void;
  /** Saves the pads as a non-blocking task and keeps the answer as the hotkey status. */
  onSavePads: (pads: PadBinding[]) => Promise<boolean>;
  /** Stores the theme ("pelmox.theme") and switches to it. */
  setTheme: (theme: Theme) => void;
  /** Clears the task's toast, else dismisses the issue shown. */
  closeToast: () => void;
  /** Chooses a header tab; closes the log drawer, and leaving the camera tab closes the preview. */
  setTab: (tab: MainTab) => void;
  setSettingsTab: (tab: SettingsTab) => void;
  /** Opens the settings tab at its general page. */
  onOpenCameraSettings: () => void;
  setSelected: (item: ItemId | null) => void;
  setPrivacy: (privacy: boolean) => void;
  toggleLogs: () => void;
  /** Opens the drawer; the errors counted so far count as seen. */
  onOpenLogs: () => void;
  closeLogs: () => void;
  /** Shows the wizard again; the stored flag stays. */
  onRestartOnboarding: () => void;
  /** Stores "pelmox.onboarding_done", selects the item if one is given, shows the library. */
  onFinishOnboarding: (item?: ItemId | null) => void;
}

/** Everything at once: what `fakeStudio` takes. */
export type Studio = StudioState & StudioActions;

/** The state's store: the current value, and a call to each listener when it changes. */
export interface StudioStore {
  get: () => StudioState;
  subscribe: (listener: () => void) => () => void;
}

export function createStudioStore(initial: StudioState): StudioStore & { set: (next: StudioState) => void } {
  let current = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => current,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    set: (next) => {
      if (next === current) return;
      current = next;
      for (const listener of [...listeners]) listener();
    },
  };
}

/** The context's value: both halves, the same object for the life of the window. */
export interface StudioHandle {
  store: StudioStore;
  actions: StudioActions;
}

/** Views read the value through `useStudio()`; tests may provide one of their own (`fakeStudio`). */
export const StudioContext = createContext<StudioHandle | null>(null);

function useHandle(): StudioHandle {
  const handle = useContext(StudioContext);
  if (!handle) throw new Error("useStudio needs a StudioProvider above it");
  return handle;
}

/**
 * The members named, from the main window's state; the view draws again only when one of
 * them changes (compared by identity).
 */
export function useStudio<K extends keyof StudioState>(...keys: K[]): Pick<StudioState, K> {
  const { store } = useHandle();
  const names = keys.join(",");
  const read = useMemo(() => sliceReader(store, (names ? names.split(",") : []) as K[]), [store, names]);
  return useSyncExternalStore(store.subscribe, read, read);
}

/** Reads the members named; the same object again while none of them has changed. */
function sliceReader<K extends keyof StudioState>(store: StudioStore, keys: K[]): () => Pick<StudioState, K> {
  let last: Pick<StudioState, K> | null = null;
  return () => {
    const all = store.get();
    if (last && keys.every((key) => Object.is(last?.[key], all[key]))) return last;
    const slice = {} as Pick<StudioState, K>;
    for (const key of keys) slice[key] = all[key];
    last = slice;
    return slice;
  };
}

/** The main window's actions; the same object for the window's life. */
export function useStudioActions(): StudioActions {
  return useHandle().actions;
}
