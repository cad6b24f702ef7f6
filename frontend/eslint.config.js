// House rules for the page, checked by `npm run lint` (CTest runs it as frontend_lint):
// typescript-eslint's recommended rules everywhere, and in the page's own code the React
// hooks rules as errors: hooks called unconditionally, effects that list what they read,
// nothing written to a ref or set in state carelessly during render. And the page's layers
// (eslint-plugin-boundaries, `layerZones` below): views → state → lib → native, a view's
// folder reaching no other view's folder but the shared `common/`, only lib/ and the entries
// reaching native/, so no later change can quietly point an arrow back up or sideways.
import js from "@eslint/js";
import boundaries from "eslint-plugin-boundaries";
import { defineConfig, globalIgnores } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// The page's layers are judged by the file an import resolves to, never by its text: every
// import of a file of src/ (static, `import type`, re-export, `import()` and `typeof
// import()`) is resolved as the bundler resolves it (relative path, .ts/.tsx, a folder's
// index), and the zones of the two files are compared.
// A zone is a folder of src/ or the tests' support; a view's zone takes its nested folders, so
// views/library/viewer/ is the library's. A file of src/ that no zone names, and every import
// of one, is refused: a new folder cannot carry one view into another unseen.
const layerZones = [
  { type: "common", pattern: "src/views/common" },
  { type: "view", pattern: "src/views/*", capture: ["view"] },
  { type: "state", pattern: "src/state" },
  { type: "lib", pattern: "src/lib" },
  { type: "native", pattern: "src/native" },
  // Pictures and the style sheet: leaves that any layer may use.
  { type: "assets", pattern: "src/assets" },
  { type: "styles", pattern: "src/styles" },
  { type: "test-support", pattern: "test-support" },
].map((zone) => ({ ...zone, partialMatch: false }));

// Single files that are zones of their own. The entries, at the root of src/ (main.tsx,
// page.tsx, prerender.tsx, webFonts.ts, test-setup.ts, vite-env.d.ts), put the windows together
// and may import any zone; only an entry imports an entry. The windows' frames sit at the top
// of views/. Tests are a kind of file in every zone: a test beside the code follows its
// folder's rules and may also import test-support/.
const layerFiles = [
  { category: "entry", pattern: "src/*" },
  { category: "frame", pattern: "src/views/*" },
  { category: "test", pattern: ["src/**/*.test.{ts,tsx}", "src/test-setup.ts"] },
];

const zone = (name) =>
  layerFiles.some(({ category }) => category === name) ? { file: { categories: name } } : { element: { type: name } };
const leaves = ["assets", "styles"];

// What each zone may import besides its own files, and what it is told when it reaches
// further. A view reaches its own folder only: the captured name must be its own.
const layerArrows = [
  {
    from: "frame",
    to: ["frame", "view", "common", "state", "lib"],
    message: "A frame imports the views, the state and lib/.",
  },
  {
    from: "view",
    to: ["common", "state", "lib"],
    own: { element: { type: "view", captured: { view: "{{ from.element.captured.view }}" } } },
    message: "A view's folder imports no other view folder and no frame; what two views share lives in views/common/ or lib/.",
  },
  { from: "common", to: ["state", "lib"], message: "views/common/ imports no view folder and no frame." },
  { from: "state", to: ["lib"], message: "The state imports no view." },
  { from: "lib", to: ["native"], message: "lib/ imports no state and no view." },
  { from: "native", to: [], message: "native/ imports nothing above it." },
];

const layerPolicies = [
  ...layerArrows.flatMap(({ from, to, own, message }) => [
    { from: zone(from), disallow: { to: { module: { origin: "local" } } }, message },
    { from: zone(from), allow: [...to, ...leaves].map((name) => ({ to: zone(name) })).concat(own ? [{ to: own }] : []) },
  ]),
  { disallow: { to: zone("entry") }, message: "Only an entry (a file at the root of src/) imports an entry." },
  { from: zone("entry"), allow: { to: { module: { origin: "local" } } } },
  // The test support is for the tests (and the tests' set-up) only.
  { disallow: { to: zone("test-support") }, message: "Only a test imports test-support/." },
  { from: zone("test"), allow: { to: zone("test-support") } },
  // The zones whose arrows stop at lib/ are told so when they reach past it.
  {
    from: ["frame", "view", "common", "state"].map(zone),
    disallow: { to: zone("native") },
    message: "Only lib/ and the entries import native/; the views, the frames, common/ and the state reach the native side through lib/.",
  },
  // Last, so that it wins over every allowance: a file in no zone is reached by no one.
  {
    disallow: { to: { element: { isUnknown: true }, file: { isUnknown: true } } },
    message: "Nothing imports a file outside the page's zones; a new folder of src/ gets its zone in eslint.config.js first.",
  },
];

export default defineConfig([
  globalIgnores(["dist/", "test-results/", "playwright-report/"]),
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, tseslint.configs.recommended],
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    extends: [reactHooks.configs.flat.recommended],
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { boundaries },
    settings: {
      "boundaries/root-path": import.meta.dirname,
      "boundaries/elements": layerZones,
      "boundaries/files": layerFiles,
      "boundaries/legacy-templates": false,
      "import/resolver": { node: { extensions: [".ts", ".tsx", ".js"] } },
    },
    rules: {
      "boundaries/dependencies": ["error", { default: "disallow", checkUnknownLocals: true, policies: layerPolicies }],
      "boundaries/no-unknown-files": "error",
    },
  },
  {
    // Playwright reads a fixture's needs from its destructured first parameter, even when empty.
    files: ["test-support/fixtures.ts"],
    rules: { "no-empty-pattern": ["error", { allowObjectPatternsAsParameters: true }] },
  },
]);
