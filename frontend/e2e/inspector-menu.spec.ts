// The inspector's «⋯» menu and the keyboard: the menu takes the focus, the arrows, Home and
// End move it between the entries; Escape, Tab and a click elsewhere close the menu, and the
// focus ends on its button (or, after Tab, on the next key) whichever way the menu or the 3-D
// viewer opened from it is closed, instead of falling to the page's body with the menu entry
// that had it.
import { test, expect } from "../test-support/fixtures";
import type { Page } from "@playwright/test";
import { hold, openPage } from "./views-helpers";
import { inspector, libraryAnswers, menuButton, viewer } from "./library-helpers";

test.describe.configure({ timeout: 90_000 });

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

/** Where the focus is: the text of the menu entry that has it. */
const focusedEntry = (page: Page) => page.evaluate(() => (document.activeElement?.getAttribute("role") === "menuitem" ? document.activeElement.textContent : null));

for (const [item, entries] of [
  ["1", ["переименовать F2", "открыть 3D-превью", "закрепить на пэд", "скрыть предмет", "удалить"]],
  // The item in the hand: "удалить" is disabled and the keys pass it by.
  ["2", ["переименовать F2", "открыть 3D-превью", "закрепить на пэд", "скрыть предмет"]],
] as const) {
  test(`the «⋯» menu of item ${item} takes the focus, and the arrows, Home and End move it between the entries, round the ends`, async ({ page, problems }) => {
    await openPage(page, libraryAnswers());
    await page.locator(`.cell[data-item="${item}"]`).click();
    await expect(inspector(page)).toContainText(`P-${item}`);
    await menuButton(page).click();
    await expect.poll(() => focusedEntry(page)).toBe(entries[0]);
    const last = entries[entries.length - 1];
    for (const [key, entry] of [
      ...entries.slice(1).map((entry) => ["ArrowDown", entry] as const),
      ["ArrowDown", entries[0]],
      ["ArrowUp", last],
      ["ArrowUp", entries[entries.length - 2]],
      ["Home", entries[0]],
      ["End", last],
    ] as const) {
      await page.keyboard.press(key);
      expect(await focusedEntry(page), `${key} → ${entry}`).toBe(entry);
    }
    await expect(page.getByRole("menu")).toBeVisible();
    expect(problems).toEqual([]);
  });
}

for (const [how, leave, holder] of [
  ["Tab from its last entry", (page: Page) => page.keyboard.press("Tab"), (page: Page) => inspector(page).getByRole("button", { name: "Закрыть инспектор" })],
  ["Shift+Tab", (page: Page) => page.keyboard.press("Shift+Tab"), menuButton],
  ["a click elsewhere", (page: Page) => inspector(page).locator(".insp-kv").click(), null],
] as const) {
  test(`${how} closes the «⋯» menu`, async ({ page, problems }) => {
    await openPage(page, libraryAnswers());
    await menuButton(page).click();
    await page.keyboard.press("End");
    await expect(page.getByRole("menuitem", { name: "удалить" })).toBeFocused();
    await leave(page);
    await expect(page.getByRole("menu")).toHaveCount(0);
    await expect(menuButton(page)).toHaveAttribute("aria-expanded", "false");
    if (holder) await expect(holder(page)).toBeFocused();
    expect(problems).toEqual([]);
  });
}
