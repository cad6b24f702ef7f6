// The first-run wizard against the mocked native side and a fake clock: the effects switched
// off for the test scan and put back, the test item, the environment setup, the pads step and
// the chime.
import { test, expect } from "../test-support/fixtures";
import type { Page } from "@playwright/test";
import { defaultGestureSettings } from "../src/lib/gestures";
import { advance, answer, callsOf, emit, hold, hotkeys, listeners, needsSetupStatus, pending, release, settle } from "./views-helpers";
import { forward, item, openWizard, scannerState, steps, toStep } from "./wizard-helpers";

const current = (page: Page) => steps(page).locator(".ob-step.on");
const postsTo = async (page: Page, path: string) =>
  (await callsOf(page, "api_post_action")).filter((c) => c.args?.path === path).map((c) => c.args?.body as Record<string, unknown>);

test.describe("effects around the test scan", () => {
  test("on at entry: switched off once, put back when step 3 is left, shown on at once on step 5", async ({ page, problems }) => {
    await openWizard(page);
    await toStep(page, "модель");
    await expect.poll(() => postsTo(page, "/preview/gestures")).toEqual([{ ...defaultGestureSettings, telekinesis_vfx: false }]);
    expect(await postsTo(page, "/preview/autoscan")).toEqual([{ enabled: true }]);
    // The scanner now reports them off; a new item does not switch them back.
    await answer(page, "api_get_state", { ...scannerState, items: [item(1), item(5)], gesture_settings: { ...defaultGestureSettings, telekinesis_vfx: false } });
    await advance(page, 1200);
    await expect(page.locator(".ob-h1")).toHaveText("Предмет 5");
    expect(await postsTo(page, "/preview/gestures")).toHaveLength(1);
    expect(await postsTo(page, "/preview/autoscan")).toHaveLength(1);

    await forward(page).click();
    await expect(current(page)).toContainText("hq");
    expect((await postsTo(page, "/preview/gestures"))[1]).toEqual({ ...defaultGestureSettings, telekinesis_vfx: true });
    await toStep(page, "эффекты");
    await expect(page.getByRole("switch", { name: "VFX-эффекты телекинеза" })).toHaveAttribute("aria-checked", "true");
    expect(problems).toEqual([]);
  });

  test("a failed restore keeps the wizard on step 3 and says why; the next try heals it", async ({ page, problems }) => {
    await openWizard(page);
    await page.evaluate(() => {
      let refusals = 1;
      (window as unknown as { __pelmoxMock: { on: (c: string, f: (a: { path: string; body?: { telekinesis_vfx?: boolean } }) => unknown) => void } }).__pelmoxMock.on(
        "api_post_action",
        (a) => {
          if (a.path === "/preview/gestures" && a.body?.telekinesis_vfx === true && refusals-- > 0) throw "Сканер недоступен.";
          return null;
        },
      );
    });
    await toStep(page, "модель");
    await expect.poll(async () => (await postsTo(page, "/preview/gestures")).length).toBe(1);
    await forward(page).click();
    await expect(page.locator(".ob-foot [role=alert]")).toHaveText("Не удалось восстановить эффекты телекинеза. Сканер недоступен.");
    await expect(current(page)).toContainText("модель");
    await toStep(page, "пэды");
    await expect(current(page)).toContainText("пэды");
    await expect(page.locator(".ob-foot [role=alert]")).toHaveCount(0);
    expect((await postsTo(page, "/preview/gestures")).map((b) => b.telekinesis_vfx)).toEqual([false, true, true]);
    expect(problems).toEqual([]);
  });

  test("off at entry: nothing is posted and leaving is never held up", async ({ page, problems }) => {
    await openWizard(page, { api_get_state: { ...scannerState, auto_scan_enabled: true, gesture_settings: { ...defaultGestureSettings, telekinesis_vfx: false } } });
    await toStep(page, "модель");
    await expect(page.locator(".ob-h1")).toHaveText("Отсканируй первый предмет");
    await forward(page).click();
    await expect(current(page)).toContainText("hq");
    await page.getByRole("button", { name: "пропустить" }).click();
    await expect(page.getByRole("navigation", { name: "Разделы" })).toBeVisible();
    expect(await postsTo(page, "/preview/gestures")).toEqual([]);
    expect(await postsTo(page, "/preview/autoscan")).toEqual([]);
    expect(problems).toEqual([]);
  });
});

