// A complete studio for view tests: a running scanner with nothing in it, idle updates and
// functions that do nothing. Pass what a test needs (vi.fn() spies, documents, state or
// actions alike) as overrides and render the view inside <StudioContext value={fakeStudio({...})}>.
import { createStudioStore, type Studio, type StudioHandle } from "../src/state/studioContext";
import type { Updates } from "../src/state/useUpdates";

const nothing = () => {};

export function fakeUpdates(over: Partial<Updates> = {}): Updates {
  return {
    version: "",
    release: null,
    status: "idle",
    error: null,
    installing: false,
    progress: null,
    autoCheck: false,
    setAutoCheck: nothing,
    check: nothing,
    install: nothing,
    ...over,
  };
}

export function fakeStudio(over: Partial<Studio> = {}): StudioHandle {
  const studio: Studio = {
    backend: { state: "running", managed: true, issue: null, installed: true, needs_setup: false },
    state: undefined,
    issue: null,
    stopped: false,
    setupPanel: false,
    onStartScanner: nothing,
    onScanNow: nothing,
    clearHand: nothing,
    settings: undefined,
    updateSettings: nothing,
    hotkeys: undefined,
    updateHotkeys: nothing,
    pads: [],
    scanKey: "F8",
    clearKey: "F9",
    onSavePads: async () => true,
    theme: "light",
    setTheme: nothing,
    busy: false,
    task: async (action) => {
      try {
        await action();
        return true;
      } catch {
        return false;
      }
    },
    refresh: nothing,
    toast: null,
    closeToast: nothing,
    tab: "library",
    setTab: nothing,
    settingsTab: "general",
    setSettingsTab: nothing,
    onOpenCameraSettings: nothing,
    selected: null,
    setSelected: nothing,
    privacy: true,
    setPrivacy: nothing,
    logsOpen: false,
    toggleLogs: nothing,
    onOpenLogs: nothing,
    closeLogs: nothing,
    logLines: [],
    errorBadge: null,
    onboarding: false,
    onRestartOnboarding: nothing,
    onFinishOnboarding: nothing,
    updates: fakeUpdates(),
    ...over,
  };
  return { store: createStudioStore(studio), actions: studio };
}
