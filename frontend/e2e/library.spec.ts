// The library tab and the item inspector against the mocked native side: what each action
// sends, filters and selection, keys, and pad capture pausing and resuming the hotkeys.
import { test, expect } from "../test-support/fixtures";
import type { Page } from "@playwright/test";
import { answer, callCount, callsOf, openPage, openTab, stoppedStatus } from "./views-helpers";
import { inspector, libraryAnswers, libraryState, menuButton, rodin } from "./library-helpers";
import { at } from "../test-support/at";

// Browser tests share the machine with builds; give them room rather than flake.
test.describe.configure({ timeout: 90_000 });

/** Pads are saved as they are asked for: the answer carries the list it was given. */
async function savePadsEcho(page: Page) {
  await page.evaluate(() => {
    const mock = (window as unknown as { __pelmoxMock: { on(cmd: string, fn: (args: { pads: unknown[] }) => unknown): void } }).__pelmoxMock;
    mock.on("save_pad_hotkeys", (args) => ({ scan: true, clear: true, scan_key: "F8", clear_key: "F9", pads: args.pads }));
  });
}

const actions = async (page: Page) => (await callsOf(page, "api_post_action")).map((call) => call.args);
const cell = (page: Page, id: number) => page.locator(`.cell[data-item="${id}"]`);
const toast = (page: Page) => page.locator(".toast");

test("each inspector and grid action sends its exact path and body", async ({ page, problems }) => {
  await openPage(page, libraryAnswers());
  // The first item of "все" is selected on a wide window (the donation is not among them).
  await expect(inspector(page)).toContainText("P-1");
  await expect(page.locator(".cell")).toHaveCount(3); // two items and the new-scan cell
  await expect(cell(page, 1)).toHaveAttribute("title", "Кружка · двойной клик — в руку");
  await expect(cell(page, 2)).toHaveAttribute("title", "Банан · двойной клик — убрать");
  await expect(cell(page, 1)).toContainText("P-1 · 360°");

  await cell(page, 1).dblclick();
  await cell(page, 2).dblclick();
  await page.locator(".cell.new-scan").click();
  await cell(page, 1).click();
  await expect.poll(() => actions(page)).toEqual([
    { path: "/preview/items/1/show" },
    { path: "/preview/clear" },
    { path: "/preview/scan-now" },
  ]);
  await page.evaluate(() => (window as unknown as { __pelmoxMock: { calls: unknown[] } }).__pelmoxMock.calls.splice(0));

  // Rename: trimmed, posted once on Enter, with its toast.
  const name = inspector(page).getByLabel("Имя предмета");
  await name.fill("  Чашка  ");
  await name.press("Enter");
  await expect(toast(page)).toHaveText("Имя сохранено.");
  // Blanks only are never posted and the stored name shows again.
  await name.fill("   ");
  await name.blur();
  await expect(name).toHaveValue("Кружка");

  // Scale: the whole transform goes back with the new scale.
  await inspector(page).getByTitle("+0.05").click();
  await inspector(page).getByTitle("Клик — вернуть 1.00×").click();

  // HQ for an HQ item asks first; the engine's name and price are in the question.
  await inspector(page).getByRole("button", { name: /пересоздать HQ…/ }).click();
  await expect(inspector(page)).toContainText("Текущая HQ-модель будет заменена (Rodin v2.5 Fast, ~$0.14).");
  await inspector(page).getByRole("button", { name: "пересоздать", exact: true }).click();
  await expect(toast(page)).toHaveText("HQ-генерация запущена в фоне.");
  await inspector(page).getByRole("radio", { name: /Didezev Uredu/ }).check();
  await inspector(page).getByRole("group", { name: "Качество Didezev Uredu" }).getByRole("button", { name: "макс" }).click();
  await expect(inspector(page).getByRole("radio", { name: /Didezev Uredu/ })).toBeChecked();
  await expect(inspector(page).getByRole("radiogroup", { name: "HQ-движок" })).toContainText("~$0.19");
  await inspector(page).getByRole("button", { name: /пересоздать HQ…/ }).click();
  await inspector(page).getByRole("button", { name: "пересоздать", exact: true }).click();

  // Hiding from the menu is a blocking task that closes the inspector.
  await menuButton(page).click();
  await page.getByRole("menuitem", { name: "скрыть предмет" }).click();
  await expect(inspector(page)).toHaveCount(0);

  await expect.poll(() => actions(page)).toEqual([
    { path: "/preview/items/1/name", body: { name: "Чашка" } },
    { path: "/preview/items/1/transform", body: { scale: 1.05, offset: [0, 0.1, 0] } },
    { path: "/preview/items/1/transform", body: { scale: 1, offset: [0, 0.1, 0] } },
    { path: "/preview/items/1/upgrade-hq", body: { model_3d: rodin, use_web_refs: true } },
    { path: "/preview/items/1/upgrade-hq", body: { model_3d: "blender-agent/codex", use_web_refs: true, blender_effort: "medium" } },
    { path: "/preview/items/1/ignored", body: { ignored: true } },
  ]);
  expect(problems).toEqual([]);
});

