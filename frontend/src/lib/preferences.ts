// The page's three preferences in the web view's local storage. Storage can be missing or
// refuse access; then a read gives the default and a write is dropped.

export type Theme = "light" | "dark";

export const THEME_KEY = "pelmox.theme";
export const ONBOARDING_DONE_KEY = "pelmox.onboarding_done";
export const CHECK_UPDATES_KEY = "pelmox.check_updates_on_start";

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Storage full or unavailable: the preference simply is not kept.
  }
}

/** "dark" only for exactly "dark"; anything else (missing, "Dark", junk) is light. */
export function themeFrom(value: string | null): Theme {
  return value === "dark" ? "dark" : "light";
}

export const readTheme = (): Theme => themeFrom(readStored(THEME_KEY));
export const writeTheme = (theme: Theme): void => writeStored(THEME_KEY, theme);

export const readOnboardingDone = (): boolean => readStored(ONBOARDING_DONE_KEY) === "1";
export const writeOnboardingDone = (): void => writeStored(ONBOARDING_DONE_KEY, "1");

/** On unless the stored text is exactly "false". */
export const readCheckUpdatesOnStart = (): boolean => readStored(CHECK_UPDATES_KEY) !== "false";
export const writeCheckUpdatesOnStart = (on: boolean): void => writeStored(CHECK_UPDATES_KEY, on ? "true" : "false");
