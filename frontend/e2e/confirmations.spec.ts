// The inspector's questions (delete, replace the HQ model) open at the end of its scrolling
// body: wherever that end is, a question that opens shows whole, takes the focus on its safe
// key, and Escape takes it back without a request, the focus returning to what opened it.
// Each size leaves a screenshot.
import { test, expect } from "../test-support/fixtures";
import type { Page } from "@playwright/test";
import { callsOf, openPage } from "./views-helpers";
import { inspector, libraryAnswers, libraryState, menuButton, replaceButton, whollyShown } from "./library-helpers";

test.describe.configure({ timeout: 90_000 });

const hqError = { item_id: 1, status: "error", message: "Генерация не удалась: сервис ответил ошибкой." };

/** Each question, how it opens, and where the focus goes back to when it is cancelled. */
const questions = [
  {
    name: "delete",
    open: async (page: Page) => {
      await menuButton(page).click();
      await page.getByRole("menuitem", { name: "удалить" }).click();
    },
    text: "Удалить «Кружка» навсегда?",
    opener: menuButton,
  },
  {
    name: "replace",
    open: (page: Page) => replaceButton(page).click(),
    text: "Текущая HQ-модель будет заменена",
    opener: replaceButton,
  },
] as const;

for (const [width, height, hqFailed] of [
  [1080, 720, false],
  [800, 600, true],
  [1280, 800, false],
] as const) {
  for (const theme of ["light", "dark"] as const) {
    test(`at ${width}×${height} (${theme}${hqFailed ? ", with the HQ error" : ""}) a question opens in sight with the focus on "отмена", and Escape takes it back`, async ({
      page,
      problems,
    }) => {
      await page.setViewportSize({ width, height });
      const state = hqFailed ? { ...libraryState, hq_jobs: [hqError] } : libraryState;
      await openPage(page, { ...libraryAnswers(), api_get_state: state }, { storage: { "pelmox.theme": theme } });
      await expect(inspector(page)).toContainText("P-1");

      for (const question of questions) {
        await question.open(page);
        const card = inspector(page).locator(".insp-confirm");
        await expect(card).toContainText(question.text);
        // Scrolling may glide: wait for the card to have arrived.
        await expect.poll(() => whollyShown(card)).toBe(true);
        await expect(card.getByRole("button", { name: "отмена" })).toBeFocused();
        await page.screenshot({ path: test.info().outputPath(`${question.name}-${width}x${height}-${theme}.png`) });

        await page.keyboard.press("Escape");
        await expect(card).toHaveCount(0);
        await expect(question.opener(page)).toBeFocused();
        // The inspector stays: Escape answered the question, nothing else.
        await expect(inspector(page)).toContainText("P-1");
      }
      expect(await callsOf(page, "api_delete_item")).toHaveLength(0);
      expect(await callsOf(page, "api_post_action")).toHaveLength(0);
      expect(problems).toEqual([]);
    });
  }
}
