// The main window's own state and every change to it, as one pure reducer: the provider
// dispatches what happened and the reducer decides what follows (leaving the camera tab
// closes the preview, an open log drawer marks every counted error as seen, a success
// toast that timed out goes only if no newer toast replaced it). No I/O here: storage
// writes and command calls stay in the hooks that dispatch.
import type { HotkeyStatus, ItemId, LocalSettings, Theme } from "../lib";
import { addErrors } from "./log";
import type { MainTab, SettingsTab } from "./tabs";
import type { Toast } from "./toast";

export interface MainState {
  theme: Theme;
  /** The wizard replaces the shell (once a status has arrived). */
  onboarding: boolean;
  tab: MainTab;
  settingsTab: SettingsTab;
  selected: ItemId | null;
  /** True while the scan zone's camera preview is closed. */
  privacy: boolean;
  logsOpen: boolean;
  /** Error lines written since the log was first read; never shrinks. */
  errorsTotal: number;
  /** The error count at the time the drawer was last open. */
  errorsSeen: number;
  /** The log lines the count was last taken from. */
  countedLines: readonly string[];
  settings: LocalSettings | undefined;
  hotkeys: HotkeyStatus | undefined;
  toast: Toast | null;
  /** The last scanner issue text the user closed. */
  dismissed: string | null;
  /** Raised to make both polls call at once. */
  refresh: number;
}

export type MainAction =
  | { type: "setTheme"; theme: Theme }
  | { type: "selectTab"; tab: MainTab }
  | { type: "selectSettingsTab"; tab: SettingsTab }
  | { type: "openCameraSettings" }
  | { type: "select"; item: ItemId | null }
  | { type: "setPrivacy"; privacy: boolean }
  | { type: "toggleLogs" }
  | { type: "openLogs" }
  | { type: "closeLogs" }
  | { type: "logRead"; lines: readonly string[] }
  | { type: "settingsLoaded"; settings: LocalSettings }
  | { type: "hotkeysLoaded"; hotkeys: HotkeyStatus }
  | { type: "showToast"; toast: Toast | null }
  | { type: "toastExpired"; toast: Toast }
  | { type: "closeToast"; issue: string | null }
  | { type: "issueGone" }
  | { type: "refresh" }
  | { type: "restartOnboarding" }
  | { type: "finishOnboarding"; item?: ItemId | null };

export function initialMainState(theme: Theme, onboardingDone: boolean): MainState {
  return {
    theme,
    onboarding: !onboardingDone,
    tab: "library",
    settingsTab: "general",
    selected: null,
    privacy: true,
    logsOpen: false,
    errorsTotal: 0,
    errorsSeen: 0,
    countedLines: [],
    settings: undefined,
    hotkeys: undefined,
    toast: null,
    dismissed: null,
    refresh: 0,
  };
}

/** Choosing a tab closes the log drawer; leaving the camera tab closes the camera preview. */
function withTab(state: MainState, tab: MainTab): MainState {
  const privacy = state.tab === "camera" && tab !== "camera" ? true : state.privacy;
  return { ...state, tab, privacy, logsOpen: false };
}

function step(state: MainState, action: MainAction): MainState {
  switch (action.type) {
    case "setTheme":
      return { ...state, theme: action.theme };
    case "selectTab":
      return withTab(state, action.tab);
    case "selectSettingsTab":
      return { ...state, settingsTab: action.tab };
    case "openCameraSettings":
      return { ...withTab(state, "settings"), settingsTab: "general" };
    case "select":
      return { ...state, selected: action.item };
    case "setPrivacy":
      return { ...state, privacy: action.privacy };
    case "toggleLogs":
      return { ...state, logsOpen: !state.logsOpen };
    case "openLogs":
      return state.logsOpen ? state : { ...state, logsOpen: true };
    case "closeLogs":
      return state.logsOpen ? { ...state, logsOpen: false } : state;
    case "logRead":
      return {
        ...state,
        errorsTotal: addErrors(state.errorsTotal, state.countedLines, action.lines),
        countedLines: action.lines,
      };
    case "settingsLoaded":
      return { ...state, settings: action.settings };
    case "hotkeysLoaded":
      return { ...state, hotkeys: action.hotkeys };
    case "showToast":
      return { ...state, toast: action.toast };
    case "toastExpired":
      return state.toast === action.toast ? { ...state, toast: null } : state;
    case "closeToast":
      if (state.toast) return { ...state, toast: null };
      return action.issue ? { ...state, dismissed: action.issue } : state;
    case "issueGone":
      return state.dismissed === null ? state : { ...state, dismissed: null };
    case "refresh":
      return { ...state, refresh: state.refresh + 1 };
    case "restartOnboarding":
      return { ...state, onboarding: true };
    case "finishOnboarding": {
      const selected = action.item !== undefined && action.item !== null ? action.item : state.selected;
      return { ...state, selected, tab: "library", onboarding: false };
    }
  }
}

/** One change of the main window's state; while the log drawer is open every counted error is seen. */
export function mainReducer(state: MainState, action: MainAction): MainState {
  const next = step(state, action);
  return next.logsOpen && next.errorsSeen !== next.errorsTotal ? { ...next, errorsSeen: next.errorsTotal } : next;
}
