// Where the focus goes when what held it goes away: back to what opened the layer, or to the
// nearest control that makes sense, never to the page's body, where the keyboard reaches
// nothing. One row per situation: how it is set up, the action, and the element that must
// hold the focus afterwards.
import { test, expect } from "../test-support/fixtures";
import type { Locator, Page } from "@playwright/test";
import {
  advance,
  answer,
  hold,
  openLogDrawer,
  openPage,
  openSettingsPage,
  openTab,
  pending,
  rejectHeld,
  release,
  runningStatus,
  stoppedStatus,
} from "./views-helpers";
import { inspector, libraryAnswers, libraryState, menuButton } from "./library-helpers";
import { forward, openWizard, toStep } from "./wizard-helpers";

test.describe.configure({ timeout: 90_000 });

// No camera frame yet: the open camera shows its placeholder.
const answers = { ...libraryAnswers(), api_get_image_data_url: "" };
const cell = (page: Page, id: number) => page.locator(`.cell[data-item="${id}"]`);
const nameField = (page: Page) => inspector(page).getByRole("textbox", { name: "Имя предмета" });
const strip = (page: Page) => page.getByTitle("Открыть журнал");
const showCamera = (page: Page) => page.getByRole("button", { name: "показать камеру" });
const hideCamera = (page: Page) => page.getByRole("button", { name: /скрыть камеру/ });

async function countdownRuns(page: Page) {
  await showCamera(page).click();
  await page.getByRole("button", { name: "показать (3 с)" }).click();
}
async function openCamera(page: Page) {
  await countdownRuns(page);
  await advance(page, 3100);
  await expect(page.locator(".cam-frame")).toBeVisible();
}

// The wizard's camera step and its guarded picture.
async function cameraStep(page: Page) {
  await openWizard(page, { api_get_privacy_preview: { status: "no_hand" } });
  await toStep(page, "камера");
}
const checkFrame = (page: Page) => page.getByRole("button", { name: "Проверить кадр" });
const hideFrame = (page: Page) => page.getByRole("button", { name: /Скрыть кадр/ });
const frameWarning = (page: Page) => page.getByRole("alertdialog", { name: "Показать камеру?" });
const stopCountdown = (page: Page) => page.getByRole("button", { name: /отменить/ });
async function startCountdown(page: Page) {
  await checkFrame(page).click();
  await frameWarning(page).getByRole("button", { name: "показать (3 с)" }).click();
}
async function frameShown(page: Page) {
  await startCountdown(page);
  await advance(page, 3100);
  await expect(hideFrame(page)).toBeVisible();
}

// A stopped scanner and the keys that start it. A start takes its time: its key stays disabled
// until the start is answered, and then the scanner runs, so the key goes.
const stopped = { ...answers, backend_status: stoppedStatus, start_backend: null };
const openStopped = (page: Page) => openPage(page, stopped);
const consoleStart = (page: Page) => page.locator(".console").getByRole("button", { name: "Запустить" });
const processRow = (page: Page) => page.locator(".row").filter({ hasText: "Процесс сканера" });
async function startRunning(page: Page) {
  await expect.poll(() => pending(page, "start_backend")).toBe(1);
  // While the start runs its key is disabled, which drops the focus; it waits on a control.
  await expect.poll(() => page.evaluate(() => document.activeElement !== null && document.activeElement !== document.body)).toBe(true);
  await answer(page, "backend_status", runningStatus);
  await release(page, "start_backend", null);
}
/** A start key pressed while the scanner is stopped, the start answered after a while, and the scanner running. */
const started = (row: Pick<Case, "situation" | "start" | "tab" | "action" | "holder">): Case => ({
  ...row,
  situation: `${row.situation} and the scanner running`,
  setup: (page) => hold(page, "start_backend"),
  after: startRunning,
});
async function stoppedWizard(page: Page, step: string) {
  await openWizard(page, { backend_status: stoppedStatus, start_backend: null });
  await toStep(page, step);
}

// The scanner going away under the camera's warning or countdown: stopped, or restarting
// (running again, with no state yet).
const scannerBecomes = (backend_status: object) => async (page: Page) => {
  await answer(page, "backend_status", backend_status);
  await advance(page, 1200);
};
const scannerStops = scannerBecomes(stoppedStatus);
const scannerRestarts = scannerBecomes({ ...runningStatus, state: "starting" });

