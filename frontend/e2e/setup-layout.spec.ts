// Where the setup panel leaves the bottom bar: alone on a tab the panel fills the window and
// the bar sits at the window's bottom as on every other view; above the settings the panel
// takes its content's height and the settings the rest.
import { test, expect } from "../test-support/fixtures";
import type { Locator } from "@playwright/test";
import { needsSetupStatus, openPage, openTab, shellAnswers } from "./views-helpers";
import { at } from "../test-support/at";

test.describe.configure({ timeout: 90_000 });

/** Pixels between the bottom edge of `element` and the window's, less its own bottom margin. */
const gapBelow = (element: Locator) =>
  element.evaluate((el) => innerHeight - el.getBoundingClientRect().bottom - parseFloat(getComputedStyle(el).marginBottom));

/** Pixels between the bottom edge of `element` and that of its last child's box with its own padding. */
const slackInside = (element: Locator) =>
  element.evaluate((el) => {
    const last = el.lastElementChild!.getBoundingClientRect().bottom;
    return el.getBoundingClientRect().bottom - last - parseFloat(getComputedStyle(el).paddingBottom);
  });

for (const [width, height] of [
  [1080, 720],
  [800, 600],
] as const) {
  test(`at ${width}×${height} the bottom bar stays at the window's bottom under the setup panel`, async ({ page, problems }) => {
    await page.setViewportSize({ width, height });
    await openPage(page, shellAnswers(needsSetupStatus));
    const panel = page.locator(".body.environment-setup");
    const bar = page.locator(".console");
    await expect(panel).toContainText("Настройка сканера");
    await expect(bar).toContainText("журнал");
    await expect.poll(() => gapBelow(bar)).toBeLessThanOrEqual(0.5);
    await openTab(page, "зона скана");
    await expect.poll(() => gapBelow(bar)).toBeLessThanOrEqual(0.5);

    await openTab(page, "настройки");
    await expect(page.locator(".body.set")).toBeVisible();
    await expect.poll(() => slackInside(panel)).toBeLessThanOrEqual(0.5);
    await expect.poll(() => gapBelow(bar)).toBeLessThanOrEqual(0.5);
    await page.screenshot({ path: test.info().outputPath(`setup-settings-${width}x${height}.png`) });
    expect(problems).toEqual([]);
  });
}

// The split between the panel and the settings below it is the layout's from the first
// drawing on, not only once something (a resize) makes the page lay itself out again.
test("at 800×600 the settings under the setup panel take the rest from the start, as after a resize", async ({ page, problems }) => {
  await page.setViewportSize({ width: 800, height: 600 });
  await openPage(page, shellAnswers(needsSetupStatus));
  const panel = page.locator(".body.environment-setup");
  const settings = page.locator(".body.set");
  await expect(panel).toContainText("Настройка сканера");
  await openTab(page, "настройки");
  await expect(settings).toBeVisible();
  const split = async () => [Math.round((await panel.boundingBox())!.height), Math.round((await settings.boundingBox())!.height)];
  const first = await split();

  await page.setViewportSize({ width: 801, height: 600 });
  await page.setViewportSize({ width: 800, height: 600 });
  await expect.poll(() => slackInside(panel)).toBeLessThanOrEqual(0.5);
  const resized = await split();
  expect(first).toEqual(resized);
  // The panel keeps to its content; the settings get the larger share.
  expect(at(resized, 0)).toBeLessThan(at(resized, 1));
  expect(problems).toEqual([]);
});
