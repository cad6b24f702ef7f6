import { act } from "@testing-library/react";
import { hydrateRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";

// The native side never answers here: the first screen is what the window shows before it does.
vi.mock("./native", () => ({
  invoke: () => new Promise(() => {}),
  listen: () => new Promise(() => {}),
  getVersion: () => new Promise(() => {}),
}));

import { Page } from "./page";
import { firstScreenMarkup, storedThemeScript } from "./prerender";

let root: Root | undefined;
afterEach(() => {
  act(() => root?.unmount());
  root = undefined;
  localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
  document.documentElement.removeAttribute("data-overlay");
  document.body.replaceChildren();
});

// The build draws the markup with nothing stored; the user's window hydrates it with whatever
// the profile holds. React's development build names every difference it finds.
const profiles: Array<[string, Record<string, string>]> = [
  ["a fresh profile", {}],
  ["a dark theme", { "pelmox.theme": "dark" }],
  ["the wizard done and the update check off", { "pelmox.onboarding_done": "1", "pelmox.check_updates_on_start": "false" }],
  ["every preference set", { "pelmox.theme": "dark", "pelmox.onboarding_done": "1", "pelmox.check_updates_on_start": "true" }],
];

describe("the first screen", () => {
  it.each(profiles)("hydrates without a difference for %s", (_name, storage) => {
    const markup = firstScreenMarkup();
    for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
    const container = document.createElement("div");
    container.id = "root";
    container.innerHTML = markup;
    document.body.append(container);
    const header = container.querySelector("header.top");
    const complaints = [vi.spyOn(console, "error"), vi.spyOn(console, "warn")];
    const recoverable = vi.fn();

    act(() => {
      root = hydrateRoot(container, <Page />, { onRecoverableError: recoverable });
    });

    for (const complaint of complaints) expect(complaint).not.toHaveBeenCalled();
    expect(recoverable).not.toHaveBeenCalled();
    expect(header).not.toBeNull();
    expect(container.querySelector("header.top")).toBe(header);
    expect(container.innerHTML).toBe(markup);
  });

  it("is the main window's frame on the library tab, waiting for the scanner", () => {
    const screen = document.createElement("div");
    screen.innerHTML = firstScreenMarkup();
    expect([...screen.querySelectorAll("nav.nav button")].map((b) => [b.textContent, b.className])).toEqual([
      ["библиотека", "on"],
      ["зона скана", ""],
      ["настройки", ""],
    ]);
    expect(screen.querySelector(".body.lib")).not.toBeNull();
    expect(screen.querySelector("footer.console .handslot.empty")?.textContent).toContain("рука пуста");
    // Nothing that only the data could fill: no item, no wizard, no toast.
    expect(screen.querySelector(".cell, .toast, [class^='ob-']")).toBeNull();
  });
});

describe("storedThemeScript", () => {
  const cases: Array<[string | null, string, string, string | undefined]> = [
    ["dark", "", "dark", undefined],
    ["light", "", "light", undefined],
    ["Dark", "", "light", undefined],
    ["DARK", "", "light", undefined],
    [" dark", "", "light", undefined],
    [null, "", "light", undefined],
    ["dark", "#hq-overlay", "dark", ""],
    [null, "#hq-overlay", "light", ""],
    ["dark", "#hq-overlay-x", "dark", undefined],
  ];
  it.each(cases)("stored %j at hash %j gives the theme %s (overlay mark %j)", (stored, hash, theme, overlay) => {
    if (stored !== null) localStorage.setItem("pelmox.theme", stored);
    window.location.hash = hash;
    new Function(storedThemeScript)();
    expect(document.documentElement.dataset.theme).toBe(theme);
    expect(document.documentElement.dataset.overlay).toBe(overlay);
    window.location.hash = "";
  });

  it("falls back to light when storage refuses access", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    document.documentElement.dataset.theme = "dark";
    new Function(storedThemeScript)();
    expect(document.documentElement.dataset.theme).toBe("light");
  });
});
