// House rules for the page, checked by `npm run lint` (CTest runs it as frontend_lint):
// typescript-eslint's recommended rules everywhere, and in the page's own code the React
// hooks rules as errors: hooks called unconditionally, effects that list what they read,
// nothing written to a ref or set in state carelessly during render. And the page's layers
// (eslint-plugin-boundaries, `layerZones` below): views → state → lib → native, a view's
// folder reaching no other view's folder but the shared `common/`, only lib/ and the entries
// reaching native/, and no file importing another in a loop, so no later change can quietly
// point an arrow back up or sideways. No file of src/ configures the lint for itself: a comment
// that would switch a rule off there is an error of its own, and the rule still holds.
import js from "@eslint/js";
import boundaries from "eslint-plugin-boundaries";
import importX from "eslint-plugin-import-x";
import { defineConfig, globalIgnores } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";
import { resolveConfig } from "vite";
import pageLayers from "./eslint/pageLayers.js";

// The page's layers are judged by the file an import resolves to, never by its text: every
// import in a script file of src/, of any kind (static, `import type`, re-export, `import()`,
// `typeof import()`, `require()`, `new URL(…, import.meta.url)` and each file an
// `import.meta.glob` matches), is resolved as the bundler resolves it, and the zones of the two
// files are compared. A file named only at run time (an `import()` or `new URL` of a template
// with substitutions or of a variable, a glob of anything but plain strings) is refused: the
// lint judges only what it can name, and the bundler would fetch whatever matched.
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

const layerOptions = { default: "disallow", checkUnknownLocals: true, policies: layerPolicies };

// Imports are resolved as Vite resolves them: in its own order of extensions (read from the
// resolved vite.config.ts, so that a change there moves the lint with it), a `.js`, `.jsx`,
// `.mjs` or `.cjs` name reaching the TypeScript file of that name when there is no such file, a
// query (`?inline`, `?url`, `?raw`) dropped, and a root-absolute path (`/src/…`) starting at the
// project's root.
const vite = await resolveConfig({ root: import.meta.dirname, logLevel: "silent" }, "build");
const bundlerResolution = {
  extensions: vite.resolve.extensions,
  extensionAlias: { ".js": [".js", ".ts", ".tsx"], ".jsx": [".jsx", ".tsx"], ".mjs": [".mjs", ".mts"], ".cjs": [".cjs", ".cts"] },
  roots: [vite.root],
};
const scriptKinds = [".js", ".jsx", ".mjs", ".cjs", ".ts", ".tsx", ".mts", ".cts"];
const pageScripts = `src/**/*.{${scriptKinds.map((kind) => kind.slice(1)).join(",")}}`;

// A `new URL("./file", import.meta.url)` makes the bundler emit that file: it is an import too.
const moduleUrl =
  'NewExpression[callee.name="URL"][arguments.length=2][arguments.1.type="MemberExpression"][arguments.1.object.type="MetaProperty"][arguments.1.property.name="url"]';
const plainString = (path) => `[${path}.value=type(string)], [${path}.type="TemplateLiteral"][${path}.expressions.length=0]`;

const namedImports = [
  {
    selector: `ImportExpression:not(${plainString("source")})`,
    message: "An import() names its file in a plain string, so that the layers can judge it.",
  },
  {
    selector: `${moduleUrl}:not(${plainString("arguments.0")})`,
    message: "A new URL(…, import.meta.url) names its file in a plain string, so that the layers can judge it.",
  },
];

// The engine drops the focus of a disabled control, so that a second press of a busy key would
// reach whatever took it: the page disables a control only through lib/controls.tsx, whose
// controls keep the focus they hold.
const bareDisabled = {
  selector: 'JSXOpeningElement[name.name=/^(button|input|select|textarea|fieldset)$/] > JSXAttribute[name.name="disabled"]',
  message: "A control is disabled through Button, Select or Input of lib/controls.tsx, which keep the focus they hold.",
};

export default defineConfig([
  globalIgnores(["dist/", "test-results/", "playwright-report/"]),
  {
    files: ["**/*.{ts,tsx}", pageScripts],
    extends: [js.configs.recommended, tseslint.configs.recommended],
  },
  {
    files: [pageScripts],
    extends: [reactHooks.configs.flat.recommended],
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  {
    // A CommonJS file imports with require() and exports through module; the layers judge its
    // require() like any import.
    files: ["**/*.cjs"],
    languageOptions: { sourceType: "commonjs" },
    rules: { "@typescript-eslint/no-require-imports": "off" },
  },
  {
    files: [pageScripts],
    plugins: { boundaries, "import-x": importX, "page-layers": pageLayers },
    linterOptions: { noInlineConfig: true },
    processor: "page-layers/inline-config-refused",
    settings: {
      "boundaries/root-path": vite.root,
      "boundaries/elements": layerZones,
      "boundaries/files": layerFiles,
      "boundaries/legacy-templates": false,
      "boundaries/additional-dependency-nodes": [
        { selector: `${moduleUrl} > :matches(Literal, TemplateLiteral):first-child`, kind: "value", name: "url" },
      ],
      "import/resolver": { typescript: bundlerResolution },
      "import-x/resolver": { typescript: bundlerResolution },
      "import-x/extensions": scriptKinds,
      "page-layers/root": vite.root,
    },
    rules: {
      "boundaries/dependencies": ["error", layerOptions],
      "boundaries/no-unknown-files": "error",
      "page-layers/import-meta-glob": ["error", layerOptions],
      "page-layers/one-file-per-name": ["error", { extensions: scriptKinds }],
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
      "no-restricted-syntax": ["error", ...namedImports, bareDisabled],
    },
  },
  {
    // The controls themselves, and tests that build a bare disabled element on purpose.
    files: ["src/lib/controls.tsx", "src/**/*.test.{ts,tsx}"],
    rules: { "no-restricted-syntax": ["error", ...namedImports] },
  },
  {
    // Playwright reads a fixture's needs from its destructured first parameter, even when empty.
    files: ["test-support/fixtures.ts"],
    rules: { "no-empty-pattern": ["error", { allowObjectPatternsAsParameters: true }] },
  },
]);