test("delete asks first, is refused for the item in hand, and drops the item's pad", async ({ page, problems }) => {
  await openPage(page, libraryAnswers([{ item_id: 1, key: "Ctrl+1" }, { item_id: 2, key: "Ctrl+2" }]));
  await savePadsEcho(page);
  await cell(page, 2).click();
  await menuButton(page).click();
  await expect(page.getByRole("menuitem", { name: /удалить/ })).toBeDisabled();
  await expect(page.getByRole("menuitem", { name: /удалить/ })).toContainText("в руке");
  // A mouse-down outside closes the menu.
  await page.locator(".brand").click();
  await expect(page.getByRole("menu")).toHaveCount(0);

  await cell(page, 1).click();
  await menuButton(page).click();
  await page.getByRole("menuitem", { name: "удалить" }).click();
  await expect(inspector(page)).toContainText("Удалить «Кружка» навсегда?");
  await inspector(page).getByRole("button", { name: "удалить", exact: true }).click();
  await expect(toast(page)).toHaveText("Предмет удалён.");
  await expect(inspector(page)).toHaveCount(0);
  expect((await callsOf(page, "api_delete_item")).map((c) => c.body)).toEqual(['{"itemId":"1"}']);
  expect((await callsOf(page, "save_pad_hotkeys")).map((c) => c.body)).toEqual(['{"pads":[{"item_id":2,"key":"Ctrl+2"}]}']);
  expect(problems).toEqual([]);
});

test("filters count their lists; the hidden one comes and goes; restoring closes the inspector", async ({ page, problems }) => {
  await openPage(page, libraryAnswers([{ item_id: 3, key: "Ctrl+1" }]));
  const bar = page.getByRole("group", { name: "Фильтр предметов" });
  await expect(bar.getByRole("button")).toHaveText(["все 2", "HQ 1", "пэды 1", "донаты 1", "скрытые 1"]);
  await bar.getByRole("button", { name: "донаты 1" }).click();
  await expect(cell(page, 3)).toContainText("от viewer42");
  await expect(cell(page, 3)).toContainText("Мишка <i>плюш</i>");
  await expect(cell(page, 3).locator(".cell-pad")).toHaveText("1");
  await expect(cell(page, 3).locator(".cell-pad")).toHaveAttribute("title", "Ctrl+1");
  // Changing the filter keeps the selection shown.
  await expect(inspector(page)).toContainText("P-1");

  await bar.getByRole("button", { name: "скрытые 1" }).click();
  await cell(page, 4).click();
  const restore = inspector(page).getByRole("button", { name: "вернуть в активные" });
  await answer(page, "api_get_state", { ...libraryState, items: libraryState.items.map((item) => ({ ...item, ignored: false })) });
  await restore.click();
  await expect(toast(page)).toHaveText("Предмет возвращён в активные.");
  expect((await callsOf(page, "api_post_action")).map((c) => c.args)).toEqual([{ path: "/preview/items/4/ignored", body: { ignored: false } }]);
  // Nothing is hidden now: the button goes and the filter goes back to "все", whose items show.
  await expect(bar.getByRole("button")).toHaveText(["все 3", "HQ 1", "пэды 1", "донаты 1"]);
  await expect(bar.getByRole("button", { name: /^все/ })).toHaveAttribute("aria-pressed", "true");
  await expect(page.locator(".lib-empty")).toHaveCount(0);
  await expect(cell(page, 4)).toBeVisible();

  // The filter starts at "все" each time the tab shows.
  await answer(page, "api_get_state", { ...libraryState, items: [] });
  await openTab(page, "зона скана");
  await openTab(page, "библиотека");
  await expect(bar.getByRole("button", { name: /^все/ })).toHaveAttribute("aria-pressed", "true");
  await page.clock.runFor(1200); // the next status poll brings the empty library
  await bar.getByRole("button", { name: "пэды 0" }).click();
  await expect(page.locator(".lib-empty")).toContainText("Пэды не назначены");
  expect(problems).toEqual([]);
});

for (const [width, selects] of [
  [780, false],
  [781, true],
] as const) {
  test(`a window ${width} px wide ${selects ? "selects" : "does not select"} the first item by itself`, async ({ page, problems }) => {
    await page.setViewportSize({ width, height: 700 });
    await openPage(page, libraryAnswers());
    await expect(cell(page, 1)).toBeVisible();
    await expect(inspector(page)).toHaveCount(selects ? 1 : 0);
    expect(problems).toEqual([]);
  });
}

test("without a state document: the stopped scanner's empty state starts it; the selection is dropped", async ({ page, problems }) => {
  await openPage(page, { ...libraryAnswers(), backend_status: stoppedStatus, start_backend: null });
  await expect(page.locator(".lib-empty")).toContainText("Сканер остановлен");
  await expect(page.locator(".lib-empty")).toContainText("Запустите сканер, чтобы открыть библиотеку предметов.");
  await page.locator(".lib-empty").getByRole("button", { name: "Запустить сканер" }).click();
  await expect.poll(() => callCount(page, "start_backend")).toBe(1);
  await expect(inspector(page)).toHaveCount(0);
  expect(problems).toEqual([]);
});

