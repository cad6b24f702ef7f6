// The settings pages against the mocked native side: key capture and its pause/resume, camera
// changes with or without a restart, donation saves in click order, the gesture post race,
// and outside texts shown as text.
import { test, expect } from "../test-support/fixtures";
import type { Page } from "@playwright/test";
import { defaultGestureSettings } from "../src/lib/gestures";
import { advance, answer, callsOf, fail, hold, hotkeys, localSettings, openPage, openSettingsPage, openTab, pending, rejectHeld, release, runningStatus, settle, shellAnswers, stoppedStatus, unhold } from "./views-helpers";
import { at } from "../test-support/at";

const defaultGestures = { ...defaultGestureSettings };

const rule = {
  id: "r_first01",
  enabled: true,
  match_type: "min_amount",
  min_amount: 100,
  keyword: "",
  action: "show_item",
  item_id: 7,
  duration_sec: 20,
};

const scannerState = {
  status: "idle",
  visible: null,
  items: [
    { id: 7, name: "Кружка", clean: "/preview/items/7/clean.png" },
    { id: 8, name: "Мяч", clean: "/preview/items/8/clean.png", ignored: true },
  ],
  hq_jobs: [],
  prop_style: "realistic",
  gesture_settings: defaultGestures,
  donationalerts: { enabled: true, rules: [rule], logged_in: false, recent_events: [] },
};

const webcamSettings = localSettings("webcam:0");

const base = {
  ...shellAnswers(),
  api_get_state: scannerState,
  get_local_settings: webcamSettings,
  pause_hotkeys: null,
  api_get_cameras: { devices: [{ index: 0, name: "USB Camera" }], virtual_camera: { status: "ready" } },
  api_get_warudo_plugin: { status: "up_to_date" },
  api_post_action: null,
};

const toast = (page: Page) => page.locator(".toast");

async function openSettings(page: Page, section: string, answers: Record<string, unknown> = {}) {
  await openPage(page, { ...base, ...answers });
  await openSettingsPage(page, section);
}

/** The calls of one command in order, reduced to their arguments. */
const argsOf = async (page: Page, cmd: string) => (await callsOf(page, cmd)).map((c) => c.args);
/** Every call of these commands, in the order the page made them. */
async function sequence(page: Page, cmds: string[]) {
  const calls = await page.evaluate(() => (window as unknown as { __pelmoxMock: { calls: Array<{ cmd: string; args: unknown }> } }).__pelmoxMock.calls);
  return calls.filter((c) => cmds.includes(c.cmd)).map((c) => [c.cmd, c.args]);
}
const posts = async (page: Page, path: string) =>
  (await argsOf(page, "api_post_action")).filter((a) => a?.path === path).map((a) => a?.body as Record<string, unknown>);

// ---------------------------------------------------------------- hotkeys

