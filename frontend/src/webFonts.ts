// The web fonts (Onest for the interface, JetBrains Mono for figures) come from the font
// service's style sheet, which may be slow or out of reach. The page must neither paint nor
// finish loading later for it: WebKit paints nothing while a style sheet for the screen is on
// its way (one that a script adds included), and the page's load, which the program waits for
// before it makes its second window's view, waits for every sheet the page holds. So the sheet
// is added only once the page has loaded, for print, and turned to the screen when it has
// arrived; until then, and for good when it cannot load, the fallback fonts of the style
// sheet's font tokens apply.

/** The font service's style sheet: both families in the weights 400 to 700, shown at once with a fallback. */
export const WEB_FONTS_HREF =
  "https://fonts.googleapis.com/css2?family=Onest:wght@400;500;600;700&family=JetBrains+Mono:wght@400;500;600;700&display=swap";

/** The id of the font sheet's link element. */
export const WEB_FONTS_ID = "web-fonts";

function addFontSheet(doc: Document): void {
  if (doc.getElementById(WEB_FONTS_ID)) return;
  const link = doc.createElement("link");
  link.id = WEB_FONTS_ID;
  link.rel = "stylesheet";
  link.media = "print";
  link.href = WEB_FONTS_HREF;
  link.addEventListener(
    "load",
    () => {
      link.media = "all";
    },
    { once: true },
  );
  doc.head.append(link);
}

/** Adds the font service's style sheet once the page has loaded (at once when it has). */
export function loadWebFonts(win: Window = window): void {
  const doc = win.document;
  if (doc.readyState === "complete") addFontSheet(doc);
  else win.addEventListener("load", () => addFontSheet(doc), { once: true });
}
