import { describe, expect, it, vi } from "vitest";
import { defaultGestureSettings, type BackendStatus, type GestureSettings } from "../../lib";
import {
  cameraSavedText,
  outlinePercent,
  outlineResettable,
  pluginHint,
  virtualCameraHint,
  virtualCameraInstallFailure,
  virtualCameraSavedText,
} from "./general";
import { cameraOptions, cameraSource, sourceCameras, virtualCamera } from "../../lib/camera";
import { percentText } from "./gestures";
import { createGesturePoster, scannerGestures } from "../../lib/gestures";
import { amountFromText, balanceHint, newRule, newRuleId, readRules, safeAuthUrl, testOutcome, withAction } from "./donations";
import { at } from "../../../test-support/at";

const settings = (camera_source: string) => ({ camera_source, mirrored: false, virtual_camera: false, source_overridden: false });
const status = (state: BackendStatus["state"], managed: boolean): BackendStatus => ({
  state,
  managed,
  issue: null,
  installed: true,
  needs_setup: false,
});

describe("camera source and its options", () => {
  it.each([
    ["the settings file wins", settings("webcam:2"), { camera_source: "obs" }, "webcam:2"],
    ["the scanner's when there are no settings", undefined, { camera_source: "webcam:1" }, "webcam:1"],
    ["OBS when neither says", undefined, undefined, "obs"],
    ["a bare webcam is webcam 0", settings("webcam"), undefined, "webcam:0"],
  ])("%s", (_name, local, state, source) => {
    expect(cameraSource(local, state)).toBe(source);
  });

  const list = {
    devices: [
      { index: 0, name: "USB Camera" },
      { index: 1, name: "Tessivork Camera", virtual_self: true },
      { index: 2, name: "<b>Cam</b>" },
    ],
  };

  it.each([
    ["cameras and OBS; the Studio's own camera is never offered", "webcam:0", list, [["webcam:0", "USB Camera"], ["webcam:2", "<b>Cam</b>"], ["obs", "OBS WebSocket"]]],
    ["an unknown webcam adds itself", "webcam:5", list, [["webcam:0", "USB Camera"], ["webcam:2", "<b>Cam</b>"], ["webcam:5", "Камера (webcam:5)"], ["obs", "OBS WebSocket"]]],
    ["no cameras and OBS", "obs", undefined, [["webcam:0", "Камера #0"], ["obs", "OBS WebSocket"]]],
    ["no cameras and a webcam source", "webcam:0", { devices: [] }, [["webcam:0", "Камера (webcam:0)"], ["obs", "OBS WebSocket"]]],
    ["a device list of the wrong shape counts as none", "obs", { devices: "nope" }, [["webcam:0", "Камера #0"], ["obs", "OBS WebSocket"]]],
  ])("%s", (_name, source, doc, options) => {
    expect(cameraOptions(source, sourceCameras(doc))).toEqual(options);
  });
});

describe("virtual camera", () => {
  it.each([
    ["OBS source", "obs", { virtual_camera: { status: "ready" } }, {}, "Доступно для подключённой камеры", false],
    ["an error wins", "webcam:0", { virtual_camera: { status: "ready" }, virtual_camera_error: "list error" }, { virtual_camera_error: "state error" }, "state error", true],
    ["the list's error when the state has none", "webcam:0", { virtual_camera_error: "list error" }, {}, "list error", true],
    ["active", "webcam:0", { virtual_camera: { status: "ready" } }, { virtual_camera_active: true }, "Активна · в Warudo выберите «Tessivork Camera»", false],
    ["not installed", "webcam:0", { virtual_camera: { status: "not_installed" } }, {}, "При включении автоматически установится «Tessivork Camera»", false],
    ["broken with a known status", "webcam:0", { virtual_camera: { status: "missing_package" } }, {}, "Пакет pyvirtualcam не установлен", false],
    ["broken with an unknown status", "webcam:0", { virtual_camera: { status: "weird" } }, {}, "weird", false],
    ["ready", "webcam:0", { virtual_camera: { status: "ready" } }, {}, "В Warudo → MediaPipe Tracker выберите «Tessivork Camera»", false],
  ])("hint: %s", (_name, source, list, state, text, error) => {
    expect(virtualCameraHint(source, virtualCamera(list, state))).toEqual({ text, error });
  });

  it.each([
    [{ virtual_camera: { status: "ready" } }, false],
    [{ virtual_camera: { status: "not_installed" } }, false],
    [{ virtual_camera: { status: "missing_dll" } }, true],
    [{}, false],
  ])("broken: %j → %s", (list, broken) => {
    expect(virtualCamera(list, undefined).broken).toBe(broken);
  });

  it.each([
    ["missing_dll", "Не найден UnityCaptureFilter64.dll"],
    ["", "Не удалось установить драйвер виртуальной камеры"],
    ["exploded", "Не удалось установить драйвер виртуальной камеры"],
  ])("an installation that ends with %j fails with %s", (status, text) => {
    expect(virtualCameraInstallFailure(status)).toBe(text);
  });
});