test.describe("hotkeys page", () => {
  const keyButton = (page: Page, row: number) => page.locator(".krow").nth(row).locator("button");

  test("a captured key is saved with the other key kept, then the hotkeys resume; modifiers alone wait", async ({ page, problems }) => {
    await openSettings(page, "горячие клавиши", {
      save_hotkeys: null,
    });
    await page.evaluate(() =>
      (window as unknown as { __pelmoxMock: { on: (c: string, f: (a: { scanKey: string; clearKey: string }) => unknown) => void } }).__pelmoxMock.on(
        "save_hotkeys",
        (a) => ({ scan: true, clear: true, scan_key: a.scanKey, clear_key: a.clearKey, pads: [] }),
      ),
    );
    await keyButton(page, 0).click();
    await expect(keyButton(page, 0)).toHaveText("нажми клавишу…");
    // The capture swallows keys: the page's own shortcuts never see them.
    await page.evaluate(() => {
      (window as unknown as { seen: number }).seen = 0;
      document.addEventListener("keydown", () => (window as unknown as { seen: number }).seen++);
    });
    await page.keyboard.down("Shift");
    await page.keyboard.up("Shift");
    await page.keyboard.press("NumpadAdd");
    await expect(keyButton(page, 0)).toHaveText("нажми клавишу…");
    // A Cyrillic layout types "й" on this key; the physical key decides.
    await page.keyboard.press("Control+KeyQ", { delay: 0 });
    await expect(toast(page)).toHaveText("Горячая клавиша сохранена: Ctrl+Q");
    await expect(keyButton(page, 0)).toHaveText("Ctrl+Q");
    expect(await page.evaluate(() => (window as unknown as { seen: number }).seen)).toBe(0);
    expect(await sequence(page, ["pause_hotkeys", "save_hotkeys"])).toEqual([
      ["pause_hotkeys", { paused: true }],
      ["save_hotkeys", { scanKey: "Ctrl+Q", clearKey: "F9" }],
      ["pause_hotkeys", { paused: false }],
    ]);

    // Now off the defaults: the reset puts F8 and F9 back.
    await page.getByRole("button", { name: "По умолчанию" }).click();
    await expect(toast(page)).toHaveText("Клавиши сброшены на F8 и F9.");
    await expect(keyButton(page, 0)).toHaveText("F8");
    await expect(page.getByRole("button", { name: "По умолчанию" })).toHaveCount(0);
    expect((await argsOf(page, "save_hotkeys")).at(-1)).toEqual({ scanKey: "F8", clearKey: "F9" });
    expect(problems).toEqual([]);
  });

  test("a refused key resumes the hotkeys before its text shows and keeps the old keys", async ({ page, problems }) => {
    await openSettings(page, "горячие клавиши");
    await page.evaluate(() => (window as unknown as { __pelmoxMock: { fail: (c: string, t: string) => void } }).__pelmoxMock.fail("save_hotkeys", "Сочетание F9 уже используется."));
    await keyButton(page, 0).click();
    await expect.poll(() => argsOf(page, "pause_hotkeys")).toEqual([{ paused: true }]);
    await hold(page, "pause_hotkeys");
    await page.keyboard.press("F9");
    await expect.poll(() => pending(page, "pause_hotkeys")).toBe(1);
    await settle(page);
    await expect(toast(page)).toHaveCount(0);
    await release(page, "pause_hotkeys", null);
    await expect(page.getByRole("alert")).toHaveText("Сочетание F9 уже используется.");
    await expect(keyButton(page, 0)).toHaveText("F8");
    await expect(keyButton(page, 1)).toHaveText("F9");
    expect(await argsOf(page, "pause_hotkeys")).toEqual([{ paused: true }, { paused: false }]);
    expect(problems).toEqual([]);
  });

  test("Escape, a second click and leaving the page each resume exactly once; moving the capture does not", async ({ page, problems }) => {
    await openSettings(page, "горячие клавиши");
    const pauses = () => argsOf(page, "pause_hotkeys");

    await keyButton(page, 0).click();
    await page.keyboard.press("Escape");
    await expect(keyButton(page, 0)).toHaveText("F8");
    await expect.poll(pauses).toEqual([{ paused: true }, { paused: false }]);

    await keyButton(page, 1).click();
    await keyButton(page, 1).click();
    await expect.poll(pauses).toHaveLength(4);

    await keyButton(page, 0).click();
    await keyButton(page, 1).click(); // moved, still one capture
    await expect(keyButton(page, 1)).toHaveText("нажми клавишу…");
    await expect(keyButton(page, 0)).toHaveText("F8");
    await page.getByRole("button", { name: "общие" }).click();
    await expect.poll(pauses).toHaveLength(6);

    await page.getByRole("button", { name: "горячие клавиши" }).click();
    await keyButton(page, 0).click();
    await openTab(page, "библиотека");
    await expect.poll(pauses).toHaveLength(8);
    await settle(page);
    expect((await pauses()).map((a) => a?.paused)).toEqual([true, false, true, false, true, false, true, false]);
    expect(await callsOf(page, "save_hotkeys")).toEqual([]);
    expect(problems).toEqual([]);
  });

  test("taken keys, pads by name, and a scanner started outside the Studio", async ({ page, problems }) => {
    const status = { ...hotkeys(), clear: false, scan_key: "Ctrl+F8", pads: [{ item_id: 7, key: "Ctrl+1" }, { item_id: 99, key: "Ctrl+2" }] };
    await openSettings(page, "горячие клавиши", { hotkey_status: status });
    await expect(page.locator(".krow").nth(1).locator("kbd.is-warn")).toHaveText("занята");
    await expect(page.locator(".krow").nth(0).locator("kbd.is-warn")).toHaveCount(0);
    await expect(page.locator(".pad-line")).toHaveText(["КружкаCtrl+1", "P-99Ctrl+2"]);
    await expect(page.getByRole("button", { name: "По умолчанию" })).toBeVisible();

    await answer(page, "backend_status", { ...runningStatus, managed: false });
    await advance(page, 1200);
    await expect(page.getByText("Сканер запущен отдельно — клавиши обрабатываются в его окне.")).toBeVisible();
    await expect(keyButton(page, 0)).toBeDisabled();
    await expect(page.locator("kbd.is-warn")).toHaveCount(0);
    await expect(page.getByRole("button", { name: "По умолчанию" })).toHaveCount(0);
    expect(problems).toEqual([]);
  });
});

