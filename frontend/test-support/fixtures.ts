// Playwright fixtures for the page's browser tests. `page` comes with the native-bridge mock
// injected before the bundle (see bridge-mock.js), and the hit-test sampler of
// points-elsewhere.js, and records what must never happen:
// page errors, console errors, policy violations and requests to any host but loopback.
// The web-font hosts answer empty (no network here) and are not counted.
//
//   import { test, expect } from "../test-support/fixtures";
//   test("…", async ({ page, problems }) => { …; expect(problems).toEqual([]); });
import { test as base, expect } from "@playwright/test";
import { fileURLToPath } from "node:url";
import { APP_VERSION } from "./version";

const MOCK = fileURLToPath(new URL("./bridge-mock.js", import.meta.url));
const POINTS_ELSEWHERE = fileURLToPath(new URL("./points-elsewhere.js", import.meta.url));
const FONT_HOSTS = new Set(["fonts.googleapis.com", "fonts.gstatic.com"]);

/** The policy the server sends (the configured one plus the bundle's hash). */
export const servedPolicy = () => process.env.PELMOX_E2E_POLICY ?? "";

export interface Fixtures {
  /** Everything that went wrong in the page, one text each; expect it to stay empty. */
  problems: string[];
}

export const test = base.extend<Fixtures>({
  baseURL: async ({}, use) => {
    await use(process.env.PELMOX_E2E_BASE_URL);
  },
  problems: async ({}, use) => {
    await use([]);
  },
  page: async ({ page, problems }, use) => {
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(`console error: ${message.text()}`);
    });
    await page.route("**/*", (route) => {
      const url = new URL(route.request().url());
      if (url.hostname === "127.0.0.1" || url.hostname === "localhost") return route.continue();
      // Offline here: the font service answers with nothing, as if unreachable but quietly.
      if (FONT_HOSTS.has(url.hostname)) return route.fulfill({ status: 200, contentType: "text/css", body: "" });
      problems.push(`request to ${url.href}`);
      return route.abort();
    });
    await page.addInitScript((version) => {
      (window as unknown as { __pelmoxMockVersion: string }).__pelmoxMockVersion = version;
    }, APP_VERSION);
    await page.addInitScript({ path: MOCK });
    await page.addInitScript({ path: POINTS_ELSEWHERE });
    await page.addInitScript(() => {
      document.addEventListener("securitypolicyviolation", (e) => {
        console.error(`policy violation: ${e.violatedDirective} ${e.blockedURI}`);
      });
    });
    await use(page);
  },
});

export { expect, APP_VERSION };
