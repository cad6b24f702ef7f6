import { availableParallelism } from "node:os";
import { defineConfig } from "@playwright/test";

// Browser tests of the built page: Debian's Chromium, never a downloaded browser, against
// the built files (dist/, or $PELMOX_E2E_DIST) served on loopback with the program's policy.
// Tests take `page` from test-support/fixtures.ts, which also points baseURL at the server.
export default defineConfig({
  testDir: "e2e",
  testMatch: "**/*.spec.ts",
  outputDir: process.env.PELMOX_E2E_OUTPUT ?? "test-results",
  globalSetup: "./test-support/e2e-global-setup.mjs",
  fullyParallel: true,
  // Four browsers at once where the machine has the cores; on a two-core machine four would
  // only queue for the processor and push slow tests past their limits.
  workers: Math.max(1, Math.min(4, availableParallelism())),
  reporter: [["list"]],
  // Limits only bound a failure: every wait is for a condition, and a two-core machine running
  // the rest of the suite beside a browser can take seconds where a quiet one takes milliseconds.
  timeout: 60_000,
  expect: { timeout: 15_000 },
  use: {
    viewport: { width: 1080, height: 720 },
    locale: "ru-RU",
    launchOptions: {
      executablePath: process.env.PELMOX_CHROMIUM ?? "/usr/bin/chromium",
      args: [
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    },
  },
});