// ---------------------------------------------------------------- general page

test.describe("general page", () => {
  const source = (page: Page) => page.getByRole("combobox", { name: "Источник видео" });

  for (const [name, backend, restarts, text] of [
    ["managed and running: saved, then restarted", runningStatus, true, "Настройки камеры применены."],
    ["running outside the Studio: no restart", { ...runningStatus, managed: false }, false, "Сохранено. Перезапустите внешний процесс сканера."],
    ["stopped: saved only", stoppedStatus, false, "Настройки камеры сохранены."],
  ] as const) {
    test(`a camera change, ${name}`, async ({ page, problems }) => {
      await openSettings(page, "общие", {
        backend_status: backend,
        save_camera_source: { ...webcamSettings, camera_source: "obs" },
        restart_backend: null,
      });
      await expect(source(page)).toHaveValue("webcam:0");
      await source(page).selectOption("obs");
      await expect(toast(page)).toHaveText(text);
      expect(await argsOf(page, "save_camera_source")).toEqual([{ source: "obs", mirrored: false, virtualCamera: false }]);
      expect((await callsOf(page, "restart_backend")).length).toBe(restarts ? 1 : 0);
      await expect(source(page)).toHaveValue("obs");
      expect(problems).toEqual([]);
    });
  }

  test("a failed restart keeps the saved settings; mirroring sends no source", async ({ page, problems }) => {
    await openSettings(page, "общие", {
      save_camera_source: { ...webcamSettings, mirrored: true },
    });
    await fail(page, "restart_backend", "Не удалось перезапустить сканер.");
    await page.getByRole("switch", { name: "Зеркалить камеру" }).click();
    await expect(page.getByRole("alert")).toHaveText("Не удалось перезапустить сканер.");
    await expect(page.getByRole("switch", { name: "Зеркалить камеру" })).toHaveAttribute("aria-checked", "true");
    expect(await argsOf(page, "save_camera_source")).toEqual([{ source: null, mirrored: true, virtualCamera: false }]);
    expect(problems).toEqual([]);
  });

  test("the virtual camera installs its filter first; a filter that is still not ready leaves it off", async ({ page, problems }) => {
    await openSettings(page, "общие", {
      api_get_cameras: { devices: [{ index: 0, name: "USB Camera" }], virtual_camera: { status: "not_installed" } },
      api_install_virtual_camera: { virtual_camera: { status: "missing_dll" } },
      save_camera_source: { ...webcamSettings, virtual_camera: true },
      restart_backend: null,
    });
    const sw = page.getByRole("switch", { name: "Отдавать поток в Warudo" });
    await expect(page.getByText("При включении автоматически установится «Tessivork Camera»")).toBeVisible();
    const cameraPolls = (await callsOf(page, "api_get_cameras")).length;
    await sw.click();
    await expect(page.getByRole("alert")).toHaveText("Не найден UnityCaptureFilter64.dll");
    await expect(sw).toHaveAttribute("aria-checked", "false");
    expect(await callsOf(page, "save_camera_source")).toEqual([]);
    await expect.poll(async () => (await callsOf(page, "api_get_cameras")).length).toBeGreaterThan(cameraPolls);

    await answer(page, "api_install_virtual_camera", { virtual_camera: { status: "ready" } });
    await sw.click();
    await expect(toast(page)).toHaveText("Виртуальная камера установлена и включена.");
    await expect(sw).toHaveAttribute("aria-checked", "true");
    expect(await argsOf(page, "save_camera_source")).toEqual([{ source: null, mirrored: false, virtualCamera: true }]);
    expect(await callsOf(page, "restart_backend")).toHaveLength(1);
    expect(problems).toEqual([]);
  });

  test("style cards post once, the outline slider posts the whole gesture object on release", async ({ page, problems }) => {
    await openSettings(page, "общие", { api_get_state: { ...scannerState, prop_style: "anime", gesture_settings: { ...defaultGestures, shader_outline: 0.3 } } });
    await page.getByRole("group", { name: "Шейдер в Warudo" }).getByRole("button", { name: /Аниме/ }).click();
    await page.getByRole("group", { name: "Шейдер в Warudo" }).getByRole("button", { name: /Уютный/ }).click();
    await expect(toast(page)).toHaveText("Шейдер применён в Warudo.");
    expect(await posts(page, "/preview/style")).toEqual([{ style: "cozy", custom_style: "" }]);

    const slider = page.getByRole("slider", { name: "Толщина контура" });
    await expect(page.locator(".slider-row .scale-out")).toHaveText("20%");
    await slider.focus();
    await page.keyboard.down("ArrowRight");
    await page.keyboard.down("ArrowRight");
    expect(await posts(page, "/preview/gestures")).toEqual([]);
    await page.keyboard.up("ArrowRight");
    await expect.poll(() => posts(page, "/preview/gestures")).toEqual([{ ...defaultGestures, shader_outline: 0.4 }]);
    // A double-click resets to 0.25.
    await slider.dblclick();
    await expect.poll(async () => (await posts(page, "/preview/gestures")).at(-1)).toEqual(defaultGestures);
    expect(problems).toEqual([]);
  });
});

