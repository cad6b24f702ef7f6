// The inspector's «⋯» menu and the keyboard: Escape closes the menu, and the focus ends on
// its button whichever way the menu or the 3-D viewer opened from it is closed, instead of
// falling to the page's body with the menu entry that had it.
import { test, expect } from "../test-support/fixtures";
import type { Page } from "@playwright/test";
import { hold, openPage } from "./views-helpers";
import { libraryAnswers } from "./library-helpers";

test.describe.configure({ timeout: 90_000 });

const inspector = (page: Page) => page.getByRole("complementary", { name: "Инспектор предмета" });
const menuButton = (page: Page) => inspector(page).getByRole("button", { name: "Действия с предметом" });
const viewer = (page: Page) => page.getByRole("dialog", { name: /^3D-модель: / });

test("Escape closes the «⋯» menu and leaves the focus on its button", async ({ page, problems }) => {
  await openPage(page, libraryAnswers());
  await menuButton(page).click();
  await expect(page.getByRole("menu")).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(page.getByRole("menu")).toHaveCount(0);
  await expect(menuButton(page)).toHaveAttribute("aria-expanded", "false");
  await expect(menuButton(page)).toBeFocused();
  // The inspector itself stays.
  await expect(inspector(page)).toContainText("P-1");
  expect(problems).toEqual([]);
});

for (const [how, close] of [
  ["Escape", (page: Page) => page.keyboard.press("Escape")],
  ["its close key", (page: Page) => viewer(page).getByRole("button", { name: "Закрыть просмотрщик" }).click()],
] as const) {
  test(`the viewer opened from the «⋯» menu and closed by ${how} gives the focus back to «⋯»`, async ({ page, problems }) => {
    await openPage(page, libraryAnswers());
    // The model never arrives: the viewer's window and focus are what this is about.
    await hold(page, "api_get_item_model_glb");
    await menuButton(page).click();
    await page.getByRole("menuitem", { name: "открыть 3D-превью" }).click();
    await expect(viewer(page)).toBeVisible();
    await expect.poll(() => viewer(page).evaluate((el) => el.contains(document.activeElement)), { timeout: 0 }).toBe(true);
    await close(page);
    await expect(viewer(page)).toHaveCount(0);
    await expect(menuButton(page)).toBeFocused();
    expect(problems).toEqual([]);
  });
}
