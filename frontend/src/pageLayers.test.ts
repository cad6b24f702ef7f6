// @vitest-environment node
// The page's layer check (eslint.config.js) judges an import by the file it resolves to, as the
// bundler resolves it. Each row lints one import from a file of src/ with the real config, against
// the real tree where its files exist (a small tree of its own where they do not), and says
// whether the check lets it through or which refusal it gives.
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { ESLint } from "eslint";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const frontend = resolve(__dirname, "..");
const config = join(frontend, "eslint.config.js");

const OTHER_VIEW = "A view's folder imports no other view folder and no frame";
const COMMON = "views/common/ imports no view folder and no frame.";
const STATE = "The state imports no view.";
const LIB = "lib/ imports no state and no view.";
const NATIVE = "native/ imports nothing above it.";
const THROUGH_LIB = "Only lib/ and the entries import native/";
const TEST_SUPPORT = "Only a test imports test-support/.";
const ENTRY = "Only an entry (a file at the root of src/) imports an entry.";
const NO_ZONE = "Nothing imports a file outside the page's zones";
const UNKNOWN_FILE = "File does not match any file pattern and does not belong to any known element";
const RUN_TIME_IMPORT = "An import() names its file in a plain string";
const RUN_TIME_URL = "A new URL(…, import.meta.url) names its file in a plain string";
const RUN_TIME_GLOB = "import.meta.glob takes plain strings";
const TWIN = "differs from it only in its extension";
const LOOP = "Dependency cycle";
const INLINE_CONFIG = "The page's code takes no inline configuration";
/** The refusal of one file an import.meta.glob brings in, named. */
const broughtIn = (file: string, refusal: string) => `import.meta.glob brings in ${file}: ${refusal}`;

/**
 * Lints `code` as `filePath` and checks that it passes, or that its findings are the errors that
 * carry `refusal`, one refusal or several in the order of the code.
 */
async function expectVerdict(eslint: ESLint, filePath: string, code: string, refusal: string | readonly string[] | null) {
  const [result] = await eslint.lintText(code, { filePath });
  const messages = result?.messages ?? [];
  // A file that does not parse is checked for nothing: that fails the row, whatever it expects.
  expect(messages.filter((message) => message.fatal)).toEqual([]);
  // The probes import names they never use; anything else the lint says counts.
  const found = messages
    .filter((message) => message.ruleId !== "@typescript-eslint/no-unused-vars")
    .map(({ severity, message }) => ({ severity, message }));
  const refusals = refusal === null ? [] : typeof refusal === "string" ? [refusal] : refusal;
  expect(found).toEqual(refusals.map((start) => ({ severity: 2, message: expect.stringContaining(start) })));
}

// [what, the importing file, its code, the refusal's start (or the refusals) or null where it passes]
type Row = [string, string, string, string | readonly string[] | null];