// ---------------------------------------------------------------- gestures page

test.describe("gestures page", () => {
  test("two quick changes while the first post is delayed: one post in flight, the second carries both", async ({ page, problems }) => {
    await openSettings(page, "жесты и vfx");
    await hold(page, "api_post_action");
    await page.getByRole("switch", { name: "Вращение" }).click();
    await expect.poll(() => pending(page, "api_post_action")).toBe(1);
    await page.getByRole("switch", { name: "Масштаб двумя руками" }).click();
    await page.getByRole("switch", { name: "Заморозить в воздухе" }).click();
    await settle(page);
    expect(await pending(page, "api_post_action")).toBe(1);
    // A state answer from before the changes does not take them back while they are posted.
    await advance(page, 1200);
    await expect(page.getByRole("switch", { name: "Вращение" })).toHaveAttribute("aria-checked", "false");
    await expect(page.getByRole("switch", { name: "Масштаб двумя руками" })).toHaveAttribute("aria-checked", "false");

    await release(page, "api_post_action", null);
    await expect.poll(() => pending(page, "api_post_action")).toBe(1);
    await release(page, "api_post_action", null);
    await unhold(page, "api_post_action");
    const sent = await posts(page, "/preview/gestures");
    expect(sent).toEqual([
      { ...defaultGestures, gesture_spin: false },
      { ...defaultGestures, gesture_spin: false, gesture_resize: false, gesture_fist: false },
    ]);
    expect(problems).toEqual([]);
  });

  test("defaults without gesture settings; a slider posts once on release; modes hide sections but keep values", async ({ page, problems }) => {
    const withoutGestures: Record<string, unknown> = { ...scannerState };
    delete withoutGestures.gesture_settings;
    await openSettings(page, "жесты и vfx", { api_get_state: withoutGestures });
    await expect(page.getByRole("group", { name: "Способ удержания" }).getByRole("button", { name: /Телекинез/ })).toHaveAttribute("aria-pressed", "true");
    await expect(page.getByRole("group", { name: "Стиль эффекта" }).getByRole("button", { name: /Аркана/ })).toHaveAttribute("aria-pressed", "true");
    await expect(page.locator(".slider-value")).toHaveText(["100%", "85%"]);

    const aura = page.getByRole("slider", { name: "Аура предмета" });
    await aura.scrollIntoViewIfNeeded();
    const box = (await aura.boundingBox())!;
    await page.mouse.move(box.x + box.width * 0.57, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.3, box.y + box.height / 2, { steps: 4 });
    // A state answer while the slider is held does not move it.
    await advance(page, 1200);
    const held = await page.locator(".slider-value").nth(1).textContent();
    expect(held).not.toBe("85%");
    expect(await posts(page, "/preview/gestures")).toEqual([]);
    await page.mouse.up();
    await expect.poll(async () => (await posts(page, "/preview/gestures")).length).toBe(1);
    const sent = at(await posts(page, "/preview/gestures"), 0);
    expect(percent(sent.vfx_object_aura as number)).toBe(held);
    expect({ ...sent, vfx_object_aura: 0.85 }).toEqual(defaultGestures);

    await page.getByRole("switch", { name: "Жесты свободной рукой" }).click();
    await expect(page.getByRole("switch", { name: "Вращение" })).toHaveCount(0);
    await page.getByRole("group", { name: "Способ удержания" }).getByRole("button", { name: /Хват в руке/ }).click();
    await expect(page.getByText("VFX-эффекты")).toHaveCount(0);
    await expect.poll(async () => (await posts(page, "/preview/gestures")).at(-1)).toEqual(
      expect.objectContaining({ attachment_mode: "hand_grip", second_hand_gestures: false, gesture_spin: true, telekinesis_vfx: true }),
    );

    await page.getByRole("button", { name: "По умолчанию" }).click();
    await expect(toast(page)).toHaveText("Настройки жестов сброшены к значениям по умолчанию.");
    expect((await posts(page, "/preview/gestures")).at(-1)).toEqual(defaultGestures);
    expect(problems).toEqual([]);
  });
});

