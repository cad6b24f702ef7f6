// Details a person sees and touches: the inspector keeps its parts' size and scrolls on a
// small window, modal dialogs hold the focus, off switches and key caps on coloured keys can
// be read in the dark theme, the camera gate closes with the scanner, a quick double "+"
// steps twice, and a capture refuses a plain Tab. Each layout case leaves screenshots.
import { test, expect } from "../test-support/fixtures";
import type { Locator, Page } from "@playwright/test";
import { advance, answer, callsOf, fail, localSettings, openPage, openSettingsPage, openTab, shellAnswers, stoppedStatus, runningStatus } from "./views-helpers";
import { inspector, libraryAnswers, libraryState, menuButton } from "./library-helpers";

test.describe.configure({ timeout: 90_000 });

const height = async (page: Page, selector: string) => (await page.locator(selector).first().boundingBox())?.height ?? 0;

/** WCAG contrast of two CSS colours as the browser computed them (rgb or rgba over opaque). */
async function contrast(page: Page, a: string, b: string): Promise<number> {
  return page.evaluate(
    ([x, y]) => {
      const lum = (css: string) => {
        const canvas = document.createElement("canvas");
        canvas.width = canvas.height = 1;
        const ctx = canvas.getContext("2d")!;
        ctx.fillStyle = css;
        ctx.fillRect(0, 0, 1, 1);
        const [r, g, b] = ctx.getImageData(0, 0, 1, 1).data;
        const ch = (v: number) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
        return 0.2126 * ch(r!) + 0.7152 * ch(g!) + 0.0722 * ch(b!);
      };
      const [l1, l2] = [lum(x), lum(y)].sort((p, q) => q - p);
      return (l1! + 0.05) / (l2! + 0.05);
    },
    [a, b] as const,
  );
}

for (const [width, height_, theme] of [
  [1280, 800, "light"],
  [1280, 800, "dark"],
  [800, 600, "light"],
  [800, 600, "dark"],
  [760, 560, "light"],
] as const) {
  test(`at ${width}×${height_} (${theme}) the inspector's picture and name keep their size and the body scrolls`, async ({ page, problems }) => {
    await page.setViewportSize({ width, height: height_ });
    const state = { ...libraryState, hq_jobs: [{ item_id: 1, status: "error", message: "Генерация не удалась: сервис ответил ошибкой." }] };
    await openPage(page, { ...libraryAnswers(), api_get_state: state }, { storage: { "pelmox.theme": theme } });
    // The narrow window selects nothing by itself.
    if (width <= 780) await page.locator('.cell[data-item="1"]').click();
    await expect(inspector(page)).toContainText("P-1");
    await menuButton(page).click();
    await page.getByRole("menuitem", { name: "удалить" }).click();
    await expect(inspector(page).locator(".insp-confirm")).toBeVisible();

    // 286 wide less the padding: a 4:3 frame is about 196 high, the field 32.
    expect(await height(page, ".insp-img")).toBeGreaterThan(180);
    expect(await height(page, ".insp-name")).toBeGreaterThanOrEqual(31);
    // The name field is a plain field, not a drop-down with a chevron.
    await expect(inspector(page).getByLabel("Имя предмета")).toHaveCSS("background-image", "none");
    const body = inspector(page).locator(".insp-body");
    if (height_ <= 600) expect(await body.evaluate((el) => el.scrollHeight > el.clientHeight)).toBe(true);
    await page.screenshot({ path: test.info().outputPath(`library-${width}x${height_}-${theme}.png`) });
    expect(problems).toEqual([]);
  });
}

test("the 3-D viewer takes the focus, keeps Tab inside and gives the focus back on close", async ({ page, problems }) => {
  await openPage(page, { ...libraryAnswers(), api_get_item_model_glb: null });
  const expand = inspector(page).getByRole("button", { name: "Открыть 3D-модель" });
  await expand.click();
  const viewer = page.getByRole("dialog", { name: /^3D-модель: / });
  await expect(viewer).toBeVisible();
  // The scene's code loads and starts meanwhile (three.js, a software WebGL context): on a
  // loaded machine the page can stay busy with it for many seconds, so the wait is bounded by
  // the test's own limit only.
  await expect.poll(() => viewer.evaluate((el) => el.contains(document.activeElement)), { timeout: 0 }).toBe(true);
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press(i % 3 === 2 ? "Shift+Tab" : "Tab");
    expect(await viewer.evaluate((el) => el.contains(document.activeElement))).toBe(true);
  }
  await page.keyboard.press("Escape");
  await expect(viewer).toHaveCount(0);
  await expect(expand).toBeFocused();
  expect(problems.filter((p) => !p.includes("Запрошенный объект"))).toEqual([]);
});