const realTree: Row[] = [
  // A nested folder belongs to its view, at any depth.
  ["a nested view folder reaches another view", "src/views/library/viewer/Probe.tsx", 'import { a } from "../../scanZone/scanZone";', OTHER_VIEW],
  ["a nested view folder reaches its own view", "src/views/library/viewer/Probe.tsx", 'import { a } from "../library";', null],
  ["a nested view folder reaches its own view's part", "src/views/library/viewer/Probe.tsx", 'import { a } from "../LibraryView";', null],
  ["a nested view folder reaches a frame", "src/views/library/viewer/Probe.tsx", 'import { a } from "../../MainView";', OTHER_VIEW],
  ["a nested view folder reaches common, state and lib", "src/views/library/viewer/Probe.tsx",
    'import "../../common/ErrorBoundary"; import "../../../state/mainState"; import "../../../lib";', null],
  ["a nested view folder reaches native", "src/views/library/viewer/Probe.tsx", 'import { invoke } from "../../../native/bridge";', THROUGH_LIB],
  // Every form of import is judged, not only the static one.
  ["a dynamic import of another view", "src/views/scanZone/Probe.ts", 'export const load = () => import("../library/library");', OTHER_VIEW],
  ["a type-only import of another view", "src/views/scanZone/Probe.ts", 'import type { A } from "../library/library";', OTHER_VIEW],
  ["a type read through import() of another view", "src/views/scanZone/Probe.ts", 'export type A = typeof import("../library/library");', OTHER_VIEW],
  ["a re-export of another view", "src/views/scanZone/Probe.ts", 'export * from "../library/library";', OTHER_VIEW],
  ["a named re-export of another view", "src/views/scanZone/Probe.ts", 'export { a } from "../library/library";', OTHER_VIEW],
  ["another view's style sheet", "src/views/scanZone/Probe.ts", 'import "../library/library.css";', OTHER_VIEW],
  ["a view reaches common, state and lib", "src/views/scanZone/Probe.ts",
    'import "../common/ErrorBoundary"; import "../../state/mainState"; import "../../lib";', null],
  ["a view reaches native", "src/views/scanZone/Probe.ts", 'import { invoke } from "../../native";', THROUGH_LIB],
  ["a view's own dynamic import", "src/views/library/Probe.ts", 'export const load = () => import("./viewer/modelStage");', null],
  // The path is resolved, so a detour in the text changes nothing.
  ["lib reaches the state through ./../", "src/lib/Probe.ts", 'import { a } from "./../state/mainState";', LIB],
  ["lib reaches a view", "src/lib/Probe.ts", 'import { a } from "../views/library/library";', LIB],
  ["lib reaches native", "src/lib/Probe.ts", 'import { invoke } from "../native";', null],
  ["lib reaches itself through its folder", "src/lib/Probe.ts", 'import { a } from ".";', null],
  ["native reaches lib", "src/native/Probe.ts", 'import { a } from "../lib";', NATIVE],
  ["native reaches the state", "src/native/Probe.ts", 'import { a } from "../state/mainState";', NATIVE],
  ["the state reaches a view", "src/state/Probe.ts", 'import { a } from "../views/library/library";', STATE],
  ["the state reaches common", "src/state/Probe.ts", 'import { a } from "../views/common/ErrorBoundary";', STATE],
  ["the state reaches lib", "src/state/Probe.ts", 'import { a } from "../lib";', null],
  ["the state reaches native", "src/state/Probe.ts", 'import { invoke } from "../native";', THROUGH_LIB],
  ["common reaches a view folder", "src/views/common/Probe.ts", 'import { a } from "../library/library";', COMMON],
  ["common reaches the state and lib", "src/views/common/Probe.ts", 'import "../../state/mainState"; import "../../lib";', null],
  ["common reaches native", "src/views/common/Probe.ts", 'import { invoke } from "../../native";', THROUGH_LIB],
  ["a frame reaches the view folders", "src/views/Probe.tsx",
    'import "./library/LibraryView"; import "./library/viewer/ModelViewer"; import "./common/ErrorBoundary"; import "./MainView";', null],
  ["a frame reaches native", "src/views/Probe.tsx", 'import { invoke } from "../native";', THROUGH_LIB],
  ["a view's test reaches native", "src/views/scanZone/Probe.test.ts", 'import { invoke } from "../../native";', THROUGH_LIB],
  ["an entry reaches anything of the page", "src/Probe.tsx", 'import "./views/App"; import "./views/library/library"; import "./native";', null],
  ["a view reaches an entry", "src/views/scanZone/Probe.ts", 'import { a } from "../../page";', ENTRY],
  ["a frame reaches an entry", "src/views/Probe.tsx", 'import { a } from "../webFonts";', ENTRY],
  ["an entry reaches an entry", "src/Probe.tsx", 'import { a } from "./page";', null],
  // The tests' support is for the tests.
  ["a test reaches the test support", "src/views/scanZone/Probe.test.ts", 'import { at } from "../../../test-support/at";', null],
  ["page code reaches the test support", "src/views/scanZone/Probe.ts", 'import { at } from "../../../test-support/at";', TEST_SUPPORT],
  ["a test follows its folder's rules", "src/lib/Probe.test.ts", 'import { a } from "../state/mainState";', LIB],
  // A folder of src/ that no zone names is refused.
  ["a file in an unnamed folder", "src/launder/Probe.ts", 'export * from "../views/library/library";', UNKNOWN_FILE],
  // Every kind of script file is judged, not only .ts and .tsx.
  ...[".js", ".jsx", ".mjs", ".cjs", ".mts", ".cts"].map((kind): Row =>
    [`a ${kind} file re-exports another view`, `src/views/scanZone/Probe${kind}`, 'export * from "../library/library";', OTHER_VIEW]),
  ["a CommonJS file requires another view", "src/views/scanZone/Probe.cjs",
    'const { a } = require("../library/library");\nmodule.exports = { a };', OTHER_VIEW],
  // A query or a root-absolute path is resolved as the bundler resolves it, so is a TypeScript
  // file named .js.
  ["its own sheet inlined", "src/views/scanZone/Probe.ts", 'import css from "./scanZone.css?inline";', null],
  ["another view's sheet inlined", "src/views/scanZone/Probe.ts", 'import css from "../library/library.css?inline";', OTHER_VIEW],
  ["a picture's address", "src/views/scanZone/Probe.ts", 'import url from "../../assets/style-toy.webp?url";', null],
  ["another view's source as text", "src/views/scanZone/Probe.ts", 'import text from "../library/library.ts?raw";', OTHER_VIEW],
  ["lib from the project's root", "src/views/scanZone/Probe.ts", 'import { a } from "/src/lib";', null],
  ["another view from the project's root", "src/views/scanZone/Probe.ts", 'import { a } from "/src/views/library/library";', OTHER_VIEW],
  ["lib's TypeScript named .js", "src/views/scanZone/Probe.ts", 'import { a } from "../../lib/index.js";', null],
  // Other ways of reaching a file: each is judged by the file, and refused where the file is
  // known only at run time.
  ["import() of a template without substitutions", "src/views/scanZone/Probe.ts", "export const load = () => import(`../library/library`);", OTHER_VIEW],
  ["import() of a template with a substitution", "src/views/scanZone/Probe.ts",
    "export const load = (name: string) => import(`../library/${name}`);", RUN_TIME_IMPORT],
  ["import() of a variable", "src/views/scanZone/Probe.ts", "export const load = (name: string) => import(name);", RUN_TIME_IMPORT],
  ["a URL of another view's file", "src/views/scanZone/Probe.ts", 'export const u = new URL("../library/library.css", import.meta.url);', OTHER_VIEW],
  ["a URL of its own file", "src/views/scanZone/Probe.ts", 'export const u = new URL("./scanZone.css", import.meta.url);', null],
  ["a URL of a template with a substitution", "src/views/scanZone/Probe.ts",
    "export const u = (name: string) => new URL(`../library/${name}`, import.meta.url);", RUN_TIME_URL],
  ["a URL of a variable", "src/views/scanZone/Probe.ts", "export const u = (name: string) => new URL(name, import.meta.url);", RUN_TIME_URL],
  ["a URL not of a file of the page", "src/views/scanZone/Probe.ts", "export const u = (text: string) => new URL(text);", null],
  ["a glob from the project's root", "src/views/scanZone/Probe.ts", 'export const m = import.meta.glob("/src/views/library/library.ts");', OTHER_VIEW],
  ["a glob of a variable", "src/views/scanZone/Probe.ts", "export const m = (pattern: string) => import.meta.glob(pattern);", RUN_TIME_GLOB],
  ["a glob with options known at run time", "src/views/scanZone/Probe.ts",
    'export const m = (base: string) => import.meta.glob("./*.ts", { base });', RUN_TIME_GLOB],
  // A comment does not switch a rule off: it is refused itself, and the rule still judges.
  ["another view under a disabling comment for its line", "src/views/scanZone/Probe.ts",
    '// eslint-disable-next-line boundaries/dependencies\nimport { a } from "../library/library";', [INLINE_CONFIG, OTHER_VIEW]],
  ["another view under a disabling comment for the file", "src/views/scanZone/Probe.ts",
    '/* eslint-disable */\nimport { a } from "../library/library";', [INLINE_CONFIG, OTHER_VIEW]],
  ["another view with the layer rule set off by a comment", "src/views/scanZone/Probe.ts",
    '/* eslint boundaries/dependencies: "off" */\nimport { a } from "../library/library";', [INLINE_CONFIG, OTHER_VIEW]],
  ["a disabling comment over nothing to hide", "src/views/scanZone/Probe.ts", "/* eslint-disable */\nexport const b = 1;", INLINE_CONFIG],
];