/** The next state answer without item 1, or with it hidden: the request made it so. */
const withoutItem1 = (page: Page) => answer(page, "api_get_state", { ...libraryState, items: libraryState.items.slice(1) });
const withItem1Hidden = (page: Page) =>
  answer(page, "api_get_state", { ...libraryState, items: libraryState.items.map((item) => (item.id === 1 ? { ...item, ignored: true } : item)) });

interface Case {
  situation: string;
  /** How the page opens: the library with item 1 in the inspector, unless given. */
  start?: (page: Page) => Promise<unknown>;
  tab?: string;
  setup?: (page: Page) => Promise<unknown>;
  action: (page: Page) => Promise<unknown>;
  /** Waits for what follows the action later (a state answer), so that the focus is seen to stay. */
  after?: (page: Page) => Promise<unknown>;
  holder: (page: Page) => Locator;
  /** What the keyboard does from the holder. */
  then?: (page: Page) => Promise<unknown>;
}

const cases: Case[] = [
  {
    situation: "the log drawer closed by Escape from inside it",
    setup: async (page) => {
      await openLogDrawer(page);
      await page.getByRole("group", { name: "Фильтр журнала" }).getByRole("button", { name: "ошибки" }).click();
    },
    action: (page) => page.keyboard.press("Escape"),
    holder: strip,
  },
  {
    situation: "the log drawer closed by «Закрыть журнал»",
    setup: openLogDrawer,
    action: (page) => page.getByRole("button", { name: "Закрыть журнал" }).click(),
    holder: strip,
  },
  {
    situation: "the camera's warning cancelled by Escape",
    tab: "зона скана",
    setup: (page) => showCamera(page).click(),
    action: (page) => page.keyboard.press("Escape"),
    holder: showCamera,
  },
  {
    situation: "the camera's warning cancelled by «отмена»",
    tab: "зона скана",
    setup: (page) => page.getByRole("switch", { name: "Превью камеры" }).click(),
    action: (page) => page.getByRole("alertdialog").getByRole("button", { name: "отмена" }).click(),
    holder: (page) => page.getByRole("switch", { name: "Превью камеры" }),
  },
  {
    situation: "the countdown ending and the camera opening",
    tab: "зона скана",
    setup: countdownRuns,
    action: (page) => advance(page, 3100),
    holder: hideCamera,
  },
  {
    situation: "the camera hidden by Escape with the focus on nothing",
    tab: "зона скана",
    setup: async (page) => {
      await openCamera(page);
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    },
    action: (page) => page.keyboard.press("Escape"),
    holder: showCamera,
  },
  {
    situation: "a confirmed delete",
    setup: async (page) => {
      await menuButton(page).click();
      await page.getByRole("menuitem", { name: "удалить" }).click();
      await withoutItem1(page);
    },
    action: (page) => inspector(page).locator(".insp-confirm").getByRole("button", { name: "удалить" }).click(),
    after: (page) => expect(cell(page, 1)).toHaveCount(0),
    // The cell that takes the deleted one's place.
    holder: (page) => cell(page, 2),
  },
  {
    situation: "a hide from the «⋯» menu",
    setup: async (page) => {
      await menuButton(page).click();
      await withItem1Hidden(page);
    },
    action: (page) => page.getByRole("menuitem", { name: "скрыть предмет" }).click(),
    after: (page) => expect(cell(page, 1)).toHaveCount(0),
    holder: (page) => cell(page, 2),
  },
  {
    situation: "«Закрыть инспектор»",
    action: (page) => inspector(page).getByRole("button", { name: "Закрыть инспектор" }).click(),
    holder: (page) => cell(page, 1),
  },
  {
    situation: "Enter in the name field clicked into",
    setup: async (page) => {
      await nameField(page).click();
      await page.keyboard.type(" новая");
    },
    action: (page) => page.keyboard.press("Enter"),
    holder: (page) => cell(page, 1),
  },
  {
    situation: "Enter in the name field after «переименовать»",
    setup: async (page) => {
      await menuButton(page).click();
      await page.getByRole("menuitem", { name: "переименовать" }).click();
      await expect(nameField(page)).toBeFocused();
    },
    action: (page) => page.keyboard.press("Enter"),
    holder: menuButton,
  },
  {
    // The item in the hand: "удалить" cannot take the focus.
    situation: "a click on the «⋯» menu's disabled «удалить»",
    setup: async (page) => {
      await cell(page, 2).click();
      await expect(inspector(page)).toContainText("P-2");
      await menuButton(page).click();
      await expect(page.getByRole("menuitem", { name: "переименовать" })).toBeFocused();
    },
    action: (page) => page.getByRole("menuitem", { name: "удалить" }).click({ force: true }),
    holder: (page) => page.getByRole("menuitem", { name: "переименовать" }),
    then: async (page) => {
      await page.keyboard.press("ArrowDown");
      await expect(page.getByRole("menuitem", { name: "открыть 3D-превью" })).toBeFocused();
      await page.keyboard.press("Tab");
      await expect(page.getByRole("menu")).toHaveCount(0);
    },
  },
  {
    situation: "the wizard's «Проверить кадр» opening its warning",
    start: cameraStep,
    action: (page) => checkFrame(page).click(),
    holder: (page) => frameWarning(page).getByRole("button", { name: "отмена" }),
  },
  {
    situation: "the wizard's camera warning cancelled by «отмена»",
    start: cameraStep,
    setup: (page) => checkFrame(page).click(),
    action: (page) => frameWarning(page).getByRole("button", { name: "отмена" }).click(),
    holder: checkFrame,
  },
  {
    situation: "the wizard's «показать (3 с)» starting the countdown",
    start: cameraStep,
    setup: (page) => checkFrame(page).click(),
    action: (page) => frameWarning(page).getByRole("button", { name: "показать (3 с)" }).click(),
    holder: stopCountdown,
  },
  {
    situation: "the wizard's countdown cancelled by «отменить»",
    start: cameraStep,
    setup: startCountdown,
    action: (page) => stopCountdown(page).click(),
    holder: checkFrame,
  },
  {
    situation: "the wizard's countdown ending and the camera showing",
    start: cameraStep,
    setup: startCountdown,
    action: (page) => advance(page, 3100),
    holder: hideFrame,
  },
  {
    situation: "the wizard's camera hidden by Escape",
    start: cameraStep,
    setup: frameShown,
    action: (page) => page.keyboard.press("Escape"),
    holder: checkFrame,
  },
  {
    // Its own key went when the camera showed behind it.
    situation: "the wizard's privacy dialog closed after the countdown ended behind it",
    start: cameraStep,
    setup: async (page) => {
      await startCountdown(page);
      await page.getByRole("button", { name: "Что уйдёт в сеть" }).click();
      await advance(page, 3100);
      await expect(hideFrame(page)).toBeVisible();
    },
    action: (page) => page.getByRole("dialog", { name: "Что отправится в сеть" }).getByRole("button", { name: "понятно" }).click(),
    holder: hideFrame,
  },
  {
    situation: "the wizard's «Открыть Pelmox →»",
    start: openWizard,
    setup: async (page) => {
      await toStep(page, "пэды");
      await expect(forward(page)).toHaveText("Открыть Pelmox →");
    },
    action: (page) => forward(page).click(),
    // Where a keyboard user starts: the open tab.
    holder: (page) => page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "библиотека" }),
  },
  started({ situation: "the console's «Запустить» clicked", start: openStopped, action: (page) => consoleStart(page).click(), holder: strip }),
  started({
    situation: "the console's «Запустить» pressed by Enter",
    start: openStopped,
    action: async (page) => {
      await consoleStart(page).focus();
      await page.keyboard.press("Enter");
    },
    holder: strip,
  }),
  started({
    situation: "the scan zone's «Запустить сканер»",
    start: openStopped,
    tab: "зона скана",
    action: (page) => page.locator(".vf-card").getByRole("button", { name: "Запустить сканер" }).click(),
    holder: showCamera,
  }),
  started({
    situation: "the settings' «Запустить» of «Процесс сканера»",
    start: async (page) => {
      await openStopped(page);
      await openSettingsPage(page, "диагностика");
    },
    action: (page) => processRow(page).getByRole("button", { name: "Запустить" }).click(),
    holder: (page) => processRow(page).getByRole("button", { name: "Перезапустить" }),
  }),
  started({
    situation: "the library's «Запустить сканер»",
    start: openStopped,
    action: (page) => page.locator(".lib-empty").getByRole("button", { name: "Запустить сканер" }).click(),
    // The empty state gave way to the filter bar above the grid.
    holder: (page) => page.getByRole("group", { name: "Фильтр предметов" }).getByRole("button").first(),
  }),
  started({
    situation: "the wizard's camera step «Запустить сканер»",
    start: (page) => stoppedWizard(page, "камера"),
    action: (page) => page.getByRole("button", { name: "Запустить сканер" }).click(),
    holder: checkFrame,
  }),
  started({
    situation: "the wizard's test-scan step «Запустить сканер»",
    start: (page) => stoppedWizard(page, "модель"),
    action: (page) => page.getByRole("button", { name: "Запустить сканер" }).click(),
    // The switch and the scan key took its place.
    holder: (page) => page.getByRole("switch", { name: "Автоскан" }),
  }),
  {
    // The start failed: its key takes the focus again from where it waited.
    situation: "the console's «Запустить» whose start fails",
    start: openStopped,
    setup: (page) => hold(page, "start_backend"),
    action: (page) => consoleStart(page).click(),
    after: async (page) => {
      await expect.poll(() => pending(page, "start_backend")).toBe(1);
      await expect(strip(page)).toBeFocused();
      await rejectHeld(page, "start_backend", "Не удалось запустить сканер.");
    },
    holder: consoleStart,
  },
  {
    // The stopped scanner's start key took the warning's place in the viewfinder.
    situation: "the scanner stopping under the camera's warning",
    tab: "зона скана",
    setup: (page) => showCamera(page).click(),
    action: scannerStops,
    holder: (page) => page.locator(".vf-card").getByRole("button", { name: "Запустить сканер" }),
  },
  {
    // Nothing took the countdown's place and the camera key waits for the scanner: the zone's
    // one control that works without it.
    situation: "the scanner restarting under the camera's countdown",
    tab: "зона скана",
    setup: countdownRuns,
    action: scannerRestarts,
    holder: (page) => page.getByRole("button", { name: "настроить камеру →" }),
  },
  {
    situation: "the scanner restarting under the wizard's camera warning",
    start: cameraStep,
    setup: (page) => checkFrame(page).click(),
    action: scannerRestarts,
    holder: forward,
  },
  {
    // The start key stands where «Проверить кадр», which opened the warning, stood.
    situation: "the scanner stopping under the wizard's camera countdown",
    start: cameraStep,
    setup: startCountdown,
    action: scannerStops,
    holder: (page) => page.getByRole("button", { name: "Запустить сканер" }),
  },
  {
    // The switch opened the warning that the camera opening closed; hiding the camera later
    // has nothing to do with it.
    situation: "the camera hidden by Escape after the switch opened it",
    tab: "зона скана",
    setup: async (page) => {
      await page.getByRole("switch", { name: "Превью камеры" }).click();
      await page.getByRole("button", { name: "показать (3 с)" }).click();
      await advance(page, 3100);
      await expect(page.getByRole("switch", { name: "Превью камеры" })).toBeFocused();
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    },
    action: (page) => page.keyboard.press("Escape"),
    holder: showCamera,
  },
];