test("an item that was there at first sight never becomes the test item", async ({ page, problems }) => {
  await openWizard(page, { api_get_state: { ...scannerState, items: [item(1), { ...item(2), ignored: true }] } });
  await toStep(page, "модель");
  await expect(page.locator(".ob-h1")).toHaveText("Отсканируй первый предмет");
  await expect(forward(page)).toHaveText("Пропустить скан →");
  // Scanned again, shown again, unhidden: still not new.
  await answer(page, "api_get_state", { ...scannerState, visible: 1, items: [item(2), item(1)] });
  await advance(page, 1200);
  await expect(page.locator(".ob-scan-wait b")).toHaveText("Узнан: Предмет 1");
  await expect(page.locator(".ob-h1")).toHaveText("Отсканируй первый предмет");
  await answer(page, "api_get_state", { ...scannerState, items: [item(1), item(9, "<b>Новая</b> кружка")] });
  await advance(page, 1200);
  await expect(page.locator(".ob-h1")).toHaveText("<b>Новая</b> кружка");
  await expect(steps(page).locator(".ob-step.done")).toHaveText(["01 старт", "02 первые настройки", "03 камера", "04 модель"]);
  await expect(forward(page)).toHaveText("Далее →");

  // Scale keys post the whole transform with the new scale.
  await page.getByRole("button", { name: "Увеличить" }).click();
  await expect.poll(() => postsTo(page, "/preview/items/9/transform")).toEqual([{ scale: 1.05, rot: 5 }]);
  expect(problems).toEqual([]);
});

/** Opens the wizard's model step with item 9 as the new test item. */
async function openTestItem(page: Page) {
  await openWizard(page);
  await toStep(page, "модель");
  await answer(page, "api_get_state", { ...scannerState, items: [item(1), item(9, "Кружка")] });
  await advance(page, 1200);
  await expect(page.locator(".ob-h1")).toHaveText("Кружка");
}

test("quick keys on the scale slider each post their own step from the latest value", async ({ page, problems }) => {
  await openTestItem(page);
  // The scanner's state keeps scale 1 all along (the clock stands still): each key must step
  // from the value last sent, not from the stale state once a post has ended.
  const slider = page.getByRole("slider", { name: "Масштаб" });
  await slider.focus();
  for (let i = 0; i < 3; i++) await slider.press("ArrowRight");
  await page.getByRole("button", { name: "Увеличить" }).click();
  await expect.poll(() => postsTo(page, "/preview/items/9/transform")).toEqual([1.05, 1.1, 1.15, 1.2].map((scale) => ({ scale, rot: 5 })));
  await expect(page.locator(".ob-scale .scale-out")).toHaveText("1.20×");
  expect(problems).toEqual([]);
});