describe("page layers on the real tree", () => {
  const eslint = new ESLint({ cwd: frontend, overrideConfigFile: config });

  it.each(realTree)("%s", (_what, filePath, code, refusal) => expectVerdict(eslint, filePath, code, refusal));
});

/**
 * Lints in a small tree of its own, written before the rows run: the page's zones are laid over
 * it, while a root-absolute path still starts at the real project's root.
 */
function inSmallTree(files: Record<string, string>): () => ESLint {
  let root = "";
  let eslint: ESLint | undefined;
  beforeAll(() => {
    root = mkdtempSync(join(tmpdir(), "page-layers-"));
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(dirname(join(root, path)), { recursive: true });
      writeFileSync(join(root, path), text);
    }
    eslint = new ESLint({
      cwd: root,
      overrideConfigFile: config,
      overrideConfig: { settings: { "boundaries/root-path": root } },
    });
  });
  afterAll(() => rmSync(root, { recursive: true, force: true }));
  return () => {
    if (!eslint) throw new Error("the small tree is not written yet");
    return eslint;
  };
}

// A folder of src/ that no zone names cannot carry one view into another, even when its files
// exist: a small tree of its own holds one, next to the views it would launder.
describe("page layers with an unnamed folder", () => {
  const files = {
    "src/views/library/library.ts": "export const a = 1;\n",
    "src/views/scanZone/scanZone.ts": "export const b = 2;\n",
    "src/launder/wash.ts": 'export * from "../views/library/library";\n',
  };
  const eslint = inSmallTree(files);

  it.each([
    ["a view imports through it", "src/views/scanZone/Probe.ts", 'import { a } from "../../launder/wash";', NO_ZONE],
    ["a view re-exports through it", "src/views/scanZone/Probe.ts", 'export * from "../../launder/wash";', NO_ZONE],
    ["an entry imports through it", "src/Probe.ts", 'import { a } from "./launder/wash";', NO_ZONE],
    ["its own file", "src/launder/wash.ts", files["src/launder/wash.ts"], UNKNOWN_FILE],
    // For contrast: the small tree's zones are the page's.
    ["a view imports another straight", "src/views/scanZone/Probe.ts", 'import { a } from "../library/library";', OTHER_VIEW],
    ["a view imports its own file", "src/views/scanZone/Probe.ts", 'import { b } from "./scanZone";', null],
  ] as const)("%s", (_what, filePath, code, refusal) => expectVerdict(eslint(), filePath, code, refusal));
});

