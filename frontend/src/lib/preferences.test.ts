import { afterEach, describe, expect, it, vi } from "vitest";
import {
  readCheckUpdatesOnStart,
  readOnboardingDone,
  readTheme,
  writeCheckUpdatesOnStart,
  writeOnboardingDone,
  writeTheme,
} from "./preferences";

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe("stored preferences read with their defaults", () => {
  it.each<[string | null, string, boolean, boolean]>([
    // stored text, theme, onboarding done, check updates on start
    [null, "light", false, true],
    ["dark", "dark", false, true],
    ["Dark", "light", false, true],
    ["light", "light", false, true],
    ["1", "light", true, true],
    ["true", "light", false, true],
    ["false", "light", false, false],
    ["FALSE", "light", false, true],
    ["0", "light", false, true],
  ])("stored %j", (stored, theme, onboarding, checkUpdates) => {
    for (const key of ["pelmox.theme", "pelmox.onboarding_done", "pelmox.check_updates_on_start"]) {
      if (stored === null) localStorage.removeItem(key);
      else localStorage.setItem(key, stored);
    }
    expect(readTheme()).toBe(theme);
    expect(readOnboardingDone()).toBe(onboarding);
    expect(readCheckUpdatesOnStart()).toBe(checkUpdates);
  });

  it("writes the texts the other window and the next start read", () => {
    writeTheme("dark");
    writeOnboardingDone();
    writeCheckUpdatesOnStart(false);
    expect({ ...localStorage }).toEqual({
      "pelmox.theme": "dark",
      "pelmox.onboarding_done": "1",
      "pelmox.check_updates_on_start": "false",
    });
    writeCheckUpdatesOnStart(true);
    expect(localStorage.getItem("pelmox.check_updates_on_start")).toBe("true");
  });
});

describe("storage that refuses", () => {
  const broken = {
    getItem: () => {
      throw new DOMException("denied", "SecurityError");
    },
    setItem: () => {
      throw new DOMException("full", "QuotaExceededError");
    },
  };

  it.each([
    ["throws on every call", () => vi.stubGlobal("localStorage", broken)],
    ["cannot even be reached", () => vi.spyOn(window, "localStorage", "get").mockImplementation(() => { throw new DOMException("denied", "SecurityError"); })],
  ])("%s: reads give defaults, writes are dropped", (_name, breakStorage) => {
    breakStorage();
    expect(readTheme()).toBe("light");
    expect(readOnboardingDone()).toBe(false);
    expect(readCheckUpdatesOnStart()).toBe(true);
    expect(() => {
      writeTheme("dark");
      writeOnboardingDone();
      writeCheckUpdatesOnStart(false);
    }).not.toThrow();
  });
});
