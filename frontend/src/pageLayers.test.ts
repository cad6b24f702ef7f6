// @vitest-environment node
// The page's layer check (eslint.config.js) judges an import by the file it resolves to. Each
// row lints one import from a file of src/ with the real config, against the real tree where
// its files exist, and says whether the check lets it through or which refusal it gives.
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

/** Lints `code` as `filePath` and checks that it passes, or that the one finding is `refusal`. */
async function expectVerdict(eslint: ESLint, filePath: string, code: string, refusal: string | null) {
  const [result] = await eslint.lintText(code, { filePath });
  const messages = result?.messages ?? [];
  // A file that does not parse is checked for nothing: that fails the row, whatever it expects.
  expect(messages.filter((message) => message.fatal)).toEqual([]);
  // The probes import names they never use; anything else the lint says counts.
  const found = messages.filter((message) => message.ruleId !== "@typescript-eslint/no-unused-vars").map((message) => message.message);
  expect(found).toEqual(refusal === null ? [] : [expect.stringContaining(refusal)]);
}

// [what, the importing file, its code, the refusal's start or null where it passes]
const realTree: Array<[string, string, string, string | null]> = [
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
];

describe("page layers on the real tree", () => {
  const eslint = new ESLint({ cwd: frontend, overrideConfigFile: config });

  it.each(realTree)("%s", (_what, filePath, code, refusal) => expectVerdict(eslint, filePath, code, refusal));
});

// A folder of src/ that no zone names cannot carry one view into another, even when its files
// exist: a small tree of its own holds one, next to the views it would launder.
describe("page layers with an unnamed folder", () => {
  const files = {
    "src/views/library/library.ts": "export const a = 1;\n",
    "src/views/scanZone/scanZone.ts": "export const b = 2;\n",
    "src/launder/wash.ts": 'export * from "../views/library/library";\n',
  };
  let root = "";
  let eslint: ESLint;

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

  it.each([
    ["a view imports through it", "src/views/scanZone/Probe.ts", 'import { a } from "../../launder/wash";', NO_ZONE],
    ["a view re-exports through it", "src/views/scanZone/Probe.ts", 'export * from "../../launder/wash";', NO_ZONE],
    ["an entry imports through it", "src/Probe.ts", 'import { a } from "./launder/wash";', NO_ZONE],
    ["its own file", "src/launder/wash.ts", files["src/launder/wash.ts"], UNKNOWN_FILE],
    // For contrast: the small tree's zones are the page's.
    ["a view imports another straight", "src/views/scanZone/Probe.ts", 'import { a } from "../library/library";', OTHER_VIEW],
    ["a view imports its own file", "src/views/scanZone/Probe.ts", 'import { b } from "./scanZone";', null],
  ] as const)("%s", (_what, filePath, code, refusal) => expectVerdict(eslint, filePath, code, refusal));
});
