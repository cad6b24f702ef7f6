// The main window: tabs, the footer console, the log drawer, toasts, and the shared state
// (status, scanner state, settings, hotkeys, theme) that the views receive as properties.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  BrandMark,
  ScannerImage,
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
  type ItemId,
  type LocalSettings,
  type PadBinding,
  type StateDocument,
  type Theme,
} from "../lib";
import { Power, X } from "../lib/icons";
import { ErrorBoundary } from "./ErrorBoundary";
import { LogDrawer } from "./LogDrawer";
import { OnboardingWizard } from "./OnboardingWizard";
import { LibraryView } from "./LibraryView";
import { ScanZoneView } from "./ScanZoneView";
import { SettingsView, type SettingsTab } from "./SettingsView";
import { SetupPanel } from "./SetupPanel";
import {
  LOG_PERIOD_CLOSED_MS,
  LOG_PERIOD_OPEN_MS,
  STATUS_PERIOD_MS,
  TOAST_MS,
  addErrors,
  busyLabel,
  fetchStatus,
  hasHqOffer,
  itemInHand,
  logLines,
  mainTabs,
  padsAfterCleanup,
  runningHqJob,
  scannerIssue,
  shownState,
  shownToast,
  stateItemIds,
  textOf,
  unseenErrors,
  type MainTab,
  type Toast,
} from "./shell";
import { useTaskRunner } from "./taskRunner";
import { useUpdates } from "./useUpdates";

const ignore = () => {};