const percent = (factor: number) => `${Math.round(factor * 100)}%`;

// ---------------------------------------------------------------- sliders

test.describe("sliders", () => {
  // Each slider steps from the value it sent last, also while the scanner's state has not shown
  // that value yet: three quick key presses post three steps, never the same value twice.
  for (const [section, name, field, start, expected, shown, state] of [
    ["общие", "Толщина контура", "shader_outline", 0.5, 0.65, "43%", { prop_style: "anime" }],
    ["жесты и vfx", "Интенсивность лучей", "vfx_intensity", 1.1, 1.25, "125%", {}],
    ["жесты и vfx", "Аура предмета", "vfx_object_aura", 0.85, 1, "100%", {}],
  ] as const) {
    test(`${name}: three quick steps post three values and end at the last`, async ({ page, problems }) => {
      const gestures = { ...defaultGestures, [field]: start };
      const initial = { ...scannerState, ...state, gesture_settings: gestures };
      await openSettings(page, section, { api_get_state: initial });
      // A scanner that keeps what is posted to it, and whose state first lags one post behind:
      // a state poll that started before the newest post was applied.
      await page.evaluate((initial) => {
        const w = window as unknown as {
          __scanner: Array<Record<string, unknown>>;
          __lagging: boolean;
          __pelmoxMock: { on(cmd: string, fn: (args: Record<string, unknown>) => unknown): void };
        };
        w.__scanner = [initial];
        w.__lagging = true;
        w.__pelmoxMock.on("api_get_state", () => w.__scanner.at(w.__lagging ? -2 : -1) ?? initial);
        w.__pelmoxMock.on("api_post_action", (args) => {
          if (args.path === "/preview/gestures") w.__scanner.push({ ...w.__scanner.at(-1), gesture_settings: args.body });
          return null;
        });
      }, initial);
      const slider = page.getByRole("slider", { name });
      await expect(slider).toHaveValue(String(start));

      await slider.focus();
      for (let step = 1; step <= 3; step++) {
        const polls = (await callsOf(page, "api_get_state")).length;
        await page.keyboard.press("ArrowRight");
        await expect.poll(async () => (await posts(page, "/preview/gestures")).length).toBe(step);
        // The poll that follows a post has answered, one post behind.
        await expect.poll(async () => (await callsOf(page, "api_get_state")).length).toBeGreaterThan(polls);
        await settle(page);
      }
      const sent = await posts(page, "/preview/gestures");
      sent.forEach((body, i) => {
        expect(body[field] as number).toBeCloseTo(start + 0.05 * (i + 1), 5);
        expect({ ...body, [field]: start }).toEqual(gestures);
      });
      expect(at(sent, 2)[field] as number).toBeCloseTo(expected, 5);

      await page.evaluate(() => {
        (window as unknown as { __lagging: boolean }).__lagging = false;
      });
      await advance(page, 1200);
      await expect(slider).toHaveValue(String(expected));
      await expect(page.locator(".slider-row").filter({ has: slider }).locator(".slider-value, .scale-out")).toHaveText(shown);
      expect(await posts(page, "/preview/gestures")).toHaveLength(3);
      expect(problems).toEqual([]);
    });
  }
});

