// The main window's first screen comes with the served page: it paints in the stored theme
// while the script is still on its way, and React then takes that very markup over, without
// a warning and without moving anything. The script is held back at the route until the
// first screen has been looked at, so nothing here depends on timing.
import type { Page, Route } from "@playwright/test";
import { test, expect } from "../test-support/fixtures";
import { localSettings, shellAnswers, stateWithHand, type Mock } from "./views-helpers";

const answers = { ...shellAnswers(), api_get_state: stateWithHand, get_local_settings: localSettings() };

const BUNDLE = /\/assets\/index-[^/]+\.js$/;

/** Holds the script bundle back until `release()`; the page meanwhile shows only its HTML. */
async function holdBundle(page: Page): Promise<() => void> {
  let release = () => {};
  const released = new Promise<void>((resolve) => (release = resolve));
  await page.route(BUNDLE, async (route: Route) => {
    await released;
    await route.continue();
  });
  return release;
}

/** Every console message but the debug chatter: React reports a hydration mismatch there. */
function consoleMessages(page: Page): string[] {
  const seen: string[] = [];
  page.on("console", (message) => {
    if (["error", "warning", "assert"].includes(message.type())) seen.push(`${message.type()}: ${message.text()}`);
  });
  return seen;
}

/** Loads the page with the mocked native side and the given local storage, without awaiting its scripts. */
async function openHeld(page: Page, storage: Record<string, string>, hash = ""): Promise<void> {
  await page.addInitScript(
    ({ answers, storage }) => {
      const mock = (window as unknown as { __pelmoxMock: Mock }).__pelmoxMock;
      for (const [cmd, value] of Object.entries(answers)) mock.answer(cmd, value);
      for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
    },
    { answers, storage: { "pelmox.onboarding_done": "1", ...storage } },
  );
  await page.goto(`/index.html${hash}`, { waitUntil: "commit" });
}

const hasReact = (page: Page, selector: string) =>
  page.evaluate((s) => {
    const element = document.querySelector(s);
    return element !== null && Object.keys(element).some((key) => key.startsWith("__reactFiber"));
  }, selector);

/**
 * A picture of the page, or of one element's box, straight from the browser: Playwright's own
 * screenshot waits for the fonts, which are not ready while the held script keeps the page loading.
 */
async function picture(page: Page, selector?: string): Promise<Buffer> {
  const session = await page.context().newCDPSession(page);
  const box = selector ? await page.locator(selector).boundingBox() : null;
  const clip = box ? { ...box, scale: 1 } : undefined;
  const { data } = await session.send("Page.captureScreenshot", { format: "png", ...(clip ? { clip } : {}) });
  await session.detach();
  return Buffer.from(data, "base64");
}

/** Where the frame's parts lie: any jump between two looks shows here. */
const frameBoxes = (page: Page) =>
  page.evaluate(() =>
    [".app-shell", "header.top", "nav.nav", ".body", "footer.console", ".strip"].map((selector) => {
      const box = document.querySelector(selector)?.getBoundingClientRect();
      return box ? { selector, x: box.x, y: box.y, width: box.width, height: box.height } : { selector };
    }),
  );

const themeCases = [
  { stored: "dark", theme: "dark", background: "rgb(21, 21, 23)" },
  { stored: "Dark", theme: "light", background: "rgb(233, 232, 227)" },
  { stored: undefined, theme: "light", background: "rgb(233, 232, 227)" },
];

