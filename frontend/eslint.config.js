// House rules for the page, checked by `npm run lint` (CTest runs it as frontend_lint):
// typescript-eslint's recommended rules everywhere, and in the page's own code the React
// hooks rules as errors: hooks called unconditionally, effects that list what they read,
// nothing written to a ref or set in state carelessly during render.
import js from "@eslint/js";
import { defineConfig, globalIgnores } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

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
    // Playwright reads a fixture's needs from its destructured first parameter, even when empty.
    files: ["test-support/fixtures.ts"],
    rules: { "no-empty-pattern": ["error", { allowObjectPatternsAsParameters: true }] },
  },
]);
