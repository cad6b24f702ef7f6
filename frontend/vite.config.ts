/// <reference types="vitest/config" />
import { fileURLToPath } from "node:url";
import { createServer, defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

const ROOT_ELEMENT = '<div id="root"></div>';
const ENTRY_SCRIPT = /\n?[ \t]*<script type="module"[^>]*><\/script>/;
const STYLE_SHEET = /\n?[ \t]*<link rel="stylesheet"[^>]*>/;

/**
 * The bundler links the entry script before the style sheet. WebKit does not paint while a
 * sheet for the screen is on its way, and a sheet that comes after the script waits behind it,
 * so the page painted only once the script had arrived; linked first, the sheet lets the
 * first screen paint before the script runs.
 */
function styleSheetFirst(html: string): string {
  const script = ENTRY_SCRIPT.exec(html);
  const sheet = STYLE_SHEET.exec(html);
  if (!script || !sheet) throw new Error("index.html has no entry script or no style sheet");
  if (sheet.index < script.index) return html;
  return html.replace(sheet[0], "").replace(script[0], sheet[0] + script[0]);
}

/**
 * Puts the main window's first screen into the built index.html, so the window paints the
 * shell's frame before the script has even loaded; the entry then hydrates that markup. The
 * markup is drawn from the React tree itself (src/prerender.tsx through Vite's server-side
 * module loader), never copied by hand, so it cannot drift from what React draws.
 */
function firstScreen(): Plugin {
  return {
    name: "pelmox-first-screen",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      async handler(html) {
        const server = await createServer({
          configFile: false,
          root: fileURLToPath(new URL(".", import.meta.url)),
          logLevel: "error",
          appType: "custom",
          plugins: [react()],
          server: { middlewareMode: true, hmr: false, ws: false, watch: null },
        });
        try {
          const { firstScreenMarkup, storedThemeScript } = (await server.ssrLoadModule("/src/prerender.tsx")) as {
            firstScreenMarkup: () => string;
            storedThemeScript: string;
          };
          if (!html.includes(ROOT_ELEMENT)) throw new Error(`index.html has no ${ROOT_ELEMENT}`);
          if (!html.includes("</title>")) throw new Error("index.html has no title");
          return styleSheetFirst(html)
            .replace("</title>", `</title>\n    <script>${storedThemeScript}</script>`)
            .replace(ROOT_ELEMENT, `<div id="root">${firstScreenMarkup()}</div>`);
        } finally {
          await server.close();
        }
      },
    },
  };
}

// The built page is embedded into the program file by file: the entry script, the chunks that
// views load on demand with import() (the 3-D viewer's scene with three.js), one style sheet
// and the pictures under their own names. Nothing is inlined (pictures stay files the policy
// can serve); the policy admits the chunks as scripts of the page's own origin.
export default defineConfig({
  plugins: [react(), firstScreen()],
  publicDir: false,
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: true },
    sourcemap: false,
    target: "es2022",
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test-setup.ts"],
    restoreMocks: true,
    // CTest runs this suite beside the native ones; on a two-core machine a view test that
    // renders a whole window can take longer than Vitest's 5-s default without being stuck.
    testTimeout: 30_000,
  },
});