// import.meta.glob imports every file its patterns match, as the bundler expands them: relative to
// the file, to the root or to a base, and with exclusions.
describe("page layers where import.meta.glob expands", () => {
  const eslint = inSmallTree({
    "src/views/library/library.ts": "export const a = 1;\n",
    "src/views/scanZone/scanZone.ts": "export const b = 2;\n",
    "src/views/scanZone/parts/part.ts": "export const c = 3;\n",
    "src/lib/tool.ts": "export const d = 4;\n",
    "src/views/settings/pages/first.ts": "export const e = 5;\n",
    "src/views/settings/pages/second.ts": "export const f = 6;\n",
  });

  it.each([
    ["a pattern reaching another view", 'export const m = import.meta.glob("../library/*.ts");', OTHER_VIEW],
    ["a list reaching another view", 'export const m = import.meta.glob(["./*.ts", "../*/*.ts"]);', OTHER_VIEW],
    ["the same list with that view excluded", 'export const m = import.meta.glob(["./*.ts", "../*/*.ts", "!../library/**"]);', null],
    ["a pattern over another view's folder from a base", 'export const m = import.meta.glob("./*.ts", { base: "../library" });', OTHER_VIEW],
    ["a pattern over its own folder", 'export const m = import.meta.glob("./**/*.ts", { eager: true });', null],
    ["a pattern over lib", 'export const m = import.meta.glob("../../lib/*.ts", { import: "d" });', null],
    ["each file of another view a pattern brings in, by its name", 'export const m = import.meta.glob("../settings/pages/*.ts");',
      [broughtIn("src/views/settings/pages/first.ts", OTHER_VIEW), broughtIn("src/views/settings/pages/second.ts", OTHER_VIEW)]],
  ] as const)("%s", (_what, code, refusal) => expectVerdict(eslint(), "src/views/scanZone/Probe.ts", code, refusal));
});

