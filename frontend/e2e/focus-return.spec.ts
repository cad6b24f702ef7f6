// Where the focus goes when what held it goes away: back to what opened the layer, or to the
// nearest control that makes sense, never to the page's body, where the keyboard reaches
// nothing. One row per situation: how it is set up, the action, and the element that must
// hold the focus afterwards.
import { test, expect } from "../test-support/fixtures";
import type { Locator, Page } from "@playwright/test";
import {
  advance,
  answer,
  callsOf,
  emit,
  hold,
  listeners,
  needsSetupStatus,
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
const zoneStart = (page: Page) => page.locator(".vf-card").getByRole("button", { name: "Запустить сканер" });
const libraryStart = (page: Page) => page.locator(".lib-empty").getByRole("button", { name: "Запустить сканер" });
const wizardStart = (page: Page) => page.locator(".ob-wizard").getByRole("button", { name: "Запустить сканер" });
const itemFilter = (page: Page) => page.getByRole("group", { name: "Фильтр предметов" });
const cameraSettings = (page: Page) => page.getByRole("button", { name: "настроить камеру →" });
const openSettingsTab = (page: Page, name: string) => page.getByRole("navigation", { name: "Разделы настроек" }).getByRole("button", { name });
async function closeInspector(page: Page) {
  await inspector(page).getByRole("button", { name: "Закрыть инспектор" }).click();
  await expect(inspector(page)).toHaveCount(0);
}
const processRow = (page: Page) => page.locator(".row").filter({ hasText: "Процесс сканера" });
const processStart = (page: Page) => processRow(page).getByRole("button", { name: "Запустить" });
/** A key busy with its own task: it keeps the focus, drawn and announced as disabled. */
async function busyWithFocus(key: Locator) {
  await expect(key).toBeFocused();
  await expect(key).toHaveAttribute("aria-disabled", "true");
}
/** A start key pressed while the scanner is stopped, the start answered after a while, and the scanner running. */
const started = (row: Pick<Case, "situation" | "start" | "tab" | "action" | "holder"> & { key: (page: Page) => Locator }): Case => ({
  ...row,
  situation: `${row.situation} and the scanner running`,
  setup: (page) => hold(page, "start_backend"),
  after: async (page) => {
    await expect.poll(() => pending(page, "start_backend")).toBe(1);
    // The key keeps the focus until the scanner runs and it goes.
    await busyWithFocus(row.key(page));
    await answer(page, "backend_status", runningStatus);
    await release(page, "start_backend", null);
  },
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
  started({ situation: "the console's «Запустить» clicked", start: openStopped, key: consoleStart, action: (page) => consoleStart(page).click(), holder: strip }),
  started({
    situation: "the console's «Запустить» pressed by Enter",
    start: openStopped,
    key: consoleStart,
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
    key: zoneStart,
    action: (page) => zoneStart(page).click(),
    holder: showCamera,
  }),
  started({
    situation: "the settings' «Запустить» of «Процесс сканера»",
    start: async (page) => {
      await openStopped(page);
      await openSettingsPage(page, "диагностика");
    },
    key: processStart,
    action: (page) => processStart(page).click(),
    holder: (page) => processRow(page).getByRole("button", { name: "Перезапустить" }),
  }),
  started({
    situation: "the library's «Запустить сканер»",
    start: openStopped,
    key: libraryStart,
    action: (page) => libraryStart(page).click(),
    // The empty state gave way to the filter bar above the grid.
    holder: (page) => page.getByRole("group", { name: "Фильтр предметов" }).getByRole("button").first(),
  }),
  started({
    situation: "the wizard's camera step «Запустить сканер»",
    start: (page) => stoppedWizard(page, "камера"),
    key: wizardStart,
    action: (page) => wizardStart(page).click(),
    holder: checkFrame,
  }),
  started({
    situation: "the wizard's test-scan step «Запустить сканер»",
    start: (page) => stoppedWizard(page, "модель"),
    key: wizardStart,
    action: (page) => wizardStart(page).click(),
    // The switch and the scan key took its place.
    holder: (page) => page.getByRole("switch", { name: "Автоскан" }),
  }),
  {
    // The start failed: its key, which kept the focus, works again.
    situation: "the console's «Запустить» whose start fails",
    start: openStopped,
    setup: (page) => hold(page, "start_backend"),
    action: (page) => consoleStart(page).click(),
    after: async (page) => {
      await expect.poll(() => pending(page, "start_backend")).toBe(1);
      await busyWithFocus(consoleStart(page));
      await rejectHeld(page, "start_backend", "Не удалось запустить сканер.");
      await expect(consoleStart(page)).not.toHaveAttribute("aria-disabled");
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
  {
    // The guard put the focus on «настроить камеру →»; that key goes in turn when its press opens
    // the settings, and hands the focus on like one the user put there: to the settings' home,
    // the open page's tab.
    situation: "«настроить камеру →» pressed where the focus went when the camera's countdown went",
    tab: "зона скана",
    setup: async (page) => {
      await countdownRuns(page);
      await scannerRestarts(page);
      await expect(cameraSettings(page)).toBeFocused();
    },
    action: (page) => page.keyboard.press("Enter"),
    holder: (page) => openSettingsTab(page, "общие"),
  },
  {
    situation: "«настроить камеру →» focused by hand and pressed",
    tab: "зона скана",
    setup: (page) => cameraSettings(page).focus(),
    action: (page) => page.keyboard.press("Enter"),
    holder: (page) => openSettingsTab(page, "общие"),
  },
  {
    // Two removals in a row: the start key goes, then the filter bar that took the focus from it.
    situation: "the library's «Запустить сканер», the scanner running and then stopping again",
    start: openStopped,
    setup: (page) => hold(page, "start_backend"),
    action: (page) => libraryStart(page).click(),
    after: async (page) => {
      await expect.poll(() => pending(page, "start_backend")).toBe(1);
      await answer(page, "backend_status", runningStatus);
      await release(page, "start_backend", null);
      await expect(itemFilter(page).getByRole("button").first()).toBeFocused();
      await scannerStops(page);
    },
    holder: libraryStart,
  },
  {
    // The welcome step went with its key; the region itself is what stands, and its home is the
    // forward key, not its first control (the step row).
    situation: "the wizard's «Старт»",
    start: openWizard,
    action: (page) => page.getByRole("button", { name: "Старт", exact: true }).click(),
    holder: forward,
  },
  // A toast stands outside the views: closed, it hands the focus to the open view's home.
  ...(
    [
      ["the library", undefined, (page: Page) => cell(page, 1)],
      ["the library with no item selected", undefined, (page: Page) => itemFilter(page).getByRole("button", { pressed: true }), closeInspector],
      ["the scan zone", "зона скана", showCamera],
      ["the settings", "настройки", (page: Page) => openSettingsTab(page, "общие")],
    ] as const
  ).map(
    ([view, tab, holder, before]): Case => ({
      situation: `a toast closed by × in ${view}`,
      tab,
      setup: async (page) => {
        await before?.(page);
        await expect.poll(() => listeners(page, "studio-action-error")).toBe(1);
        await emit(page, "studio-action-error", "Сканер недоступен.");
      },
      action: (page) => page.getByRole("button", { name: "Закрыть сообщение" }).click(),
      holder,
    }),
  ),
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

// A key busy with its own task keeps the focus, drawn and announced as disabled, until the task
// ends or the key goes: a second press (a double Enter while a start takes seconds) reaches
// nothing. Were the focus given to a neighbour, the second press would act there: the wizard
// would skip its step, the settings or the log drawer would open.
const actionCommands = new Set([
  "start_backend",
  "restart_backend",
  "open_environment",
  "setup_environment",
  "api_post_action",
  "api_delete_item",
  "api_install_virtual_camera",
  "api_install_warudo_plugin",
  "save_camera_source",
  "save_hotkeys",
  "save_pad_hotkeys",
]);
/** The actions the page asked of the native side so far (the polls left out). */
const actionsSoFar = async (page: Page) =>
  (await page.evaluate(() => (window as unknown as { __pelmoxMock: { calls: Array<{ cmd: string }> } }).__pelmoxMock.calls.map((c) => c.cmd))).filter((cmd) =>
    actionCommands.has(cmd),
  );
/** What shows where the user is: the open tab, page and step, and every dialog. */
const whereTheUserIs = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('[aria-current], [role="dialog"], [role="alertdialog"]')].map((element) => `${element.getAttribute("aria-current") ?? element.getAttribute("role")}: ${element.textContent}`),
  );

const diagnostics = (status: object) => async (page: Page) => {
  await openPage(page, { ...answers, backend_status: status, start_backend: null, restart_backend: null, open_environment: null });
  await openSettingsPage(page, "диагностика");
};
const runningHere = { ...runningStatus, managed: true };

interface BusyKey {
  key: string;
  start: (page: Page) => Promise<unknown>;
  /** The command its press starts, held unanswered while the second press comes. */
  command: string;
  locate: (page: Page) => Locator;
}

const busyKeys: BusyKey[] = [
  { key: "the console's «Запустить»", start: openStopped, command: "start_backend", locate: consoleStart },
  {
    key: "the scan zone's «Запустить сканер»",
    start: async (page) => {
      await openStopped(page);
      await openTab(page, "зона скана");
    },
    command: "start_backend",
    locate: zoneStart,
  },
  { key: "the library's «Запустить сканер»", start: openStopped, command: "start_backend", locate: libraryStart },
  { key: "the settings' «Запустить» of «Процесс сканера»", start: diagnostics(stoppedStatus), command: "start_backend", locate: processStart },
  {
    key: "the settings' «Перезапустить»",
    start: diagnostics(runningHere),
    command: "restart_backend",
    locate: (page) => processRow(page).getByRole("button", { name: "Перезапустить" }),
  },
  { key: "the settings' «Открыть .env»", start: diagnostics(runningHere), command: "open_environment", locate: (page) => page.getByRole("button", { name: "Открыть .env" }) },
  { key: "the wizard's camera step «Запустить сканер»", start: (page) => stoppedWizard(page, "камера"), command: "start_backend", locate: wizardStart },
  { key: "the wizard's test-scan step «Запустить сканер»", start: (page) => stoppedWizard(page, "модель"), command: "start_backend", locate: wizardStart },
  {
    key: "the wizard's «Установить» of the Python environment",
    start: async (page) => {
      await openWizard(page, { backend_status: needsSetupStatus, start_backend: null });
      await toStep(page, "первые настройки");
    },
    command: "setup_environment",
    locate: (page) => page.locator(".ob-card").first().getByRole("button"),
  },
  {
    key: "the setup panel's «Настроить окружение»",
    start: (page) => openPage(page, { ...answers, backend_status: needsSetupStatus }),
    command: "setup_environment",
    locate: (page) => page.getByRole("button", { name: "Настроить окружение" }),
  },
  {
    key: "the inspector's «создать HQ»",
    start: async (page) => {
      await openPage(page, answers);
      await cell(page, 2).click();
      await expect(inspector(page)).toContainText("P-2");
    },
    command: "api_post_action",
    locate: (page) => inspector(page).getByRole("button", { name: /^создать HQ/ }),
  },
];

const secondPresses: Array<{ press: string; gap: number; keys: (row: BusyKey) => boolean }> = [
  { press: "Enter", gap: 250, keys: () => true },
  { press: "Enter", gap: 500, keys: () => true },
  { press: "Space", gap: 400, keys: (row) => row.locate === consoleStart || row.locate === wizardStart },
  { press: "click", gap: 400, keys: (row) => row.locate === consoleStart || row.locate === wizardStart },
];

for (const { press, gap, keys } of secondPresses) {
  for (const row of busyKeys.filter(keys)) {
    test(`${row.key} pressed by Enter and then by ${press} ${gap} ms later: the second press reaches nothing`, async ({ page, problems }) => {
      await row.start(page);
      await hold(page, row.command);
      const key = row.locate(page);
      await key.focus();
      await page.keyboard.press("Enter");
      await expect.poll(() => pending(page, row.command)).toBe(1);
      await busyWithFocus(key);
      const actions = await actionsSoFar(page);
      const where = await whereTheUserIs(page);

      await advance(page, gap);
      if (press === "click") await key.click({ force: true });
      else await page.keyboard.press(press);
      // Long enough for a press's action, and for a poll to answer.
      await advance(page, 1200);
      expect(await actionsSoFar(page)).toEqual(actions);
      expect(await whereTheUserIs(page)).toEqual(where);
      expect((await callsOf(page, row.command)).length).toBe(1);
      await busyWithFocus(key);

      // The task ends: the key works again, with the focus still on it.
      await release(page, row.command, row.command === "setup_environment" ? true : null);
      await expect(key).not.toHaveAttribute("aria-disabled");
      await expect(key).toBeFocused();
      expect(problems).toEqual([]);
    });
  }
}