test("at 800×600 every style card's content lies within its border and keeps each word on one line, the chosen one included", async ({ page, problems }) => {
  await page.setViewportSize({ width: 800, height: 600 });
  await openTestItem(page);
  const cards = page.locator(".ob-style-grid .preview-card");
  await expect(cards).toHaveCount(4);
  await expect(cards.first()).toHaveClass(/\bon\b/);
  const faults = await cards.evaluateAll((list) =>
    list.flatMap((card) => {
      const box = card.getBoundingClientRect();
      const style = getComputedStyle(card);
      const left = box.left + parseFloat(style.borderLeftWidth);
      const right = box.right - parseFloat(style.borderRightWidth);
      const parts: Array<{ text: string; rect: DOMRect }> = [];
      const broken: string[] = [];
      const walker = document.createTreeWalker(card, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const range = document.createRange();
        range.selectNodeContents(node);
        parts.push({ text: node.textContent ?? "", rect: range.getBoundingClientRect() });
        // A word split over two lines has boxes at two heights.
        for (const word of (node.textContent ?? "").matchAll(/\S+/g)) {
          const span = document.createRange();
          span.setStart(node, word.index);
          span.setEnd(node, word.index + word[0].length);
          const lines = new Set([...span.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
          if (lines.size > 1) broken.push(`${word[0]}: broken over ${lines.size} lines`);
        }
      }
      for (const picture of card.querySelectorAll("img")) parts.push({ text: "img", rect: picture.getBoundingClientRect() });
      return parts
        .filter(({ rect }) => rect.width > 0 && (rect.left < left - 0.5 || rect.right > right + 0.5))
        .map(({ text, rect }) => `${text}: ${Math.round(rect.left)}–${Math.round(rect.right)} outside ${Math.round(left)}–${Math.round(right)}`)
        .concat(broken);
    }),
  );
  expect(faults).toEqual([]);
  await page.screenshot({ path: test.info().outputPath("style-cards-800x600.png") });
  expect(problems).toEqual([]);
});

test("a setup without Python offers to install it; the next run asks for it and starts the scanner", async ({ page, problems }) => {
  await openWizard(page, { backend_status: needsSetupStatus, start_backend: null });
  await toStep(page, "первые настройки");
  await expect(page.locator(".ob-step-num")).toHaveText(["1", "2", "3", "4"]);
  await expect(page.getByText("Станет доступно после установки окружения")).toBeVisible();
  await hold(page, "setup_environment");
  await page.getByRole("button", { name: "Установить", exact: true }).first().click();
  await expect(page.getByRole("status")).toContainText("Ищем 64-битный Python 3.11–3.13…");
  await expect.poll(() => listeners(page, "environment-setup-progress")).toBe(1);
  await emit(page, "environment-setup-progress", { stage: "installing_torch", percent: 42 });
  await expect(page.locator(".ob-card").first().getByRole("button")).toHaveText("42%");
  await release(page, "setup_environment", false);
  await expect(page.getByRole("button", { name: "Установить Python 3.12" })).toBeVisible();
  await expect.poll(() => listeners(page, "environment-setup-progress")).toBe(0);
  await expect(page.getByText("Нужен 64-битный Python 3.11–3.13. Нажми кнопку, чтобы установить Python 3.12.")).toBeVisible();

  await page.getByRole("button", { name: "Установить Python 3.12" }).click();
  await expect(page.getByRole("status")).toContainText("Устанавливаем Python 3.12 через uv…");
  await expect.poll(() => pending(page, "setup_environment")).toBe(1);
  await answer(page, "backend_status", { ...needsSetupStatus, needs_setup: false });
  await release(page, "setup_environment", true);
  await expect(page.getByText("Окружение готово — сканер запускается автоматически")).toBeVisible();
  await expect(page.locator(".ob-card").first()).toContainText("готово");
  expect((await callsOf(page, "setup_environment")).map((c) => c.args)).toEqual([{ installPython: false }, { installPython: true }]);
  await expect.poll(async () => (await callsOf(page, "start_backend")).length).toBe(1);
  await expect.poll(() => listeners(page, "environment-setup-progress")).toBe(0);
  expect(problems).toEqual([]);
});

test("the pads step keeps three other pads plus the new one; the global keys are swallowed", async ({ page, problems }) => {
  const others = [11, 12, 13, 14].map((id) => ({ item_id: id, key: `Alt+${id - 10}` }));
  await openWizard(page, {
    api_get_state: { ...scannerState, items: [11, 12, 13, 14].map((id) => item(id)) },
    hotkey_status: hotkeys(others),
  });
  await page.evaluate(() =>
    (window as unknown as { __pelmoxMock: { on: (c: string, f: (a: { pads: unknown[] }) => unknown) => void } }).__pelmoxMock.on("save_pad_hotkeys", (a) => ({
      scan: true,
      clear: true,
      scan_key: "F8",
      clear_key: "F9",
      pads: a.pads,
    })),
  );
  await answer(page, "api_get_state", { ...scannerState, items: [...[11, 12, 13, 14].map((id) => item(id)), item(20, "Новый мяч")] });
  await advance(page, 1200);
  await toStep(page, "пэды");
  await expect(page.locator(".ob-pad-name")).toHaveText(["Предмет 11", "Предмет 12", "Предмет 13", "Предмет 14"]);
  await page.getByRole("button", { name: "назначить клавишу" }).click();
  await expect(page.locator(".hk-btn")).toHaveText("нажми клавишу…");
  await page.keyboard.press("F8");
  await settle(page);
  await expect(page.locator(".hk-btn")).toHaveText("нажми клавишу…");
  await page.keyboard.press("Control+KeyQ");
  await expect.poll(async () => (await callsOf(page, "save_pad_hotkeys")).map((c) => c.args)).toEqual([
    { pads: [...others.slice(0, 3), { item_id: 20, key: "Ctrl+Q" }] },
  ]);
  await expect(page.locator(".ob-pad-row .ob-done")).toHaveText("Ctrl+Q");
  await expect.poll(async () => (await callsOf(page, "pause_hotkeys")).map((c) => c.args?.paused)).toEqual([true, false]);
  expect(problems).toEqual([]);
});

test("the chime: two tones through the page's audio, also when the scanner cannot play its sound", async ({ page, problems }) => {
  await page.addInitScript(() => {
    const tones: number[] = [];
    (window as unknown as { __tones: number[] }).__tones = tones;
    const param = () => ({ setValueAtTime: (v: number) => v, linearRampToValueAtTime: () => {}, exponentialRampToValueAtTime: () => {} });
    class FakeAudioContext {
      currentTime = 0;
      destination = {};
      createOscillator() {
        return {
          type: "",
          frequency: { ...param(), setValueAtTime: (v: number) => tones.push(v) },
          connect() {},
          start() {},
          stop() {},
        };
      }
      createGain() {
        return { gain: param(), connect() {} };
      }
      close() {
        return Promise.resolve();
      }
    }
    (window as unknown as { AudioContext: unknown }).AudioContext = FakeAudioContext;
  });
  await openWizard(page);
  await page.evaluate(() =>
    (window as unknown as { __pelmoxMock: { on: (c: string, f: (a: { path: string }) => unknown) => void } }).__pelmoxMock.on("api_post_action", (a) => {
      if (a.path === "/preview/play-sound") throw "Сканер недоступен.";
      return null;
    }),
  );
  await toStep(page, "модель");
  await page.getByRole("button", { name: "повторить" }).click();
  await expect.poll(() => page.evaluate(() => (window as unknown as { __tones: number[] }).__tones)).toEqual([659.25, 987.77]);
  expect(await postsTo(page, "/preview/play-sound")).toHaveLength(1);
  expect(problems).toEqual([]);
});

test.describe("camera step", () => {
  const frames = async (page: Page) => (await callsOf(page, "api_get_image_data_url")).filter((c) => c.args?.path === "/preview/camera.jpg").length;

  test("no frame before the countdown has run out, none after the step is left; Escape cancels", async ({ page, problems }) => {
    await openWizard(page, {
      api_get_state: { ...scannerState, scan_zone: { x: 0.52, y: 0.15, w: 0.45, h: 0.7, enabled: true, mode: "new_only" } },
      api_get_image_data_url: "data:image/jpeg;base64,/9j/",
    });
    await toStep(page, "камера");
    await expect(page.locator(".ob-zone-tag")).toHaveText("право");
    await expect(page.getByRole("group", { name: "Зона сканирования" }).getByRole("button", { name: "право" })).toHaveAttribute("aria-pressed", "true");
    await page.getByRole("button", { name: "Проверить кадр" }).click();
    await page.getByRole("button", { name: "показать (3 с)" }).click();
    await expect(page.locator(".ob-countdown")).toHaveText("3");
    await advance(page, 1000);
    await expect(page.locator(".ob-countdown")).toHaveText("2");
    // Escape cancels; starting again counts from 3.
    await page.keyboard.press("Escape");
    await expect(page.locator(".ob-countdown")).toHaveCount(0);
    await page.getByRole("button", { name: "Проверить кадр" }).click();
    await page.getByRole("button", { name: "показать (3 с)" }).click();
    await expect(page.locator(".ob-countdown")).toHaveText("3");
    await advance(page, 2900);
    expect(await frames(page)).toBe(0);
    await advance(page, 150);
    await expect(page.getByRole("img", { name: "Превью камеры" })).toBeVisible();
    await expect(page.locator(".ob-cam-pill")).toHaveText("камера открыта");
    await advance(page, 500);
    expect(await frames(page)).toBeGreaterThan(2);

    await toStep(page, "модель");
    const seen = await frames(page);
    await advance(page, 1000);
    expect(await frames(page)).toBe(seen);
    await toStep(page, "камера");
    await expect(page.locator(".ob-cam-pill")).toHaveText("камера скрыта");
    expect(problems).toEqual([]);
  });

  test("Escape closes the privacy dialog first, then the countdown or the camera; the preview's texts are text", async ({ page, problems }) => {
    await openWizard(page, {
      api_get_image_data_url: "data:image/jpeg;base64,/9j/",
      api_get_privacy_preview: { status: "rejected", message: "<b>Лицо</b> в кадре" },
    });
    await toStep(page, "камера");
    // The dialog can be opened while the countdown runs: Escape closes the dialog only.
    await page.getByRole("button", { name: "Проверить кадр" }).click();
    await page.getByRole("button", { name: "показать (3 с)" }).click();
    await page.getByRole("button", { name: "Что уйдёт в сеть" }).click();
    const dialog = page.getByRole("dialog", { name: "Что отправится в сеть" });
    await expect(dialog).toContainText("кадр заблокирован локально");
    await expect(dialog).toContainText("<b>Лицо</b> в кадре");
    await page.keyboard.press("Escape");
    await expect(dialog).toHaveCount(0);
    await expect(page.locator(".ob-countdown")).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(page.locator(".ob-countdown")).toHaveCount(0);
    expect(await frames(page)).toBe(0);

    // Live: Escape hides the camera.
    await page.getByRole("button", { name: "Проверить кадр" }).click();
    await page.getByRole("button", { name: "показать (3 с)" }).click();
    await advance(page, 3100);
    await expect(page.locator(".ob-cam-pill")).toHaveText("камера открыта");
    await page.keyboard.press("Escape");
    await expect(page.locator(".ob-cam-pill")).toHaveText("камера скрыта");

    // A failing privacy request shows the fixed error; the rounds do not overlap.
    await page.evaluate(() => (window as unknown as { __pelmoxMock: { fail: (c: string, t: string) => void } }).__pelmoxMock.fail("api_get_privacy_preview", "x"));
    await page.getByRole("button", { name: "Что уйдёт в сеть" }).click();
    await expect(dialog).toContainText("Не удалось получить статус проверки приватности.");
    await expect(dialog).toContainText("Ошибка проверки");
    await dialog.getByRole("button", { name: "понятно" }).click();
    await expect(dialog).toHaveCount(0);
    expect(problems).toEqual([]);
  });
});

for (const [engine, pick, body] of [
  ["Didezev Uredu", async (page: Page) => page.getByRole("group", { name: "Качество Didezev Uredu" }).getByRole("button", { name: "быстро" }).click(), { model_3d: "blender-agent/codex", use_web_refs: true, blender_effort: "low" }],
  ["Rodin v2.5 Fast", async (page: Page) => page.getByRole("radio", { name: /Rodin v2.5 Fast/ }).click(), { model_3d: "fal-ai/hyper3d/rodin/v2.5/fast", use_web_refs: true }],
] as const) {
  test(`the HQ upgrade body for ${engine}`, async ({ page, problems }) => {
    const options = [["blender-agent/codex", "Didezev"], ["fal-ai/hyper3d/rodin/v2.5/fast", "Rodin"]];
    await openWizard(page, { api_get_state: { ...scannerState, model_3d_options: options, blender_status: { installed: true } } });
    await answer(page, "api_get_state", { ...scannerState, items: [item(1), item(5)], model_3d_options: options, blender_status: { installed: true } });
    await advance(page, 1200);
    await toStep(page, "hq");
    await expect(page.getByRole("radio", { name: /Didezev Uredu/ })).toHaveAttribute("aria-checked", "true");
    await expect(page.getByRole("radio")).toHaveCount(2);
    await pick(page);
    await page.getByRole("button", { name: "Улучшить в фоне" }).click();
    await expect.poll(() => postsTo(page, "/preview/items/5/upgrade-hq")).toEqual([body]);
    await expect(page.getByText("HQ-модель генерируется в фоне")).toBeVisible();
    await expect(page.getByRole("button", { name: "Далее к эффектам →" })).toBeVisible();
    expect(problems).toEqual([]);
  });
}