describe("camera toasts", () => {
  it.each([
    ["managed and running", status("running", true), "Настройки камеры применены.", "Виртуальная камера установлена и включена.", "Настройки камеры применены."],
    ["running outside the Studio", status("running", false), "Сохранено. Перезапустите внешний процесс сканера.", "Виртуальная камера установлена. Запустите сканер.", "Настройки камеры сохранены."],
    ["stopped", status("stopped", false), "Настройки камеры сохранены.", "Виртуальная камера установлена. Запустите сканер.", "Настройки камеры сохранены."],
    ["managed but starting", status("starting", true), "Настройки камеры сохранены.", "Виртуальная камера установлена. Запустите сканер.", "Настройки камеры сохранены."],
  ])("%s", (_name, backend, camera, installed, switched) => {
    expect(cameraSavedText(backend)).toBe(camera);
    expect(virtualCameraSavedText(backend, true)).toBe(installed);
    expect(virtualCameraSavedText(backend, false)).toBe(switched);
  });
});

describe("plug-in hint", () => {
  it.each([
    ["no scanner", false, { status: "missing" }, undefined, "Запустите сканер для проверки плагина"],
    ["a failed poll", true, { status: "missing" }, "Сканер недоступен.", "Сканер недоступен."],
    ["a failure that is not a text", true, undefined, new Error("x"), "Не удалось выполнить действие."],
    ["a known status", true, { status: "outdated" }, undefined, "Доступно обновление плагина"],
    ["before the first answer", true, undefined, undefined, "Проверка плагина…"],
  ])("%s", (_name, hasState, answer, error, text) => {
    expect(pluginHint(hasState, answer, error)).toBe(text);
  });
});

describe("slider percentages", () => {
  it.each([
    [1.5, "100%"],
    [0.75, "50%"],
    [0.25, "17%"],
    [0, "0%"],
  ])("outline %f reads %s", (value, text) => {
    expect(outlinePercent(value)).toBe(text);
  });

  it.each([
    [0.25, false],
    [0.255, false],
    [0.3, true],
    [0, true],
  ])("outline %f offers a reset: %s", (value, offered) => {
    expect(outlineResettable(value)).toBe(offered);
  });

  it.each([
    [0.85, "85%"],
    [1, "100%"],
    [1.5, "150%"],
    [0.05, "5%"],
    [0.15000000000000002, "15%"],
  ])("factor %f reads %s", (value, text) => {
    expect(percentText(value)).toBe(text);
  });
});

describe("scanner gestures", () => {
  it.each([
    ["no document", undefined, defaultGestureSettings],
    ["no object", {}, defaultGestureSettings],
    ["an object of the wrong type", { gesture_settings: [1, 2] }, defaultGestureSettings],
    [
      "missing fields take defaults, unknown ones stay",
      { gesture_settings: { vfx_preset: "psionic", future_field: 3 } },
      { ...defaultGestureSettings, vfx_preset: "psionic", future_field: 3 },
    ],
  ])("%s", (_name, state, expected) => {
    expect(scannerGestures(state)).toEqual(expected);
  });
});

describe("gesture poster", () => {
  function harness() {
    const posts: Array<{ settings: GestureSettings; resolve: () => void; reject: (e: unknown) => void }> = [];
    const post = vi.fn(
      (settings: GestureSettings) =>
        new Promise<void>((resolve, reject) => {
          posts.push({ settings, resolve, reject });
        }),
    );
    return { posts, poster: createGesturePoster(post), post };
  }
  const g = (spin: boolean, resize = true): GestureSettings => ({ ...defaultGestureSettings, gesture_spin: spin, gesture_resize: resize });
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

  it("keeps one post in flight and sends only the newest waiting object", async () => {
    const { posts, poster } = harness();
    const outcomes: string[] = [];
    poster.send(g(false)).then(() => outcomes.push("first"));
    poster.send(g(true, false)).then(() => outcomes.push("second"));
    poster.send(g(false, false)).then(() => outcomes.push("third"));
    expect(posts).toHaveLength(1);

    at(posts, 0).resolve();
    await flush();
    expect(posts.map((p) => [p.settings.gesture_spin, p.settings.gesture_resize])).toEqual([
      [false, true],
      [false, false],
    ]);
    expect(outcomes).toEqual(["first"]);

    at(posts, 1).resolve();
    await flush();
    expect(outcomes).toEqual(["first", "second", "third"]);
    expect(poster.busy()).toBe(false);
  });

  it("sends the waiting object after a failed post, and each caller hears its own outcome", async () => {
    const { posts, poster } = harness();
    const first = poster.send(g(false));
    const second = poster.send(g(true, false));
    at(posts, 0).reject("Сканер недоступен.");
    await expect(first).rejects.toBe("Сканер недоступен.");
    await flush();
    expect(posts).toHaveLength(2);
    at(posts, 1).resolve();
    await expect(second).resolves.toBeUndefined();
  });

  it("a post that throws at once does not block the next", async () => {
    let calls = 0;
    const poster = createGesturePoster(() => {
      calls++;
      if (calls === 1) throw "broken";
      return Promise.resolve();
    });
    await expect(poster.send(g(true))).rejects.toBe("broken");
    await expect(poster.send(g(false))).resolves.toBeUndefined();
  });
});