for (const row of cases) {
  test(`the focus after ${row.situation} is on what opened it or the nearest control, never the body`, async ({ page, problems }) => {
    if (row.start) {
      await row.start(page);
    } else {
      await openPage(page, answers);
      await expect(inspector(page)).toContainText("P-1");
    }
    if (row.tab) await openTab(page, row.tab);
    await row.setup?.(page);
    await row.action(page);
    await row.after?.(page);
    await expect(row.holder(page)).toBeFocused();
    expect(await page.evaluate(() => document.activeElement === document.body)).toBe(false);
    await row.then?.(page);
    expect(problems).toEqual([]);
  });
}

test("a focus the user moved away from a control stays where it went when the control goes", async ({ page, problems }) => {
  await openStopped(page);
  await consoleStart(page).focus();
  // A press on what takes no focus leaves it on the page's body.
  await page.locator(".lib-empty h2").click();
  expect(await page.evaluate(() => document.activeElement === document.body)).toBe(true);
  await answer(page, "backend_status", runningStatus);
  await advance(page, 1200);
  await expect(consoleStart(page)).toHaveCount(0);
  await expect(page.getByRole("group", { name: "Фильтр предметов" })).toBeVisible();
  expect(await page.evaluate(() => document.activeElement === document.body)).toBe(true);
  expect(problems).toEqual([]);
});
