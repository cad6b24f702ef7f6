// House rules for the page, checked by `npm run lint` (CTest runs it as frontend_lint):
// typescript-eslint's recommended rules everywhere, and in the page's own code the React
// hooks rules as errors: hooks called unconditionally, effects that list what they read,
// nothing written to a ref or set in state carelessly during render. And the page's layers:
// views → state → lib → native, a view's folder reaching no other view's folder but the
// shared `common/`, so no later change can quietly point an arrow back up or sideways.
import js from "@eslint/js";
import { defineConfig, globalIgnores } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// Imports a folder of src/ may not make, as regular expressions over the import's text.
const layerZones = [
  {
    // A view's folder (common/ included) is reached by the frames only: its own files import
    // the shared parts from common/, the state and lib, never another view or a frame.
    files: ["src/views/*/**/*.{ts,tsx}"],
    regex: "^\\.\\./(?!common(/|$)|\\.\\./)|^(\\.\\./)+views(/|$)",
    message: "A view's folder imports no other view folder; what two views share lives in views/common/ or lib/.",
  },
  {
    files: ["src/state/**/*.{ts,tsx}"],
    regex: "^(\\.\\./)+views(/|$)",
    message: "The state imports no view.",
  },
  {
    files: ["src/lib/**/*.{ts,tsx}"],
    regex: "^(\\.\\./)+(state|views)(/|$)",
    message: "lib/ imports no state and no view.",
  },
  {
    files: ["src/native/**/*.{ts,tsx}"],
    regex: "^(\\.\\./)+(lib|state|views)(/|$)",
    message: "native/ imports nothing above it.",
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
  ...layerZones.map(({ files, regex, message }) => ({
    files,
    rules: { "no-restricted-imports": ["error", { patterns: [{ regex, message }] }] },
  })),
  {
    // Playwright reads a fixture's needs from its destructured first parameter, even when empty.
    files: ["test-support/fixtures.ts"],
    rules: { "no-empty-pattern": ["error", { allowObjectPatternsAsParameters: true }] },
  },
]);