// The bundler and the type checker resolve an import without an extension in different orders;
// two files whose names differ only in it would let the bundle take one and the check the other.
describe("page layers where names and extensions meet", () => {
  const files = {
    "src/views/scanZone/shared.ts": "export const a = 1;\n",
    "src/views/scanZone/shared.js": "export const a = 2;\n",
    "src/lib/tool.mts": "export const b = 3;\n",
    "src/lib/widget.jsx": "export const c = 4;\n",
    // Which twin an import reaches shows in a loop: only the TypeScript one closes it.
    "src/lib/twin.js": "export const twin = 5;\n",
    "src/lib/twin.ts": 'import { user } from "./user";\nexport const twin = user;\n',
    "src/lib/user.ts": 'import { twin } from "./twin";\nexport const user = twin;\n',
  };
  const eslint = inSmallTree(files);

  it.each([
    ["the TypeScript twin", "src/views/scanZone/shared.ts", files["src/views/scanZone/shared.ts"], TWIN],
    ["the JavaScript twin", "src/views/scanZone/shared.js", files["src/views/scanZone/shared.js"], TWIN],
    ["a .mts file named without its extension", "src/views/scanZone/Probe.ts", 'import { b } from "../../lib/tool";', null],
    ["a .jsx file named without its extension", "src/views/scanZone/Probe.ts", 'import { c } from "../../lib/widget";', null],
    // The bundler's order, not the resolver's own (TypeScript first): the .js file is the one imported.
    ["a name without its extension reaches the .js twin", "src/lib/user.ts", files["src/lib/user.ts"], null],
    ["a .js name reaches the .js twin", "src/lib/user.ts", 'import { twin } from "./twin.js";\nexport const user = twin;\n', null],
  ] as const)("%s", (_what, filePath, code, refusal) => expectVerdict(eslint(), filePath, code, refusal));
});

// No file of the page imports another in a loop, through any number of files and through import().
describe("page layers where files import each other in a loop", () => {
  const files = {
    "src/lib/first.ts": 'import { second } from "./second";\nexport const first = () => second;\n',
    "src/lib/second.ts": 'import { third } from "./third";\nexport const second = () => third;\n',
    "src/lib/third.ts": 'import { first } from "./first";\nexport const third = () => first;\n',
    "src/lib/later.ts": 'export const load = () => import("./loader");\n',
    "src/lib/loader.ts": 'import { load } from "./later";\nexport const again = load;\n',
    "src/lib/outside.ts": 'import { first } from "./first";\nexport const outside = first;\n',
  };
  const eslint = inSmallTree(files);

  it.each([
    ["a loop through three files", "src/lib/first.ts", files["src/lib/first.ts"], LOOP],
    ["a loop through import()", "src/lib/later.ts", files["src/lib/later.ts"], LOOP],
    ["a loop with its rule set off by a comment", "src/lib/first.ts", `/* eslint import-x/no-cycle: "off" */\n${files["src/lib/first.ts"]}`,
      [INLINE_CONFIG, LOOP]],
    ["a file that imports a loop without being in it", "src/lib/outside.ts", files["src/lib/outside.ts"], null],
  ] as const)("%s", (_what, filePath, code, refusal) => expectVerdict(eslint(), filePath, code, refusal));
});
