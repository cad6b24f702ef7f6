// The main window's tabs and the settings view's pages; the state keeps which one is shown.
export type MainTab = "library" | "camera" | "settings";
export type SettingsTab = "general" | "gestures" | "donations" | "hotkeys" | "diag";

export const mainTabs: ReadonlyArray<readonly [MainTab, string]> = [
  ["library", "библиотека"],
  ["camera", "зона скана"],
  ["settings", "настройки"],
];
