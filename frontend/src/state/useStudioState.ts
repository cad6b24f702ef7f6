// The hooks behind StudioProvider: the reducer of the main window's state, the status and
// log polls, the native events, and the effects that follow the state (theme, local
// settings, toasts, the overlay window, the pad clean-up).
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, type Dispatch } from "react";
import {
  apiGetLogs,
  backendCommand,
  errorText,
  getLocalSettings,
  hotkeyStatus,
  postAction,
  readOnboardingDone,
  readTheme,
  savePadHotkeys,
  setHqOverlay,
  setWindowTheme,
  useNativeEvent,
  usePoll,
  writeOnboardingDone,
  writeTheme,
  type HotkeyStatus,
  type PadBinding,
  type StateDocument,
  type Theme,
} from "../lib";
import { initialMainState, mainReducer, type MainAction } from "./mainState";
import { hasHqOffer, stateItemIds } from "../lib/scannerState";
import { LOG_PERIOD_CLOSED_MS, LOG_PERIOD_OPEN_MS, logLines, unseenErrors } from "./log";
import { padsAfterCleanup } from "./padCleanup";
import { STATUS_PERIOD_MS, fetchStatus, scannerIssue, shownState, type StatusPoll } from "./statusPoll";
import { TOAST_MS, shownToast, type Toast } from "./toast";
import { createStudioStore, type StudioActions, type StudioHandle, type StudioState, type StudioStore } from "./studioContext";
import { useTaskRunner, type RunTask } from "./taskRunner";
import { useUpdates } from "./useUpdates";

const ignore = () => {};
const NO_PADS: PadBinding[] = [];

/**
 * The state document shown for each status answer: a failed read while the scanner still
 * runs keeps the last good document (`shownState`). The previous answer is kept in state and
 * compared during render, so the document changes in the same render as the status.
 */
function useShownState(poll: StatusPoll | undefined): StateDocument | undefined {
  const [kept, setKept] = useState(() => ({ poll, state: shownState(poll, undefined) }));
  if (kept.poll === poll) return kept.state;
  const next = { poll, state: shownState(poll, kept.state) };
  setKept(next);
  return next.state;
}

/** Asks for the overlay window when an offer appears; hides it only when the state is gone. */
function useOverlayWindow(state: StateDocument | undefined): void {
  const asked = useRef(false);
  const offer = hasHqOffer(state);
  const gone = state === undefined;
  useEffect(() => {
    if (offer === asked.current) return;
    asked.current = offer;
    // An offer that goes away while the state is still there is hidden by the overlay itself.
    if (offer || gone) setHqOverlay(offer).catch(ignore);
  }, [offer, gone]);
}

/**
 * Drops the pads of items that the state does not hold and saves the rest. A save whose
 * answer still holds a dropped pad must not set off the same save again and again, so the
 * last attempt is remembered.
 */
function usePadCleanup(
  state: StateDocument | undefined,
  hotkeys: HotkeyStatus | undefined,
  savePads: (pads: PadBinding[]) => Promise<boolean>,
): void {
  const running = useRef(false);
  const lastAttempt = useRef("");
  const currentIds = useMemo(() => stateItemIds(state), [state]);
  useEffect(() => {
    if (running.current || !hotkeys) return;
    const keep = padsAfterCleanup(hotkeys.pads, currentIds);
    if (!keep) return;
    const ids = currentIds ? [...currentIds].join(",") : "";
    const attempt = `${ids}|${keep.map((pad) => pad.item_id).join(",")}`;
    if (attempt === lastAttempt.current) return;
    lastAttempt.current = attempt;
    running.current = true;
    void savePads(keep).finally(() => {
      running.current = false;
    });
  }, [currentIds, hotkeys, savePads]);
}

/** Loads the hotkey status once, and the local settings whenever no setup is needed (again). */
function useNativeSettings(needsSetup: boolean | undefined, dispatch: Dispatch<MainAction>): void {
  useEffect(() => {
    hotkeyStatus().then((hotkeys) => dispatch({ type: "hotkeysLoaded", hotkeys }), ignore);
  }, [dispatch]);

  useEffect(() => {
    if (needsSetup !== false) return;
    getLocalSettings().then(
      (settings) => dispatch({ type: "settingsLoaded", settings }),
      (failure) => dispatch({ type: "showToast", toast: { text: errorText(failure), error: true } }),
    );
  }, [needsSetup, dispatch]);
}

/** The root's `data-theme`, and the window's caption colours (failures ignored). */
function useThemeOfWindow(theme: Theme): void {
  useEffect(() => {
    document.documentElement.dataset.theme = theme;
    setWindowTheme(theme).catch(ignore);
  }, [theme]);
}