// ---------------------------------------------------------------- donations page

test.describe("donations page", () => {
  const ruleBlock = (page: Page, n = 0) => page.locator(".da-rule").nth(n);
  const rulesPosts = (page: Page) => posts(page, "/preview/da/rules");
  const withRule = (fields: Record<string, unknown>) => ({ enabled: true, rules: [{ ...rule, ...fields }] });
  const setState = (page: Page, donationalerts: Record<string, unknown>) =>
    answer(page, "api_get_state", { ...scannerState, donationalerts: { ...scannerState.donationalerts, ...donationalerts } });

  test("saves run one after another in click order, and a stale state never takes them back", async ({ page, problems }) => {
    await openSettings(page, "донаты");
    await expect(ruleBlock(page).getByRole("combobox", { name: "Длительность показа" })).toHaveValue("20");
    await hold(page, "api_post_action");
    await ruleBlock(page).getByRole("combobox", { name: "Длительность показа" }).selectOption("60");
    await expect.poll(() => pending(page, "api_post_action")).toBe(1);
    await ruleBlock(page).getByRole("combobox", { name: "Действие" }).selectOption("random_item");
    await settle(page);
    expect(await pending(page, "api_post_action")).toBe(1);
    expect(await rulesPosts(page)).toEqual([withRule({ duration_sec: 60 })]);
    await expect(ruleBlock(page).getByRole("combobox", { name: "Предмет из библиотеки" })).toHaveCount(0);

    // The state still shows the rules from before: it does not touch the working copy.
    await advance(page, 1200);
    await expect(ruleBlock(page).getByRole("combobox", { name: "Действие" })).toHaveValue("random_item");

    await release(page, "api_post_action", withRule({ duration_sec: 60 }));
    await expect.poll(() => pending(page, "api_post_action")).toBe(1);
    expect((await rulesPosts(page))[1]).toEqual(withRule({ duration_sec: 60, action: "random_item", item_id: null }));
    await release(page, "api_post_action", withRule({ duration_sec: 60, action: "random_item", item_id: null }));
    await unhold(page, "api_post_action");
    await settle(page);

    // Polls that still report the old rules do not revert the confirmed save.
    await advance(page, 2400);
    await expect(ruleBlock(page).getByRole("combobox", { name: "Действие" })).toHaveValue("random_item");
    await expect(ruleBlock(page).getByRole("combobox", { name: "Длительность показа" })).toHaveValue("60");
    // Once the scanner reports what it confirmed, the page follows it again.
    await setState(page, withRule({ duration_sec: 60, action: "random_item", item_id: null }));
    await advance(page, 1200);
    await setState(page, withRule({ duration_sec: 10, action: "random_item", item_id: null }));
    await advance(page, 1200);
    await expect(ruleBlock(page).getByRole("combobox", { name: "Длительность показа" })).toHaveValue("10");
    expect(await rulesPosts(page)).toHaveLength(2);
    expect(problems).toEqual([]);
  });

  test("a test waits for the save before it and does not run when that save failed", async ({ page, problems }) => {
    await openSettings(page, "донаты");
    await hold(page, "api_post_action");
    await ruleBlock(page).getByRole("combobox", { name: "Длительность показа" }).selectOption("30");
    await expect.poll(() => pending(page, "api_post_action")).toBe(1);
    await ruleBlock(page).getByRole("button", { name: "Тест" }).click();
    await settle(page);
    expect(await pending(page, "api_post_action")).toBe(1);
    await rejectHeld(page, "api_post_action", "Сканер недоступен.");
    await expect(page.getByRole("alert")).toHaveText("Последнее изменение правила не сохранилось.");
    await expect(ruleBlock(page).getByRole("combobox", { name: "Длительность показа" })).toHaveValue("20");
    expect(await posts(page, "/preview/da/test")).toEqual([]);

    // With no save running the test goes out at once; its outcome is shown as text.
    await release(page, "api_post_action", null); // nothing waits: no effect
    await unhold(page, "api_post_action");
    await answer(page, "api_post_action", { outcome: "<b>Показан</b> предмет" });
    await ruleBlock(page).getByRole("button", { name: "Тест" }).click();
    await expect(toast(page)).toHaveText("<b>Показан</b> предмет");
    expect(await argsOf(page, "api_post_action").then((a) => a.filter((x) => x?.path === "/preview/da/test"))).toEqual([
      { path: "/preview/da/test", body: { rule_id: "r_first01" } },
    ]);
    expect(problems).toEqual([]);
  });

  test("answers of the wrong shape are error toasts and the page stays", async ({ page, problems }) => {
    await openSettings(page, "донаты", { api_post_action: { ok: true } });
    const sw = page.getByRole("switch", { name: "Реагировать на донаты" });
    await sw.click();
    await expect(page.getByRole("alert")).toHaveText("Сканер не подтвердил сохранение правил.");
    await expect(sw).toHaveAttribute("aria-checked", "true");
    await ruleBlock(page).getByRole("button", { name: "Тест" }).click();
    await expect(page.getByRole("alert")).toHaveText("Сканер не вернул результат теста.");
    // A state whose rules are not a list leaves the page as it was.
    await setState(page, { rules: "broken", account: 5 });
    await advance(page, 1200);
    await expect(ruleBlock(page)).toBeVisible();
    expect(problems).toEqual([]);
  });

  test("fields are saved when left: clamped amounts, trimmed keywords, nothing for an unchanged field; new rules", async ({ page, problems }) => {
    await openSettings(page, "донаты");
    await page.evaluate(() =>
      (window as unknown as { __pelmoxMock: { on: (c: string, f: (a: { body: unknown }) => unknown) => void } }).__pelmoxMock.on("api_post_action", (a) => a.body ?? null),
    );
    const amount = ruleBlock(page).getByRole("spinbutton", { name: "Сумма в рублях" });
    await amount.fill("2000000");
    await amount.press("Enter");
    await expect.poll(() => rulesPosts(page)).toEqual([withRule({ min_amount: 1_000_000 })]);
    await expect(amount).toHaveValue("1000000");
    await amount.focus();
    await amount.blur();
    await amount.fill("");
    await amount.blur();
    await expect.poll(async () => (await rulesPosts(page)).length).toBe(2);
    expect((await rulesPosts(page))[1]).toEqual(withRule({ min_amount: 0 }));

    await ruleBlock(page).getByRole("combobox", { name: "Условие доната" }).selectOption("keyword");
    const keyword = ruleBlock(page).getByRole("textbox", { name: "Ключевое слово" });
    await expect(ruleBlock(page).getByRole("spinbutton", { name: "От ₽ (необязательно)" })).toHaveValue("");
    await keyword.fill("  утка  ");
    await keyword.blur();
    await expect.poll(async () => (await rulesPosts(page)).at(-1)).toEqual(withRule({ min_amount: 0, match_type: "keyword", keyword: "утка" }));
    await keyword.fill("   ");
    await keyword.blur();
    await expect.poll(async () => (await rulesPosts(page)).at(-1)).toEqual(withRule({ min_amount: 0, match_type: "keyword", keyword: "" }));
    const saves = (await rulesPosts(page)).length;

    // Only active items are offered; a new rule takes the first of them.
    await expect(ruleBlock(page).getByRole("combobox", { name: "Предмет из библиотеки" }).locator("option")).toHaveText(["Выберите предмет…", "Кружка"]);
    await page.getByRole("button", { name: "Добавить правило" }).click();
    await expect(toast(page)).toHaveText("Правило добавлено.");
    const added = at(await rulesPosts(page), saves).rules as Array<Record<string, unknown>>;
    expect(added).toHaveLength(2);
    expect(added[1]).toEqual({ id: expect.stringMatching(/^r_[0-9a-z]{7}$/), enabled: true, match_type: "min_amount", min_amount: 100, keyword: "", action: "show_item", item_id: 7, duration_sec: 20 });

    // A text rule's test sends its test text; "убрать из руки" has no duration.
    await ruleBlock(page, 1).getByRole("combobox", { name: "Действие" }).selectOption("generate_from_text");
    await ruleBlock(page, 1).getByRole("textbox", { name: "Текст тестового доната" }).fill("держи банан");
    await ruleBlock(page, 1).getByRole("textbox", { name: "Текст тестового доната" }).press("Enter");
    await expect.poll(() => posts(page, "/preview/da/test")).toEqual([{ rule_id: at(added, 1).id, message: "держи банан" }]);
    await ruleBlock(page, 1).getByRole("combobox", { name: "Действие" }).selectOption("clear_hand");
    await expect(ruleBlock(page, 1).getByRole("combobox", { name: "Длительность показа" })).toHaveCount(0);
    await ruleBlock(page, 1).getByRole("button", { name: "Удалить правило" }).click();
    await expect(page.locator(".da-rule")).toHaveCount(1);
    expect(problems).toEqual([]);
  });

  test("outside texts are shown as text; the sign-in address is a link only when it is https", async ({ page, problems }) => {
    const hostile = '<img src=x onerror="window.__pwned=1">';
    const donations = {
      enabled: true,
      rules: [],
      logged_in: true,
      account: { username: hostile, key_hint: "", balance_usd: 1.5, spent_usd: 0.25, limit_usd: 5, openai_ready: true },
      login_pending: true,
      auth_url: "javascript:window.__pwned=1",
      login_error: `<b>${hostile}</b>`,
      ws_status: "connected",
      recent_events: [{ ts: "12:00", sender: hostile, amount: 100, currency: "RUB", message: `<script>window.__pwned=1</script>`, outcome: "показан" }],
    };
    await openSettings(page, "донаты", { api_get_state: { ...scannerState, donationalerts: donations } });
    await expect(page.getByText(hostile).first()).toBeVisible();
    await expect(page.locator(".da-event")).toContainText(`${hostile} · 100 RUB«<script>window.__pwned=1</script>»показан`);
    await expect(page.getByRole("alert")).toHaveText(`<b>${hostile}</b>`);
    await expect(page.getByText("Баланс: $1.50")).toBeVisible();
    await expect(page.getByText("Потрачено $0.25 из $5.00 · OpenAI")).toBeVisible();
    await expect(page.locator(".set-main img")).toHaveCount(0);
    await expect(page.getByRole("link")).toHaveCount(0);
    await expect(page.getByRole("textbox", { name: "Ссылка для входа в DonationAlerts" })).toHaveCount(0);
    await expect(page.getByLabel("DonationAlerts подключён")).toBeVisible();

    await setState(page, { ...donations, auth_url: "https://www.donationalerts.com/oauth/authorize?client_id=1" });
    await advance(page, 1200);
    const link = page.getByRole("link", { name: "откройте ссылку" });
    await expect(link).toHaveAttribute("href", "https://www.donationalerts.com/oauth/authorize?client_id=1");
    await expect(link).toHaveAttribute("target", "_blank");
    await expect(link).toHaveAttribute("rel", /noreferrer/);
    await expect(page.getByRole("textbox", { name: "Ссылка для входа в DonationAlerts" })).toHaveValue("https://www.donationalerts.com/oauth/authorize?client_id=1");
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    expect(problems).toEqual([]);
  });
});
