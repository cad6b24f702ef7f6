// The log drawer lies over the content. What the user opens while it is open (the inspector's
// «⋯» menu and questions, the camera's warning) is drawn above it, where every point of it can
// be seen and clicked, with an edge that shows against the drawer in both themes; and Escape
// closes one layer a press: the one opened last, so the drawer only once nothing opened after
// it is left, and never with a press that a field took first.
import { test, expect } from "../test-support/fixtures";
import type { Locator, Page } from "@playwright/test";
import { advance, hold, logDrawer, openLogDrawer, openPage, openTab } from "./views-helpers";
import { inspector, libraryAnswers, menuButton, ownsCentre, pointsElsewhere, replaceButton, viewer, whollyShown } from "./library-helpers";
import config from "../playwright.config";

test.describe.configure({ timeout: 90_000 });

// The Studio's window draws the page's scroll bars: so does the browser here, where the
// inspector's body scrolls under its questions.
test.use({ launchOptions: { ...config.use?.launchOptions, ignoreDefaultArgs: ["--hide-scrollbars"] } });

// No camera frame yet: the open camera shows its placeholder.
const answers = { ...libraryAnswers(), api_get_image_data_url: "" };
const card = (page: Page) => inspector(page).locator(".insp-confirm");
const menu = (page: Page) => page.getByRole("menu");
const warning = (page: Page) => page.getByRole("alertdialog", { name: "Включить превью камеры?" });

/** Whether the boxes of `a` and `b` share some area. */
async function overlapping(a: Locator, b: Locator): Promise<boolean> {
  const x = (await a.boundingBox())!;
  const y = (await b.boundingBox())!;
  return x.x < y.x + y.width && y.x < x.x + x.width && x.y < y.y + y.height && y.y < x.y + x.height;
}

/** The inspector's two questions and how each opens with the drawer over the inspector. */
const questions = [
  {
    name: "delete",
    open: async (page: Page) => {
      await menuButton(page).click();
      await menu(page).getByRole("menuitem", { name: "удалить" }).click();
    },
    text: "Удалить «Кружка» навсегда?",
  },
  {
    // Its key lies under the drawer, as the body ends there: the keyboard reaches it.
    name: "replace",
    open: async (page: Page) => {
      await replaceButton(page).focus();
      await page.keyboard.press("Enter");
    },
    text: "Текущая HQ-модель будет заменена",
  },
] as const;

/**
 * The least contrast (as WCAG counts it) between `layer`'s edge and the log drawer's face, over
 * its four sides; 1 where a side has no edge.
 */
async function edgeContrast(layer: Locator, drawer: Locator): Promise<number> {
  const face = await drawer.evaluate((el) => getComputedStyle(el).backgroundColor);
  return layer.evaluate((el, face) => {
    const channels = (colour: string) => (colour.match(/[\d.]+/g) ?? []).map(Number);
    const linear = (c: number) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
    const luminance = ([r = 0, g = 0, b = 0]: number[]) => 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    const under = channels(face);
    const style = getComputedStyle(el);
    let least = Infinity;
    for (const side of ["top", "right", "bottom", "left"]) {
      if (parseFloat(style.getPropertyValue(`border-${side}-width`)) < 1 || style.getPropertyValue(`border-${side}-style`) === "none") return 1;
      const [r = 0, g = 0, b = 0, alpha = 1] = channels(style.getPropertyValue(`border-${side}-color`));
      // An edge that lets the face through is seen as the two mixed.
      const seen = [r, g, b].map((c, i) => c * alpha + (under[i] ?? 0) * (1 - alpha));
      const [light, dark] = [luminance(seen), luminance(under)].sort((x, y) => y - x);
      least = Math.min(least, ((light ?? 0) + 0.05) / ((dark ?? 0) + 0.05));
    }
    return least;
  }, face);
}

/** What a user opens over the drawer shows where it ends: its edge stands out from the drawer 3:1, as a control's boundary should. */
const EDGE_CONTRAST = 3;

