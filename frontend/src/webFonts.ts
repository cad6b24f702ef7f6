// The web fonts (Onest for the interface, JetBrains Mono for figures) come from the font
// service's style sheet. index.html links it for print only: WebKit holds the window's first
// paint back while any style sheet for the screen is still on its way (one that a script adds
// later included), and without a network that lasts until the request fails. The sheet turns
// to the screen once it has loaded; until then, and for good when it cannot load, the fallback
// fonts of the style sheet's font tokens apply.

/** The id of the font service's style-sheet link in index.html. */
export const WEB_FONTS_ID = "web-fonts";

/** Lets the font service's style sheet apply to the screen as soon as it has loaded. */
export function applyWebFontsWhenLoaded(doc: Document = document): void {
  const link = doc.getElementById(WEB_FONTS_ID);
  if (!(link instanceof HTMLLinkElement)) return;
  const apply = () => {
    link.media = "all";
  };
  // A sheet that loaded before this script ran already has its style sheet object; one that
  // failed never will, and never fires "load" either.
  if (link.sheet) apply();
  else link.addEventListener("load", apply, { once: true });
}