export function MainView() {
  const [theme, setThemeState] = useState<Theme>(readTheme);
  const [onboarding, setOnboarding] = useState(() => !readOnboardingDone());
  const [tab, setTabState] = useState<MainTab>("library");
  const [settingsTab, setSettingsTab] = useState<SettingsTab>("general");
  const [selected, setSelected] = useState<ItemId | null>(null);
  const [privacy, setPrivacy] = useState(true);
  const [logsOpen, setLogsOpen] = useState(false);
  const [errorsSeen, setErrorsSeen] = useState(0);
  const [errorsTotal, setErrorsTotal] = useState(0);
  const [settings, setSettings] = useState<LocalSettings | undefined>();
  const [hotkeys, setHotkeys] = useState<HotkeyStatus | undefined>();
  const [toast, setToast] = useState<Toast | null>(null);
  const [dismissed, setDismissed] = useState<string | null>(null);
  const [refresh, setRefresh] = useState(0);

  const raiseRefresh = useCallback(() => setRefresh((n) => n + 1), []);
  const { busy, task } = useTaskRunner(setToast, raiseRefresh);
  const updates = useUpdates();

  // ------------------------------------------------------------ polls and events

  const status = usePoll(fetchStatus, STATUS_PERIOD_MS, refresh);
  const logs = usePoll(apiGetLogs, logsOpen ? LOG_PERIOD_OPEN_MS : LOG_PERIOD_CLOSED_MS, refresh);

  useNativeEvent("studio-action-error", (payload) => setToast({ text: errorText(payload), error: true }));
  useNativeEvent("studio-action-triggered", raiseRefresh);

  const backend = status.value?.backend;
  const lastState = useRef<StateDocument | undefined>(undefined);
  const state = useMemo(() => shownState(status.value, lastState.current), [status.value]);
  lastState.current = state;

  const issue = scannerIssue(status.value, status.error);
  useEffect(() => {
    if (!issue) setDismissed(null);
  }, [issue]);

  // ------------------------------------------------------------ theme, hotkeys, settings

  useEffect(() => {
    document.documentElement.dataset.theme = theme;
    setWindowTheme(theme).catch(ignore);
  }, [theme]);

  const setTheme = useCallback((next: Theme) => {
    writeTheme(next);
    setThemeState(next);
  }, []);

  useEffect(() => {
    hotkeyStatus().then(setHotkeys, ignore);
  }, []);

  const needsSetup = backend?.needs_setup;
  useEffect(() => {
    if (needsSetup !== false) return;
    getLocalSettings().then(setSettings, (failure) => setToast({ text: errorText(failure), error: true }));
  }, [needsSetup]);

  // ------------------------------------------------------------ toasts

  useEffect(() => {
    if (!toast || toast.error) return;
    const timer = setTimeout(() => setToast((current) => (current === toast ? null : current)), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);

  const shown = shownToast(toast, issue, dismissed);
  const closeToast = () => {
    if (toast) setToast(null);
    else if (issue) setDismissed(issue);
  };

  // ------------------------------------------------------------ overlay window

  const overlayAsked = useRef(false);
  const offer = hasHqOffer(state);
  useEffect(() => {
    if (offer === overlayAsked.current) return;
    overlayAsked.current = offer;
    if (offer || !state) setHqOverlay(offer).catch(ignore);
  }, [offer, state]);

  // ------------------------------------------------------------ pads

  const pads = hotkeys?.pads ?? [];
  const onSavePads = useCallback(
    (next: PadBinding[]) => task(() => savePadHotkeys(next).then(setHotkeys), { blocking: false }),
    [task],
  );

  const seenItems = useRef(new Set<ItemId>());
  const cleanupRunning = useRef(false);
  // The last clean-up asked for: a save whose answer still holds a dropped pad must not set
  // off the same save again and again.
  const lastCleanup = useRef("");
  const currentIds = useMemo(() => stateItemIds(state), [state]);
  const idsKey = currentIds ? [...currentIds].join(",") : null;
  const hasState = state !== undefined;
  useEffect(() => {
    if (!hasState) {
      // The scanner is gone: the next session starts with nothing seen.
      seenItems.current = new Set();
      return;
    }
    if (currentIds) for (const id of currentIds) seenItems.current.add(id);
    if (cleanupRunning.current || !hotkeys) return;
    const keep = padsAfterCleanup(hotkeys.pads, currentIds, seenItems.current);
    if (!keep) return;
    const attempt = `${idsKey}|${keep.map((pad) => pad.item_id).join(",")}`;
    if (attempt === lastCleanup.current) return;
    lastCleanup.current = attempt;
    cleanupRunning.current = true;
    onSavePads(keep).finally(() => {
      cleanupRunning.current = false;
    });
    // Runs when the item ids or the pads change, not on every state answer.
  }, [hasState, idsKey, hotkeys]);

  // ------------------------------------------------------------ log and badge

  const logDoc = logs.value;
  const lines = useMemo(() => logLines(logDoc), [logDoc]);
  const countedLines = useRef<string[]>([]);
  const countedDoc = useRef<unknown>(undefined);
  useEffect(() => {
    if (logDoc === undefined || countedDoc.current === logDoc) return;
    countedDoc.current = logDoc;
    const previous = countedLines.current;
    countedLines.current = lines;
    setErrorsTotal((total) => addErrors(total, previous, lines));
  }, [logDoc, lines]);

  useEffect(() => {
    if (logsOpen) setErrorsSeen(errorsTotal);
  }, [logsOpen, errorsTotal]);

  const closeLogs = useCallback(() => setLogsOpen(false), []);
  const openLogs = useCallback(() => setLogsOpen(true), []);

  // ------------------------------------------------------------ navigation and actions

  const setTab = (next: MainTab) => {
    if (tab === "camera" && next !== "camera") setPrivacy(true);
    setTabState(next);
    setLogsOpen(false);
  };

  const onStartScanner = () => void task(() => backendCommand("start"), { blocking: true });
  const onScanNow = () => void task(() => postAction("/preview/scan-now"), { blocking: false });
  const clearHand = () => void task(() => postAction("/preview/clear"), { blocking: false });

  const finishOnboarding = (item?: ItemId) => {
    writeOnboardingDone();
    if (item !== undefined && item !== null) setSelected(item);
    setTabState("library");
    setOnboarding(false);
  };

  // ------------------------------------------------------------ derived

  const setupPanel = Boolean(backend?.installed && backend?.needs_setup);
  const stopped = backend?.state === "stopped";
  const hand = itemInHand(state);
  const hqJob = runningHqJob(state);
  const label = busyLabel(state);
  const scanKey = hotkeys?.scan_key ?? "F8";
  const clearKey = hotkeys?.clear_key ?? "F9";
  const badge = unseenErrors(errorsTotal, errorsSeen);

  const toastElement = shown && (
    <div className={shown.error ? "toast error" : "toast"} role={shown.error ? "alert" : "status"}>
      <span>{shown.text}</span>
      <button type="button" aria-label="Закрыть сообщение" onClick={closeToast}>
        <X size={13} />
      </button>
    </div>
  );

  if (onboarding && status.value) {
    return (
      <div className="app-shell">
        <ErrorBoundary resetKey="wizard">
          <OnboardingWizard
            theme={theme}
            setTheme={setTheme}
            state={state}
            backend={backend}
            settings={settings}
            updateSettings={setSettings}
            pads={pads}
            onSavePads={onSavePads}
            scanKey={scanKey}
            clearKey={clearKey}
            busy={busy}
            task={task}
            onEnvironmentReady={raiseRefresh}
            onFinish={finishOnboarding}
          />
        </ErrorBoundary>
        {toastElement}
      </div>
    );
  }

  const setup = setupPanel && backend && (
    <SetupPanel backend={backend} onReady={raiseRefresh} onStart={onStartScanner} busy={busy} task={task} />
  );

  let content;
  if (tab === "settings") {
    content = (
      <SettingsView
        tab={settingsTab}
        setTab={setSettingsTab}
        theme={theme}
        setTheme={setTheme}
        state={state}
        backend={backend}
        hotkeys={hotkeys}
        updateHotkeys={setHotkeys}
        settings={settings}
        updateSettings={setSettings}
        onOpenLogs={openLogs}
        onRestartOnboarding={() => setOnboarding(true)}
        updates={updates}
        busy={busy}
        task={task}
      />
    );
  } else if (setupPanel) {
    content = null;
  } else if (tab === "camera") {
    content = (
      <ScanZoneView
        state={state}
        settings={settings}
        privacy={privacy}
        setPrivacy={setPrivacy}
        stopped={stopped}
        onStartScanner={onStartScanner}
        onOpenCameraSettings={() => {
          setSettingsTab("general");
          setTab("settings");
        }}
        busy={busy}
        task={task}
      />
    );
  } else {
    content = (
      <LibraryView
        state={state}
        selected={selected}
        setSelected={setSelected}
        pads={pads}
        onSavePads={onSavePads}
        scanKey={scanKey}
        clearKey={clearKey}
        stopped={stopped}
        onStartScanner={onStartScanner}
        onScanNow={onScanNow}
        busy={busy}
        task={task}
      />
    );
  }

  return (
    <div className="app-shell">
      <header className="top">
        <span className="brand">
          <BrandMark /> Pelmox
        </span>
        <nav className="nav" aria-label="Разделы">
          {mainTabs.map(([id, text]) => (
            <button
              key={id}
              type="button"
              className={id === tab ? "on" : undefined}
              aria-current={id === tab ? "page" : undefined}
              onClick={() => setTab(id)}
            >
              {text}
              {id === "settings" && updates.release && <span className="update-dot" aria-label="Доступно обновление" />}
            </button>
          ))}
        </nav>
        <div className="top-r">
          {!privacy && (
            <span className="stat tally" title="Превью камеры открыто">
              <span className="led tally" /> камера открыта
            </span>
          )}
        </div>
      </header>

      <ErrorBoundary resetKey={tab}>
        {setup}
        {content}
      </ErrorBoundary>

      <footer className="console">
        {hand ? (
          <button
            type="button"
            className="handslot live"
            title="Клик — убрать из руки"
            onClick={() => {
              if (!busy) clearHand();
            }}
          >
            <span className="hs-paper">
              <ScannerImage path={typeof hand.clean === "string" ? hand.clean : undefined} />
            </span>
            <span className="hs-txt">
              <span className="lbl">в руке</span>
              <b>{textOf(hand.name)}</b>
            </span>
          </button>
        ) : (
          <div className="handslot empty">
            <span className="hs-paper">∅</span>
            <span className="hs-txt">
              <span className="lbl">рука пуста</span>
              <b>{stopped ? "сканер остановлен" : label ?? "дабл-клик по предмету или Enter"}</b>
            </span>
          </div>
        )}
        <div className="console-right">
          {stopped && !setupPanel && (
            <button type="button" className="key primary sm" disabled={busy} onClick={onStartScanner}>
              <Power size={13} /> Запустить
            </button>
          )}
          <button type="button" className="strip" title="Открыть журнал" onClick={() => setLogsOpen((open) => !open)}>
            <span className="msg">
              {hqJob ? (
                <>
                  <span className="led sb" /> HQ · {textOf(hqJob.name)}
                </>
              ) : label ? (
                <>
                  <span className="led sb" /> {label}
                </>
              ) : badge !== null ? (
                <span className="badge-err">{badge}</span>
              ) : null}
            </span>
            <span className="r">журнал {logsOpen ? "▾" : "▴"}</span>
          </button>
        </div>
      </footer>

      {logsOpen && <LogDrawer lines={lines} onRefresh={raiseRefresh} onClose={closeLogs} task={task} />}
      {toastElement}
    </div>
  );
}