/** A success toast goes after TOAST_MS unless a newer toast replaced it; errors stay. */
function useToastTimer(toast: Toast | null, dispatch: Dispatch<MainAction>): void {
  useEffect(() => {
    if (!toast || toast.error) return;
    const timer = setTimeout(() => dispatch({ type: "toastExpired", toast }), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast, dispatch]);
}

export function useStudioState(): StudioHandle {
  const [main, dispatch] = useReducer(mainReducer, undefined, () => initialMainState(readTheme(), readOnboardingDone()));

  const refresh = useCallback(() => dispatch({ type: "refresh" }), []);
  const showToast = useCallback((toast: Toast | null) => dispatch({ type: "showToast", toast }), []);
  const { busy, task } = useTaskRunner(showToast, refresh);
  const updates = useUpdates();

  // ------------------------------------------------------------ polls and events

  const status = usePoll(fetchStatus, STATUS_PERIOD_MS, main.refresh);
  const logs = usePoll(apiGetLogs, main.logsOpen ? LOG_PERIOD_OPEN_MS : LOG_PERIOD_CLOSED_MS, main.refresh);

  useNativeEvent("studio-action-error", (payload) => showToast({ text: errorText(payload), error: true }));
  useNativeEvent("studio-action-triggered", refresh);

  const backend = status.value?.backend;
  const state = useShownState(status.value);
  const issue = scannerIssue(status.value, status.error);
  useEffect(() => {
    if (!issue) dispatch({ type: "issueGone" });
  }, [issue]);

  const logDoc = logs.value;
  const lines = useMemo(() => logLines(logDoc), [logDoc]);
  useEffect(() => {
    if (logDoc !== undefined) dispatch({ type: "logRead", lines });
  }, [logDoc, lines]);

  // ------------------------------------------------------------ effects of the state

  useThemeOfWindow(main.theme);
  useNativeSettings(backend?.needs_setup, dispatch);
  useToastTimer(main.toast, dispatch);
  useOverlayWindow(state);

  const onSavePads = useCallback(
    (next: PadBinding[]) =>
      task(() => savePadHotkeys(next).then((hotkeys) => dispatch({ type: "hotkeysLoaded", hotkeys })), { blocking: false }),
    [task],
  );
  usePadCleanup(state, main.hotkeys, onSavePads);

  // ------------------------------------------------------------ what the views call

  const hotkeys = main.hotkeys;
  const toast = useMemo(() => shownToast(main.toast, issue, main.dismissed), [main.toast, issue, main.dismissed]);
  const snapshot = useMemo<StudioState>(
    () => ({
      backend,
      state,
      issue,
      stopped: backend?.state === "stopped",
      setupPanel: Boolean(backend?.installed && backend?.needs_setup),
      settings: main.settings,
      hotkeys,
      pads: hotkeys?.pads ?? NO_PADS,
      scanKey: hotkeys?.scan_key ?? "F8",
      clearKey: hotkeys?.clear_key ?? "F9",
      theme: main.theme,
      busy,
      toast,
      tab: main.tab,
      settingsTab: main.settingsTab,
      selected: main.selected,
      privacy: main.privacy,
      logsOpen: main.logsOpen,
      logLines: lines,
      errorBadge: unseenErrors(main.errorsTotal, main.errorsSeen),
      onboarding: main.onboarding,
      updates,
    }),
    [backend, state, issue, main, hotkeys, busy, toast, lines, updates],
  );

  const [store] = useState(() => createStudioStore(snapshot));
  // The views learn of a change from the store, each for its own slice; the provider's own
  // drawing never reaches them (its children are the same elements every time).
  useLayoutEffect(() => store.set(snapshot), [store, snapshot]);
  const actions = useMemo(() => studioActions(dispatch, task, onSavePads, store), [task, onSavePads, store]);
  return useMemo(() => ({ store, actions }), [store, actions]);
}

/** The actions the views call, made once from the reducer's dispatch and the task runner. */
function studioActions(
  dispatch: Dispatch<MainAction>,
  task: RunTask,
  onSavePads: (pads: PadBinding[]) => Promise<boolean>,
  store: StudioStore,
): StudioActions {
  return {
    task,
    onSavePads,
    refresh: () => dispatch({ type: "refresh" }),
    onStartScanner: () => void task(() => backendCommand("start"), { blocking: true }),
    onScanNow: () => void task(() => postAction("/preview/scan-now"), { blocking: false }),
    clearHand: () => void task(() => postAction("/preview/clear"), { blocking: false }),
    updateSettings: (settings) => dispatch({ type: "settingsLoaded", settings }),
    updateHotkeys: (hotkeys) => dispatch({ type: "hotkeysLoaded", hotkeys }),
    setTheme: (theme) => {
      writeTheme(theme);
      dispatch({ type: "setTheme", theme });
    },
    closeToast: () => dispatch({ type: "closeToast", issue: store.get().issue }),
    setTab: (tab) => dispatch({ type: "selectTab", tab }),
    setSettingsTab: (tab) => dispatch({ type: "selectSettingsTab", tab }),
    onOpenCameraSettings: () => dispatch({ type: "openCameraSettings" }),
    setSelected: (item) => dispatch({ type: "select", item }),
    setPrivacy: (privacy) => dispatch({ type: "setPrivacy", privacy }),
    toggleLogs: () => dispatch({ type: "toggleLogs" }),
    onOpenLogs: () => dispatch({ type: "openLogs" }),
    closeLogs: () => dispatch({ type: "closeLogs" }),
    onRestartOnboarding: () => dispatch({ type: "restartOnboarding" }),
    onFinishOnboarding: (item) => {
      writeOnboardingDone();
      dispatch({ type: "finishOnboarding", item });
    },
  };
}