for (const theme of ["light", "dark"] as const) {
  for (const [width, height] of [
    [1080, 720],
    [760, 560],
  ] as const) {
    test(`at ${width}×${height} in the ${theme} theme the «⋯» menu, both questions and the camera's warning open above the log drawer, whole and edged`, async ({ page, problems }) => {
      await page.setViewportSize({ width, height });
      await openPage(page, answers, { storage: { "pelmox.theme": theme } });
      // A narrow window selects nothing by itself.
      await page.locator('.cell[data-item="1"]').click();
      await expect(inspector(page)).toContainText("P-1");
      await openLogDrawer(page);
      const shot = (name: string) => page.screenshot({ path: test.info().outputPath(`${name}-${theme}-${width}x${height}.png`) });

      await menuButton(page).click();
      for (const entry of await menu(page).getByRole("menuitem").all()) expect(await ownsCentre(entry, '[role="menu"]')).toBe(true);
      expect(await pointsElsewhere(menu(page))).toEqual([]);
      expect(await edgeContrast(menu(page), logDrawer(page))).toBeGreaterThanOrEqual(EDGE_CONTRAST);
      await shot("menu");
      await page.keyboard.press("Escape");

      for (const question of questions) {
        await question.open(page);
        await expect(card(page)).toContainText(question.text);
        // The question lies where the drawer is: otherwise this would show nothing.
        expect(await overlapping(card(page), logDrawer(page))).toBe(true);
        await expect.poll(() => whollyShown(card(page))).toBe(true);
        for (const key of await card(page).getByRole("button").all()) expect(await ownsCentre(key, ".insp-confirm")).toBe(true);
        // The body's scroll bar is the sheet's, with a room of its own beside the question:
        // the engine's own lies over the content (in the Studio's WebKit, over the question's
        // right edge, taking the presses there).
        const scrollBar = await card(page).evaluate((el) => {
          const body = el.closest(".insp-body") as HTMLElement;
          return { room: body.offsetWidth - body.clientWidth, overflows: body.scrollHeight > body.clientHeight };
        });
        if (scrollBar.overflows) expect(scrollBar.room).toBe(6);
        expect(await pointsElsewhere(card(page))).toEqual([]);
        expect(await edgeContrast(card(page), logDrawer(page))).toBeGreaterThanOrEqual(EDGE_CONTRAST);
        await expect(card(page).getByRole("button", { name: "отмена" })).toBeFocused();
        await shot(question.name);
        await card(page).getByRole("button", { name: "отмена" }).click();
        await expect(card(page)).toHaveCount(0);
        await expect(logDrawer(page)).toBeVisible();
      }

      // Choosing a tab closes the drawer: open it again there.
      await openTab(page, "зона скана");
      await openLogDrawer(page);
      await page.getByRole("button", { name: "показать камеру" }).click();
      await expect(warning(page)).toBeVisible();
      expect(await overlapping(warning(page), logDrawer(page))).toBe(true);
      for (const key of await warning(page).getByRole("button").all()) expect(await ownsCentre(key, ".vf-dialog")).toBe(true);
      expect(await pointsElsewhere(warning(page))).toEqual([]);
      expect(await edgeContrast(warning(page), logDrawer(page))).toBeGreaterThanOrEqual(EDGE_CONTRAST);
      await expect(warning(page).getByRole("button", { name: "отмена" })).toBeFocused();
      await shot("camera-warning");
      await warning(page).getByRole("button", { name: "отмена" }).click();
      await expect(warning(page)).toHaveCount(0);
      await expect(logDrawer(page)).toBeVisible();
      expect(problems).toEqual([]);
    });
  }
}

/** Each layer opened over the open drawer: the tab it lives on, how it opens, and the layer itself. */
const layers = [
  {
    name: "the delete question",
    open: questions[0].open,
    layer: card,
  },
  {
    name: "the «⋯» menu",
    open: (page: Page) => menuButton(page).click(),
    layer: menu,
  },
  {
    name: "the 3-D viewer",
    open: async (page: Page) => {
      // The model never arrives: the viewer's window is what this is about.
      await hold(page, "api_get_item_model_glb");
      await page.getByRole("button", { name: "Открыть 3D-модель" }).click();
    },
    layer: viewer,
  },
  {
    name: "the camera's warning",
    tab: "зона скана",
    open: (page: Page) => page.getByRole("button", { name: "показать камеру" }).click(),
    layer: warning,
  },
  {
    name: "the open camera",
    tab: "зона скана",
    open: async (page: Page) => {
      await page.getByRole("button", { name: "показать камеру" }).click();
      await page.getByRole("button", { name: "показать (3 с)" }).click();
      await advance(page, 3100);
    },
    layer: (page: Page) => page.locator(".cam-frame"),
  },
] as const;

for (const row of layers) {
  test(`with the log drawer open, one Escape closes ${row.name} and leaves the drawer; the next closes the drawer`, async ({ page, problems }) => {
    await openPage(page, answers);
    await expect(inspector(page)).toContainText("P-1");
    if ("tab" in row) await openTab(page, row.tab);
    await openLogDrawer(page);
    await row.open(page);
    await expect(row.layer(page)).toBeVisible();

    await page.keyboard.press("Escape");
    await expect(row.layer(page)).toHaveCount(0);
    await expect(logDrawer(page)).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(logDrawer(page)).toHaveCount(0);
    expect(problems).toEqual([]);
  });
}

test("the drawer opened over a question takes the first Escape, the question the second", async ({ page, problems }) => {
  await openPage(page, answers);
  await questions[0].open(page);
  await expect(card(page)).toBeVisible();
  await openLogDrawer(page);

  await page.keyboard.press("Escape");
  await expect(logDrawer(page)).toHaveCount(0);
  await expect(card(page)).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(card(page)).toHaveCount(0);
  expect(problems).toEqual([]);
});

/** Escape taken nearer the focus: what takes it, how it gets there, and what shows it took it. */
const taken = [
  {
    name: "the name field, dropping what was typed",
    start: async (page: Page) => {
      const field = inspector(page).getByRole("textbox", { name: "Имя предмета" });
      await field.focus();
      await page.keyboard.type(" новая");
      await expect(field).toHaveValue("Кружка новая");
    },
    after: (page: Page) => expect(inspector(page).getByRole("textbox", { name: "Имя предмета" })).toHaveValue("Кружка"),
  },
  {
    name: "a pad key's capture, ending it",
    start: async (page: Page) => {
      await inspector(page).getByRole("button", { name: "назначить" }).focus();
      await page.keyboard.press("Enter");
      await expect(inspector(page).getByRole("button", { name: "нажми клавишу…" })).toBeVisible();
    },
    after: (page: Page) => expect(inspector(page).getByRole("button", { name: "назначить" })).toBeVisible(),
  },
] as const;

for (const row of taken) {
  test(`Escape in ${row.name}, leaves the drawer open`, async ({ page, problems }) => {
    await openPage(page, answers);
    await expect(inspector(page)).toContainText("P-1");
    await openLogDrawer(page);
    await row.start(page);
    await page.keyboard.press("Escape");
    await row.after(page);
    await expect(logDrawer(page)).toBeVisible();
    expect(problems).toEqual([]);
  });
}