test("the wizard's privacy dialog takes the focus and gives it back", async ({ page, problems }) => {
  const answers = {
    ...shellAnswers(),
    api_get_state: { status: "idle", visible: null, items: [], hq_jobs: [], auto_scan_enabled: false, warudo_connected: false },
    get_local_settings: localSettings(),
    api_get_cameras: { devices: [], virtual_camera: { status: "ready" } },
    api_get_warudo_plugin: { status: "missing" },
    api_get_privacy_preview: { status: "no_hand" },
    api_post_action: null,
    pause_hotkeys: null,
  };
  await openPage(page, answers, { onboarding: true });
  await page.getByRole("navigation", { name: "Шаги настройки" }).getByRole("button", { name: "камера" }).click();
  const opener = page.getByRole("button", { name: "Что уйдёт в сеть" });
  await opener.click();
  const dialog = page.getByRole("dialog", { name: "Что отправится в сеть" });
  await expect.poll(() => dialog.evaluate((el) => el.contains(document.activeElement))).toBe(true);
  for (let i = 0; i < 4; i++) {
    await page.keyboard.press("Tab");
    expect(await dialog.evaluate((el) => el.contains(document.activeElement))).toBe(true);
  }
  await page.keyboard.press("Escape");
  await expect(dialog).toHaveCount(0);
  await expect(opener).toBeFocused();
  // The scene card's number box is a card's, not the header's: no rule line under its row.
  await page.getByRole("navigation", { name: "Шаги настройки" }).getByRole("button", { name: "первые настройки" }).click();
  await expect(page.locator(".ob-card-row.top")).toHaveCSS("border-bottom-width", "0px");
  expect(problems).toEqual([]);
});

/**
 * Waits until the root carries the theme and nothing on `target`, under it or on its
 * pseudo-elements still moves: a colour read while a transition runs is one half-way. On a busy
 * machine even a transition cut short by reduced motion lasts until the next frame.
 */
async function settledIn(page: Page, theme: string, target: Locator): Promise<void> {
  await expect(page.locator("html")).toHaveAttribute("data-theme", theme);
  const stillMoving = () =>
    target.evaluate(async (el) => {
      const moving = el.getAnimations({ subtree: true });
      await Promise.all(moving.map((animation) => animation.finished.catch(() => undefined)));
      return moving.length;
    });
  await expect.poll(stillMoving, { timeout: 0 }).toBe(0);
}