describe("donation rules", () => {
  const rule = { id: "r_abc1234", enabled: true, match_type: "any", min_amount: 0, keyword: "", action: "clear_hand", item_id: null, duration_sec: 0 };

  it.each([
    ["a confirmed copy", { enabled: false, rules: [rule] }, { enabled: false, rules: [rule] }],
    ["no rules", { enabled: true, rules: [] }, { enabled: true, rules: [] }],
    ["an empty answer", null, null],
    ["a list instead of an object", [rule], null],
    ["no enabled flag", { rules: [rule] }, null],
    ["rules that are not a list", { enabled: true, rules: { 0: rule } }, null],
    ["a rule without a text id", { enabled: true, rules: [{ ...rule, id: 5 }] }, null],
    ["a rule that is not an object", { enabled: true, rules: ["r_1"] }, null],
  ])("reading %s", (_name, answer, expected) => {
    expect(readRules(answer)).toEqual(expected);
  });

  it.each([
    ["", 0],
    ["   ", 0],
    ["abc", 0],
    ["2000000", 1_000_000],
    ["-5", 0],
    ["99.5", 99.5],
    [" 250 ", 250],
  ])("the amount field %j saves %f", (text, amount) => {
    expect(amountFromText(text)).toBe(amount);
  });

  it.each([
    ["with an active item", 7, { action: "show_item", item_id: 7 }],
    ["without one", undefined, { action: "random_item", item_id: null }],
  ])("a new rule %s", (_name, item, fields) => {
    expect(newRule("r_0000000", item)).toEqual({
      id: "r_0000000",
      enabled: true,
      match_type: "min_amount",
      min_amount: 100,
      keyword: "",
      duration_sec: 20,
      ...fields,
    });
  });

  it("changing the action keeps the item only for an item in the hand", () => {
    const showing = { ...rule, action: "show_item", item_id: 7 };
    expect(withAction(showing, "show_item")).toEqual({ action: "show_item", item_id: 7 });
    expect(withAction(showing, "random_item")).toEqual({ action: "random_item", item_id: null });
  });

  it("rule ids come from the cryptographic source, without favouring early characters", () => {
    const spy = vi.spyOn(crypto, "getRandomValues");
    expect(newRuleId()).toMatch(/^r_[0-9a-z]{7}$/);
    expect(spy).toHaveBeenCalled();
    // Bytes 252..255 would map to "0".."3" a second time: they are skipped.
    const bytes = [255, 252, 0, 35, 36, 71, 251, 1, 2, 3, 4, 5, 6, 7, 8, 9];
    expect(newRuleId((out) => out.map((_, i) => at(bytes, i)))).toBe("r_0z0zz12");
  });

  it.each([
    ["an outcome text", { outcome: "Показан «Кружка»" }, "Показан «Кружка»"],
    ["a non-text outcome", { outcome: { shown: 7 } }, '{"shown":7}'],
  ])("a test answer with %s", (_name, answer, text) => {
    expect(testOutcome(answer)).toBe(text);
  });

  it.each([[null], [{}], [{ outcome: null }], ["ok"]])("a test answer %j fails", (answer) => {
    expect(() => testOutcome(answer)).toThrow("Сканер не вернул результат теста.");
  });
});

describe("donations account", () => {
  it.each([
    ["https", "https://www.donationalerts.com/oauth/authorize?x=1", "https://www.donationalerts.com/oauth/authorize?x=1"],
    ["http", "http://www.donationalerts.com/oauth", null],
    ["a script address", "javascript:alert(1)", null],
    ["a data address", "data:text/html,<b>x</b>", null],
    ["not an address", "donationalerts", null],
    ["not a text", 42, null],
  ])("the sign-in address over %s", (_name, value, shown) => {
    expect(safeAuthUrl(value)).toBe(shown);
  });

  it.each([
    ["nothing ready", { balance_usd: 1, spent_usd: 0.5, limit_usd: 5 }, "Потрачено $0.50 из $5.00 · ключи на сервере пока не заданы"],
    ["OpenAI wins over Chat AI", { spent_usd: 1.234, limit_usd: 10, openai_ready: true, chat_ready: true, fal_ready: true }, "Потрачено $1.23 из $10.00 · OpenAI + fal.ai"],
    ["Chat AI alone", { spent_usd: 0, limit_usd: 0, chat_ready: true, ziz_ready: true }, "Потрачено $0.00 из $0.00 · Chat AI + Ziz Vision"],
    ["numbers missing", {}, "Потрачено $— из $— · ключи на сервере пока не заданы"],
  ])("balance hint: %s", (_name, account, text) => {
    expect(balanceHint(account)).toBe(text);
  });
});
