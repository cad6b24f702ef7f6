// Run by the build (vite.config.ts), never part of the page's bundle: the first screen of the
// main window and the inline script that gives it the stored theme before anything paints.
import { renderToString } from "react-dom/server";
import { THEME_KEY } from "./lib/preferences";
import { Page } from "./page";
import { OVERLAY_HASH } from "./views/App";

/**
 * The main window as it stands before any answer of the native side: the shell's frame on the
 * library tab. Local storage is out of reach here, so nothing in it may depend on a stored
 * preference (the theme lives on the root element, set by `storedThemeScript`).
 */
export function firstScreenMarkup(): string {
  return renderToString(<Page />);
}

/**
 * Sets the root's `data-theme` from "pelmox.theme" as `readTheme` reads it ("dark" only for
 * exactly "dark") before the first paint, and marks the overlay window's page, whose style
 * hides the main window's frame until its own view replaces it. The policy admits this one
 * inline script by its hash.
 */
export const storedThemeScript =
  `(()=>{const root=document.documentElement;let theme="light";` +
  `try{if(localStorage.getItem(${JSON.stringify(THEME_KEY)})==="dark")theme="dark"}catch{}` +
  `root.dataset.theme=theme;` +
  `if(location.hash===${JSON.stringify(OVERLAY_HASH)})root.dataset.overlay=""})()`;
