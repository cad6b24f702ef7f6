// The main window's layout at a roomy and a small window size, by element boxes: the setup
// panel takes only its content's height and the settings view the rest of the window; a
// long footer text ends in an ellipsis before the strip's "журнал". Each size leaves a
// screenshot in the test's output folder.
import { test, expect } from "../test-support/fixtures";
import type { Page } from "@playwright/test";
import { advance, answer, needsSetupStatus, openPage, openSettingsPage, runningStatus, shellAnswers } from "./views-helpers";

const longName = "Очень длинное имя предмета, которое в полосу состояния не помещается никак";

const box = async (page: Page, selector: string) => {
  const found = await page.locator(selector).first().boundingBox();
  if (!found) throw new Error(`${selector} is not laid out`);
  return { top: found.y, bottom: found.y + found.height, left: found.x, right: found.x + found.width, height: found.height };
};

for (const [width, height] of [
  [1080, 720],
  [720, 560],
] as const) {
  test(`at ${width}×${height} the settings get the room under the setup panel, and the footer text ellipsizes`, async ({ page, problems }) => {
    await page.setViewportSize({ width, height });
    await openPage(page, { ...shellAnswers(needsSetupStatus), get_local_settings: {} });
    await openSettingsPage(page, "диагностика");
    await expect(page.getByText("Требуется настройка Python")).toBeVisible();

    const panel = await box(page, ".body.environment-setup");
    const section = await box(page, ".body.environment-setup .section");
    const settings = await box(page, ".body.set");
    const footer = await box(page, ".console");
    // The panel is its section plus its padding, nothing more; the settings start right under
    // it and reach down to the footer (its 12-pixel margin aside).
    expect(panel.bottom - section.bottom).toBeLessThanOrEqual(13);
    expect(Math.abs(settings.top - panel.bottom)).toBeLessThanOrEqual(1);
    expect(footer.top - settings.bottom).toBeLessThanOrEqual(1);
    await page.screenshot({ path: test.info().outputPath(`setup-settings-${width}x${height}.png`) });

    await answer(page, "backend_status", runningStatus);
    await answer(page, "api_get_state", {
      status: "idle",
      items: [],
      hq_jobs: [{ item_id: 1, status: "generating", name: longName }],
    });
    await advance(page, 1200);
    const strip = page.locator(".strip .msg");
    await expect(strip).toContainText(longName);
    const message = await box(page, ".strip .msg");
    const journal = await box(page, ".strip .r");
    expect(message.right).toBeLessThanOrEqual(journal.left);
    // The element that holds the text clips it with an ellipsis: a block box (a flex box
    // ignores text-overflow) whose text is wider than the room it has.
    const holder = await page.evaluate(() => {
      const msg = document.querySelector(".strip .msg")!;
      const walker = document.createTreeWalker(msg, NodeFilter.SHOW_TEXT);
      let node = walker.nextNode();
      while (node && !node.textContent!.includes("Очень")) node = walker.nextNode();
      const element = node!.parentElement!;
      const style = getComputedStyle(element);
      return {
        display: style.display,
        textOverflow: style.textOverflow,
        overflowing: element.scrollWidth > element.clientWidth,
      };
    });
    expect(holder.display).not.toMatch(/flex|grid/);
    expect(holder).toMatchObject({ textOverflow: "ellipsis", overflowing: true });
    await page.locator(".console").screenshot({ path: test.info().outputPath(`footer-${width}x${height}.png`) });
    expect(problems).toEqual([]);
  });
}