for (const { stored, theme, background } of themeCases) {
  test(`the first screen paints before the script in the ${theme} theme (stored ${stored ?? "nothing"}) and hydrates in place`, async ({
    page,
    problems,
  }) => {
    await page.emulateMedia({ reducedMotion: "reduce" });
    const messages = consoleMessages(page);
    const release = await holdBundle(page);
    await openHeld(page, stored === undefined ? {} : { "pelmox.theme": stored });

    // Before any script of ours has run: the frame is there, in the stored theme.
    const header = page.locator("header.top");
    await expect(header).toBeVisible();
    await expect(page.getByRole("navigation", { name: "Разделы" }).getByRole("button")).toHaveText(["библиотека", "зона скана", "настройки"]);
    await expect(page.locator("footer.console")).toContainText("рука пуста");
    expect(await hasReact(page, "header.top")).toBe(false);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
    // The sheet is linked before the held script but may still be arriving on a busy machine.
    await expect.poll(() => page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(background);
    await page.evaluate(() => {
      (window as unknown as { __firstHeader: Element | null }).__firstHeader = document.querySelector("header.top");
    });
    const headerBefore = await picture(page, "header.top");
    const boxesBefore = await frameBoxes(page);
    const pageBefore = await picture(page);

    // The script runs, the data arrives: the item in hand fills the console.
    release();
    await expect(page.locator(".handslot.live")).toContainText("Кружка");
    await page.waitForTimeout(1000);
    expect(await hasReact(page, "header.top")).toBe(true);
    expect(await page.evaluate(() => (window as unknown as { __firstHeader: Element | null }).__firstHeader === document.querySelector("header.top"))).toBe(true);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);

    // Only where the data arrived does the window look different.
    expect((await picture(page, "header.top")).equals(headerBefore)).toBe(true);
    expect(await frameBoxes(page)).toEqual(boxesBefore);
    expect((await picture(page)).equals(pageBefore)).toBe(false);

    expect(messages).toEqual([]);
    expect(problems).toEqual([]);
  });
}

test("the overlay window's page never shows the main window's frame", async ({ page, problems }) => {
  const messages = consoleMessages(page);
  const release = await holdBundle(page);
  await openHeld(page, { "pelmox.theme": "dark" }, "#hq-overlay");
  await expect(page.locator(".app-shell")).toBeAttached();
  await expect(page.locator(".app-shell")).toBeHidden();
  expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");

  release();
  await expect(page.locator(".hq-overlay")).toBeAttached();
  await expect(page.locator(".app-shell")).toHaveCount(0);
  expect(messages).toEqual([]);
  expect(problems).toEqual([]);
});

// The web fonts' style sheet comes from the font service, which may be slow or out of reach:
// the window paints and the page finishes loading without waiting for it, and the fonts apply
// whenever it arrives. When it cannot load, the fallback fonts stay.
const FONT_SHEET = /^https:\/\/fonts\.googleapis\.com\/css2\?/;
const FONT_PROBE = ":root { --web-fonts-probe: 1; }";

for (const { name, fails } of [
  { name: "arrives late applies then", fails: false },
  { name: "cannot be loaded leaves the fallback fonts", fails: true },
]) {
  test(`the page paints and loads while the font sheet is on its way; one that ${name}`, async ({ page, problems }) => {
    let releaseFonts = () => {};
    const fontsReleased = new Promise<void>((resolve) => (releaseFonts = resolve));
    let fontsAsked = false;
    let fontsAnswered = false;
    await page.route(FONT_SHEET, async (route) => {
      fontsAsked = true;
      await fontsReleased;
      fontsAnswered = true;
      if (fails) await route.abort();
      else await route.fulfill({ status: 200, contentType: "text/css", body: FONT_PROBE });
    });
    const releaseBundle = await holdBundle(page);
    await openHeld(page, {});

    // The first screen paints with the font sheet not even asked for (and the script held).
    await expect.poll(() => page.evaluate(() => performance.getEntriesByName("first-contentful-paint").length)).toBe(1);
    expect(fontsAsked).toBe(false);

    // The script runs and the page finishes loading; only then is the sheet asked for, and the
    // page stays loaded while it is on its way.
    releaseBundle();
    await expect(page.locator(".handslot.live")).toContainText("Кружка");
    await expect.poll(() => fontsAsked).toBe(true);
    expect(await page.evaluate(() => document.readyState)).toBe("complete");
    const fonts = page.locator("link#web-fonts");
    await expect(fonts).toHaveAttribute("media", "print");
    const probe = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--web-fonts-probe").trim());
    expect(await probe()).toBe("");

    releaseFonts();
    await expect.poll(() => fontsAnswered).toBe(true);
    if (fails) {
      await page.waitForTimeout(200);
      await expect(fonts).toHaveAttribute("media", "print");
      expect(await probe()).toBe("");
    } else {
      await expect(fonts).toHaveAttribute("media", "all");
      expect(await probe()).toBe("1");
    }
    expect(problems.filter((p) => !(fails && p.includes("Failed to load resource")))).toEqual([]);
  });
}