test("Enter shows the selected item only from the grid; digits toggle pads' items", async ({ page, problems }) => {
  await openPage(page, { ...libraryAnswers([{ item_id: 1, key: "Ctrl+1" }]), api_get_state: { ...libraryState, visible: null } });
  await expect(inspector(page)).toContainText("P-1");
  // Enter on a focused button elsewhere in the tab leaves the item alone.
  await page.getByRole("group", { name: "Фильтр предметов" }).getByRole("button", { name: /все/ }).focus();
  await page.keyboard.press("Enter");
  await cell(page, 1).focus();
  await page.keyboard.press("Enter");
  await page.keyboard.press("2"); // no second pad
  await page.keyboard.press("1");
  await expect.poll(() => actions(page)).toEqual([{ path: "/preview/items/1/show" }, { path: "/preview/items/1/show" }]);

  // With the item in hand, Enter does nothing and "1" takes it out.
  await answer(page, "api_get_state", { ...libraryState, visible: 1 });
  await page.locator(".cell.new-scan").click(); // a task: the next poll brings the new state
  await expect(cell(page, 1)).toHaveClass(/live/);
  await cell(page, 1).focus();
  await page.keyboard.press("Enter");
  await page.keyboard.press("1");
  await expect.poll(() => actions(page)).toEqual([
    { path: "/preview/items/1/show" },
    { path: "/preview/items/1/show" },
    { path: "/preview/scan-now" },
    { path: "/preview/clear" },
  ]);
  expect(problems).toEqual([]);
});

test("pad capture pauses and resumes the hotkeys in pairs, however it ends", async ({ page, problems }) => {
  await openPage(page, libraryAnswers([{ item_id: 2, key: "Ctrl+1" }, { item_id: 3, key: "Ctrl+2" }, { item_id: 4, key: "Ctrl+3" }]));
  await savePadsEcho(page);
  const keyButton = () => inspector(page).getByTitle("Клик — назначить горячую клавишу");
  const pauses = async () => (await callsOf(page, "pause_hotkeys")).map((c) => c.args?.paused);
  const saves = async () => (await callsOf(page, "save_pad_hotkeys")).map((c) => c.body);

  // Keys that make no combination, and the global keys, are ignored; the capture goes on.
  await keyButton().click();
  await expect(keyButton()).toHaveText("нажми клавишу…");
  await page.keyboard.press("Shift");
  await page.keyboard.press("F8");
  await page.keyboard.press("Escape");
  await expect(keyButton()).toHaveText("назначить");
  await expect.poll(pauses).toEqual([true, false]);

  // A key taken by another item's pad moves it here; the resume waits for the save.
  await keyButton().click();
  await page.keyboard.press("Control+2");
  await expect.poll(saves).toEqual(['{"pads":[{"item_id":2,"key":"Ctrl+1"},{"item_id":4,"key":"Ctrl+3"},{"item_id":1,"key":"Ctrl+2"}]}']);
  await expect.poll(pauses).toEqual([true, false, true, false]);
  const order = at(await callsOf(page, "save_pad_hotkeys"), 0).at <= at(await callsOf(page, "pause_hotkeys"), 3).at;
  expect(order).toBe(true);
  await expect(keyButton()).toHaveText("Ctrl+2");

  // Ctrl+Backspace removes the pad.
  await keyButton().click();
  await page.keyboard.press("Control+Backspace");
  await expect.poll(async () => (await saves()).at(-1)).toBe('{"pads":[{"item_id":2,"key":"Ctrl+1"},{"item_id":4,"key":"Ctrl+3"}]}');
  await expect.poll(pauses).toEqual([true, false, true, false, true, false]);

  // Closing the inspector mid-capture resumes.
  await keyButton().click();
  await expect.poll(pauses).toEqual([true, false, true, false, true, false, true]);
  await inspector(page).getByRole("button", { name: "Закрыть инспектор" }).click();
  await expect.poll(pauses).toEqual([true, false, true, false, true, false, true, false]);

  // Leaving the tab mid-capture resumes.
  await cell(page, 1).click();
  await keyButton().click();
  await openTab(page, "зона скана");
  await expect.poll(pauses).toEqual([true, false, true, false, true, false, true, false, true, false]);

  // The menu adds the first free default key without a capture.
  await openTab(page, "библиотека");
  await cell(page, 1).click();
  await menuButton(page).click();
  await page.getByRole("menuitem", { name: "закрепить на пэд" }).click();
  await expect.poll(async () => (await saves()).at(-1)).toBe('{"pads":[{"item_id":2,"key":"Ctrl+1"},{"item_id":4,"key":"Ctrl+3"},{"item_id":1,"key":"Ctrl+2"}]}');
  expect((await pauses()).length).toBe(10);
  expect(problems).toEqual([]);
});
