import { describe, expect, it } from "vitest";
import { initialMainState, mainReducer, type MainAction, type MainState } from "./mainState";

const start = (over: Partial<MainState> = {}): MainState => ({ ...initialMainState("light", true), ...over });
const run = (state: MainState, actions: readonly MainAction[]) => actions.reduce(mainReducer, state);

const success = { text: "Готово.", error: false };
const newer = { text: "Журнал скопирован.", error: false };

describe("main window state", () => {
  it.each<[string, Partial<MainState>, MainAction[], Partial<MainState>]>([
    ["first start shows the wizard on the library tab, preview closed", {}, [], { tab: "library", privacy: true }],
    [
      "leaving the camera tab closes the preview and the drawer",
      { tab: "camera", privacy: false, logsOpen: true },
      [{ type: "selectTab", tab: "library" }],
      { tab: "library", privacy: true, logsOpen: false },
    ],
    [
      "choosing the camera tab again keeps the preview open",
      { tab: "camera", privacy: false },
      [{ type: "selectTab", tab: "camera" }],
      { tab: "camera", privacy: false },
    ],
    [
      "the camera settings open the general page and close the preview",
      { tab: "camera", privacy: false, settingsTab: "diag" },
      [{ type: "openCameraSettings" }],
      { tab: "settings", settingsTab: "general", privacy: true },
    ],
    [
      "the settings page is kept while the tab is left",
      {},
      [{ type: "selectSettingsTab", tab: "hotkeys" }, { type: "selectTab", tab: "library" }, { type: "selectTab", tab: "settings" }],
      { settingsTab: "hotkeys" },
    ],
    [
      "errors count once each, as the log's tail moves on",
      {},
      [
        { type: "logRead", lines: ["ERROR a", "x"] },
        { type: "logRead", lines: ["ERROR a", "x"] },
        { type: "logRead", lines: ["x", "Traceback", "WARN y"] },
      ],
      { errorsTotal: 2, errorsSeen: 0 },
    ],
    [
      "opening the drawer marks the errors seen, and new ones while it is open",
      { errorsTotal: 2, countedLines: ["ERROR a", "ERROR b"] },
      [{ type: "toggleLogs" }, { type: "logRead", lines: ["ERROR a", "ERROR b", "ERROR c"] }],
      { logsOpen: true, errorsTotal: 3, errorsSeen: 3 },
    ],
    [
      "errors that arrive after the drawer closed stay unseen",
      {},
      [{ type: "openLogs" }, { type: "closeLogs" }, { type: "logRead", lines: ["ERROR a"] }],
      { logsOpen: false, errorsTotal: 1, errorsSeen: 0 },
    ],
    [
      "a timed-out success toast leaves a newer toast alone",
      { toast: success },
      [{ type: "showToast", toast: newer }, { type: "toastExpired", toast: success }],
      { toast: newer },
    ],
    ["the toast's own time-out clears it", { toast: success }, [{ type: "toastExpired", toast: success }], { toast: null }],
    [
      "closing clears the toast first and keeps the issue showing",
      { toast: success },
      [{ type: "closeToast", issue: "Сканер недоступен." }],
      { toast: null, dismissed: null },
    ],
    [
      "closing the issue dismisses that text until the issue goes away",
      {},
      [{ type: "closeToast", issue: "Сканер недоступен." }],
      { dismissed: "Сканер недоступен." },
    ],
    [
      "an issue that went away is forgotten",
      { dismissed: "Сканер недоступен." },
      [{ type: "issueGone" }],
      { dismissed: null },
    ],
    [
      "finishing the wizard with an item selects it and shows the library",
      { onboarding: true, tab: "settings", selected: "3" },
      [{ type: "finishOnboarding", item: "123456789012345678" }],
      { onboarding: false, tab: "library", selected: "123456789012345678" },
    ],
    [
      "finishing without an item keeps the selection",
      { onboarding: true, selected: "3" },
      [{ type: "finishOnboarding", item: null }],
      { onboarding: false, selected: "3" },
    ],
  ])("%s", (_name, over, actions, expected) => {
    expect(run(start(over), actions)).toMatchObject(expected);
  });

  it("starts from the stored theme and wizard flag", () => {
    expect(initialMainState("dark", false)).toMatchObject({ theme: "dark", onboarding: true });
    expect(initialMainState("light", true)).toMatchObject({ theme: "light", onboarding: false });
  });

  it("gives the same state back when nothing changes, so nothing redraws", () => {
    const state = start();
    for (const action of [
      { type: "toastExpired", toast: newer },
      { type: "issueGone" },
      { type: "closeLogs" },
      { type: "closeToast", issue: null },
    ] as const) {
      expect(mainReducer(state, action), action.type).toBe(state);
    }
  });
});
