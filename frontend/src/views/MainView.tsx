// The main window's frame: the wizard or the shell (header tabs, the open tab's view, the
// footer console, the log drawer) and the toast. Everything shared comes from useStudio() and
// useStudioActions().
import { useLayoutEffect, useRef, type RefObject } from "react";
import { Button, BrandMark, ScannerImage, TabButton } from "../lib";
import { Power, X } from "../lib/icons";
import { ErrorBoundary } from "./common/ErrorBoundary";
import { rescueFocus } from "./common/focusReturn";
import { LogDrawer } from "./LogDrawer";
import { Wizard as OnboardingWizard } from "./wizard/Wizard";
import { LibraryView } from "./library/LibraryView";
import { ScanZoneView } from "./scanZone/ScanZoneView";
import { SettingsView } from "./settings/SettingsView";
import { SetupPanel } from "./setup/SetupPanel";
import { busyLabel, itemInHand, runningHqJob, textOf } from "../lib/scannerState";
import { mainTabs, type MainTab } from "../state/tabs";
import { useStudio, useStudioActions } from "../state/studioContext";

function ToastMessage() {
  const { toast } = useStudio("toast");
  const { closeToast } = useStudioActions();
  if (!toast) return null;
  return (
    <div className={toast.error ? "toast error" : "toast"} role={toast.error ? "alert" : "status"}>
      <span>{toast.text}</span>
      <button type="button" aria-label="Закрыть сообщение" onClick={closeToast}>
        <X size={13} />
      </button>
    </div>
  );
}

function Header({ nav }: { nav: RefObject<HTMLElement | null> }) {
  const { tab, updates, privacy } = useStudio("tab", "updates", "privacy");
  const { setTab } = useStudioActions();
  return (
    <header className="top">
      <span className="brand">
        <BrandMark /> Pelmox
      </span>
      <nav ref={nav} className="nav" aria-label="Разделы">
        {mainTabs.map(([id, text]) => (
          <TabButton key={id} on={id === tab} onClick={() => setTab(id)}>
            {text}
            {id === "settings" && updates.release && <span className="update-dot" aria-label="Доступно обновление" />}
          </TabButton>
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
  );
}

/** The open tab's view; with the setup panel showing, only the settings tab adds its view below it. */
function Content() {
  const { tab, setupPanel } = useStudio("tab", "setupPanel");
  if (viewBelowPanel(tab)) return <SettingsView />;
  if (setupPanel) return null;
  if (tab === "camera") return <ScanZoneView />;
  return <LibraryView />;
}

function Console({ strip }: { strip: RefObject<HTMLButtonElement | null> }) {
  const { state, stopped, setupPanel, busy, logsOpen, errorBadge } = useStudio("state", "stopped", "setupPanel", "busy", "logsOpen", "errorBadge");
  const { clearHand, onStartScanner, toggleLogs } = useStudioActions();
  const hand = itemInHand(state);
  const hqJob = runningHqJob(state);
  const label = busyLabel(state);
  return (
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
          <Button type="button" className="key primary sm" disabled={busy} onClick={onStartScanner}>
            <Power size={13} /> Запустить
          </Button>
        )}
        <button ref={strip} type="button" className="strip" title="Открыть журнал" onClick={toggleLogs}>
          <span className="msg">
            {hqJob ? (
              <>
                <span className="led sb" /> HQ · {textOf(hqJob.name)}
              </>
            ) : label ? (
              <>
                <span className="led sb" /> {label}
              </>
            ) : errorBadge !== null ? (
              <span className="badge-err">{errorBadge}</span>
            ) : null}
          </span>
          <span className="r">журнал {logsOpen ? "▾" : "▴"}</span>
        </button>
      </div>
    </footer>
  );
}

const viewBelowPanel = (tab: MainTab) => tab === "settings";

export function MainView() {
  const { onboarding, backend, tab, setupPanel, logsOpen, logLines } = useStudio("onboarding", "backend", "tab", "setupPanel", "logsOpen", "logLines");
  const { refresh, closeLogs, task } = useStudioActions();
  // The log drawer's closing hands the focus back to its opener, or to the strip that toggles it.
  const strip = useRef<HTMLButtonElement>(null);

  // The shell after the wizard: the wizard's last key went with it, and a keyboard user starts
  // from the tabs, on the open one.
  const wizardShown = onboarding && backend !== undefined;
  const nav = useRef<HTMLElement>(null);
  const wizardWasShown = useRef(false);
  useLayoutEffect(() => {
    if (wizardShown) {
      wizardWasShown.current = true;
      return;
    }
    if (!wizardWasShown.current) return;
    wizardWasShown.current = false;
    rescueFocus(null, nav.current?.querySelector<HTMLElement>('[aria-current="page"]'));
  }, [wizardShown]);

  if (wizardShown) {
    return (
      <div className="app-shell">
        <ErrorBoundary resetKey="wizard">
          <OnboardingWizard />
        </ErrorBoundary>
        <ToastMessage />
      </div>
    );
  }

  return (
    <div className="app-shell">
      <Header nav={nav} />
      <ErrorBoundary resetKey={tab}>
        {setupPanel && backend && <SetupPanel aboveView={viewBelowPanel(tab)} />}
        <Content />
      </ErrorBoundary>
      <Console strip={strip} />
      {logsOpen && <LogDrawer lines={logLines} onRefresh={refresh} onClose={closeLogs} task={task} returnFocus={strip} />}
      <ToastMessage />
    </div>
  );
}