test("in the dark theme an off switch and the key caps on coloured keys can be read", async ({ page, problems }) => {
  // Without motion the transitions are short; the colours are still read once they have ended.
  await page.emulateMedia({ reducedMotion: "reduce" });
  const state = { status: "idle", visible: null, items: [{ id: 3, name: "Мяч" }], hq_jobs: [], auto_scan_enabled: false, camera_source: "obs", scan_zone: { x: 0.25, y: 0.15, w: 0.5, h: 0.7, enabled: true, mode: "new_only" } };
  await openPage(page, { ...shellAnswers(), api_get_state: state, get_local_settings: localSettings(), api_post_action: null, api_get_image_data_url: "" }, { storage: { "pelmox.theme": "dark" } });
  await openTab(page, "зона скана");
  const off = page.getByRole("switch", { name: "Автоскан новых вещей" });
  await expect(off).toHaveAttribute("aria-checked", "false");
  await settledIn(page, "dark", off);
  const track = await off.evaluate((el) => getComputedStyle(el).backgroundColor);
  const knob = await off.evaluate((el) => getComputedStyle(el, "::after").backgroundColor);
  expect(await contrast(page, knob, track)).toBeGreaterThanOrEqual(3);

  await page.getByRole("button", { name: "показать камеру" }).click();
  await page.getByRole("button", { name: /^показать \(/ }).click();
  await advance(page, 3100);
  const hide = page.getByRole("button", { name: /скрыть камеру/ });
  await expect(hide).toBeVisible();
  // The key was the primary one a moment ago: its face turns red through a transition.
  await settledIn(page, "dark", hide);
  const face = await hide.evaluate((el) => getComputedStyle(el).backgroundColor);
  const text = await hide.evaluate((el) => getComputedStyle(el).color);
  const cap = await hide.locator("kbd").evaluate((el) => getComputedStyle(el).color);
  expect(await contrast(page, text, face)).toBeGreaterThanOrEqual(4.5);
  expect(await contrast(page, cap, face)).toBeGreaterThanOrEqual(4.5);
  await page.screenshot({ path: test.info().outputPath("scan-zone-dark.png") });
  expect(problems).toEqual([]);
});

test("in the dark theme white text on red can be read: the log's error badge, an error toast, a failed HQ job", async ({ page, problems }) => {
  await page.emulateMedia({ reducedMotion: "reduce" });
  const state = { ...libraryState, hq_jobs: [{ item_id: 1, status: "error", message: "Генерация не удалась." }] };
  await openPage(page, { ...libraryAnswers(), api_get_state: state, api_get_logs: { lines: ["ERROR: камера не найдена"] } }, { storage: { "pelmox.theme": "dark" } });
  await expect(page.locator(".cell-hq.error")).toBeVisible();
  await expect(page.locator(".badge-err")).toHaveText("1");
  // A failed style change leaves its error toast.
  await fail(page, "api_post_action", "Сканер не ответил.");
  await openSettingsPage(page, "общие");
  await page.getByRole("group", { name: "Шейдер в Warudo" }).getByRole("button", { name: /Уютный/ }).click();
  await expect(page.locator(".toast.error")).toHaveText("Сканер не ответил.");

  for (const [what, selector] of [
    ["the log's error badge", ".badge-err"],
    ["an error toast", ".toast.error"],
    ["a failed HQ job's mark", ".cell-hq.error"],
  ] as const) {
    if (selector === ".cell-hq.error") await openTab(page, "библиотека");
    const target = page.locator(selector);
    await settledIn(page, "dark", target);
    const face = await target.evaluate((el) => getComputedStyle(el).backgroundColor);
    const text = await target.evaluate((el) => getComputedStyle(el).color);
    expect(await contrast(page, text, face), what).toBeGreaterThanOrEqual(4.5);
  }
  expect(problems).toEqual([]);
});

test("the camera gate closes when the scanner stops: the marker goes, and a restart shows no picture", async ({ page, problems }) => {
  const state = { status: "idle", visible: null, items: [], hq_jobs: [], auto_scan_enabled: false, camera_source: "obs", scan_zone: { x: 0, y: 0, w: 1, h: 1, enabled: false, mode: "new_only" } };
  await openPage(page, { ...shellAnswers(), api_get_state: state, get_local_settings: localSettings(), api_post_action: null, api_get_image_data_url: "", start_backend: null });
  await openTab(page, "зона скана");
  await page.getByRole("button", { name: "показать камеру" }).click();
  await page.getByRole("button", { name: /^показать \(/ }).click();
  await advance(page, 3100);
  await expect(page.locator(".stat.tally")).toContainText("камера открыта");

  await answer(page, "backend_status", stoppedStatus);
  await advance(page, 1200);
  await expect(page.locator(".stat.tally")).toHaveCount(0);
  await answer(page, "backend_status", runningStatus);
  await advance(page, 1200);
  await expect(page.getByRole("button", { name: "показать камеру" })).toBeVisible();
  const before = (await callsOf(page, "api_get_image_data_url")).length;
  await advance(page, 600);
  expect((await callsOf(page, "api_get_image_data_url")).length).toBe(before);
  await expect(page.locator(".stat.tally")).toHaveCount(0);
  expect(problems).toEqual([]);
});

test("a quick double click on the inspector's + steps twice", async ({ page, problems }) => {
  await openPage(page, libraryAnswers());
  await page.locator('.cell[data-item="2"]').click();
  await expect(inspector(page)).toContainText("P-2");
  const plus = inspector(page).getByTitle("+0.05");
  await plus.click();
  await plus.click();
  const scales = async () => (await callsOf(page, "api_post_action")).map((c) => (c.args?.body as { scale?: number } | undefined)?.scale);
  await expect.poll(scales).toEqual([0.55, 0.6]);
  await expect(inspector(page).getByTitle("Клик — вернуть 1.00×")).toHaveText("0.60×");
  expect(problems).toEqual([]);
});

test("a capture refuses a plain Tab with a hint and takes Ctrl+Tab", async ({ page, problems }) => {
  await openPage(page, { ...shellAnswers(), api_get_state: libraryState, get_local_settings: localSettings(), pause_hotkeys: null, save_hotkeys: { scan: true, clear: true, scan_key: "Ctrl+Tab", clear_key: "F9", pads: [] } });
  await openSettingsPage(page, "горячие клавиши");
  const scanKey = page.locator(".krow").first().locator("button");
  await scanKey.click();
  await page.keyboard.press("Tab");
  await expect(page.getByRole("status").filter({ hasText: "Tab без Ctrl, Alt, Shift или Super не назначается" })).toBeVisible();
  await expect(scanKey).toHaveText("нажми клавишу…");
  expect(await callsOf(page, "save_hotkeys")).toHaveLength(0);
  await page.keyboard.press("Control+Tab");
  await expect.poll(async () => (await callsOf(page, "save_hotkeys")).map((c) => c.args)).toEqual([{ scanKey: "Ctrl+Tab", clearKey: "F9" }]);
  expect(problems).toEqual([]);
});
