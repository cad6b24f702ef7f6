import { describe, expect, it, vi } from "vitest";
import {
  blenderReady,
  forwardLabel,
  isGlobalCombo,
  knownItemIds,
  newTestItemId,
  padsWithCapture,
  pinCombo,
  playChime,
  privacyView,
  scaleStep,
  scaleText,
  sliderScale,
  stepDone,
  testItem,
  offeredEngines,
  zoneBox,
} from "./wizard";
import { upgradeBody } from "../../lib/hqEngines";
import { readZone } from "../../lib/zone";

const item = (id: number | string, fields: Record<string, unknown> = {}) => ({ id, name: `n${id}`, ...fields });

describe("test item", () => {
  const first = { items: [item(1), item(2, { ignored: true })] };
  const known = knownItemIds(first);

  it.each([
    ["nothing new", { items: [item(1), item(2)] }, null],
    ["an item seen at first sight and scanned again never counts", { items: [item(2), item(1)] }, null],
    ["the first new item in the state's order", { items: [item(1), item(5), item(4)] }, "5"],
    ["a new hidden item is passed over", { items: [item(6, { ignored: true }), item(7)] }, "7"],
    ["ids past 2^53 stay exact", { items: [item("123456789012345678")] }, "123456789012345678"],
  ])("%s", (_name, state, id) => {
    expect(newTestItemId(state, known)).toBe(id);
  });

  const state = { items: [item(1, { ignored: true }), item(3), item(5)] };
  it.each([
    ["the detected item", "5", 3, "5"],
    ["a detected item that was hidden is none", "1", 5, null],
    ["no detection on step 3 is none", null, 3, null],
    ["no detection on steps 4 to 6: the first item that is not hidden", null, 4, "3"],
  ])("%s", (_name, testId, step, id) => {
    expect(testItem(state, testId, step)?.id ?? null).toBe(id === null ? null : Number(id));
  });
});

describe("frame", () => {
  it.each([
    [1, false, false, "Настрою позже →"],
    [1, true, false, "Далее →"],
    [3, true, false, "Пропустить скан →"],
    [3, false, true, "Далее →"],
    [2, false, false, "Далее →"],
    [6, false, false, "Открыть Pelmox →"],
  ])("step %i (Warudo %s, test item %s) → %s", (step, warudo, hasItem, label) => {
    expect(forwardLabel(step, warudo, hasItem)).toBe(label);
  });

  it.each([
    [0, 2, false, false, true],
    [1, 1, true, false, true],
    [1, 0, false, false, false],
    [3, 3, false, true, true],
    [3, 0, false, true, true],
    [4, 3, true, true, false],
  ])("step %i while on %i (Warudo %s, item %s) done: %s", (id, current, warudoReady, hasTestItem, done) => {
    expect(stepDone(id, current, { warudoReady, hasTestItem })).toBe(done);
  });

  it.each([
    ["the scanner says installed", { blender_status: { installed: true } }, true],
    ["the scanner says not installed, whatever the engines", { blender_status: { installed: false }, model_3d_options: [["blender-agent/codex", "x"]] }, false],
    ["no status, the agent among the engines", { model_3d_options: [["fal-ai/x"], ["blender-agent/codex", "Didezev"]] }, true],
    ["no status, no agent", { model_3d_options: [["fal-ai/x"]] }, false],
    ["nothing", {}, false],
  ])("Blender ready: %s", (_name, state, ready) => {
    expect(blenderReady(state)).toBe(ready);
  });
});

describe("privacy preview", () => {
  it.each([
    ["no scanner", null, false, false, { pill: "сканер запускается", title: "Сканер ещё запускается", image: null }],
    ["approved with its picture", { status: "approved", image: "data:image/png;base64,AA" }, false, true, { pill: "кадр одобрен · именно это уйдёт в сеть", led: "ok", image: "data:image/png;base64,AA", border: "ok" }],
    ["approved without a picture", { status: "approved" }, false, true, { image: null, title: "Проверяем кадр с камеры…" }],
    ["rejected with the scanner's message", { status: "rejected", message: "Лицо в кадре" }, false, true, { led: "tally", title: "Кадр не прошёл проверку", note: "Лицо в кадре", border: "tally" }],
    ["no hand: no LED", { status: "no_hand" }, false, true, { led: null, title: "Предмет пока не виден" }],
    ["unavailable: no LED", { status: "unavailable" }, false, true, { led: null, pill: "только в боевом режиме" }],
    ["error while loading", { status: "error", message: "Не удалось получить статус проверки приватности." }, true, true, { pill: "проверяем кадр…", led: "tally", title: "Ошибка проверки" }],
    ["an unknown status while idle", { status: "new" }, false, true, { pill: "ожидание кадра", led: "sb", title: "Проверяем кадр с камеры…", note: "Поднесите любой предмет в руке — вырежем фон, лицо и руки локально." }],
  ])("%s", (_name, result, loading, present, expected) => {
    expect(privacyView(result, loading, present)).toMatchObject(expected);
  });
});

describe("scale", () => {
  it.each([
    [1, -1, 0.95],
    [0.22, -1, 0.2],
    [0.2, -1, 0.2],
    [3.98, 1, 4],
    [4, 1, 4],
    [0.1 + 0.2, 1, 0.35],
  ])("%f stepped %i → %f", (scale, direction, next) => {
    expect(scaleStep(scale, direction as -1 | 1)).toBe(next);
  });

  it.each([
    [3, 2, "3.00×"],
    [0.2, 0.4, "0.20×"],
    [1.25, 1.25, "1.25×"],
  ])("scale %f: slider %f, key %s", (scale, slider, text) => {
    expect(sliderScale(scale)).toBe(slider);
    expect(scaleText(scale)).toBe(text);
  });
});

describe("pads", () => {
  const pads = (...keys: string[]) => keys.map((key, i) => ({ item_id: String(100 + i), key }));

  it.each([
    ["none yet", pads(), "Ctrl+1"],
    ["the first taken", pads("ctrl+1"), "Ctrl+2"],
    ["a global key on a default", pads(), "Ctrl+2", "Ctrl+1"],
    ["four pads", pads("Alt+1", "Alt+2", "Alt+3", "Alt+4"), null],
    ["all defaults taken by three pads and a global key", pads("Ctrl+2", "Ctrl+3", "Ctrl+4"), null, "Ctrl+1"],
  ])("pin key: %s", (_name, list, combo, scanKey = "F8") => {
    expect(pinCombo(list, scanKey, "F9")).toBe(combo);
  });

  it.each([
    ["F8", true],
    ["f9", true],
    ["Ctrl+F8", false],
  ])("%s is a global key: %s", (combo, global) => {
    expect(isGlobalCombo(combo, "F8", "F9")).toBe(global);
  });

  it.each([
    ["four others: the fourth is dropped", pads("Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"), "Alt+Q", ["Ctrl+1", "Ctrl+2", "Ctrl+3", "Alt+Q"]],
    ["the same combination elsewhere goes", pads("Ctrl+1", "Ctrl+2"), "control + 2", ["Ctrl+1", "control + 2"]],
    ["the item's old binding goes", [{ item_id: "7", key: "Ctrl+1" }, ...pads("Ctrl+2")], "Ctrl+3", ["Ctrl+2", "Ctrl+3"]],
  ])("%s", (_name, list, combo, keys) => {
    const next = padsWithCapture(list, "7", combo);
    expect(next.map((pad) => pad.key)).toEqual(keys);
    expect(next.at(-1)).toEqual({ item_id: "7", key: combo });
  });
});

describe("chime", () => {
  function fakeContext() {
    const calls: string[] = [];
    const param = (name: string) => ({
      setValueAtTime: (v: number, t: number) => calls.push(`${name}=${v}@${t.toFixed(3)}`),
      linearRampToValueAtTime: (v: number, t: number) => calls.push(`${name}~${v}@${t.toFixed(3)}`),
      exponentialRampToValueAtTime: (v: number, t: number) => calls.push(`${name}^${v}@${t.toFixed(3)}`),
    });
    const context = {
      currentTime: 10,
      destination: {} as AudioNode,
      createOscillator: () => ({
        type: "",
        frequency: param("f"),
        connect: () => {},
        start: (t: number) => calls.push(`start@${t.toFixed(3)}`),
        stop: (t: number) => calls.push(`stop@${t.toFixed(3)}`),
      }),
      createGain: () => ({ gain: param("g"), connect: () => {} }),
      close: vi.fn(() => Promise.resolve()),
    };
    return { calls, context };
  }

  it("plays two tones and closes the context after 500 ms", () => {
    vi.useFakeTimers();
    const { calls, context } = fakeContext();
    playChime(() => context as never);
    expect(calls).toEqual([
      "f=659.25@10.010", "g=0.0001@10.010", "g~0.22@10.018", "g^0.0001@10.270", "start@10.010", "stop@10.290",
      "f=987.77@10.090", "g=0.0001@10.090", "g~0.28@10.098", "g^0.0001@10.350", "start@10.090", "stop@10.370",
    ]);
    vi.advanceTimersByTime(499);
    expect(context.close).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(context.close).toHaveBeenCalledOnce();
    vi.useRealTimers();
  });

  it("does nothing without an audio context, and swallows a failing one", () => {
    expect(() => playChime(() => null)).not.toThrow();
    expect(() =>
      playChime(() => {
        throw new Error("no audio device");
      }),
    ).not.toThrow();
  });
});

describe("scan zone in the viewfinder", () => {
  const zone = (x: number, y: number, w: number, h: number, enabled = true) => ({ scan_zone: { x, y, w, h, enabled, mode: "new_only" } });
  it.each([
    ["the right preset", zone(0.52, 0.15, 0.45, 0.7), "право", false],
    ["the right preset within 0.01", zone(0.525, 0.155, 0.449, 0.7), "право", false],
    ["an enabled zone of another size", zone(0.1, 0.1, 0.3, 0.3), "зона скана", false],
    ["a disabled zone, whatever its size", zone(0.1, 0.1, 0.3, 0.3, false), "весь кадр", true],
    ["the whole frame, enabled", zone(0, 0, 1, 1), "весь кадр", true],
  ])("%s", (_name, state, tag, dashed) => {
    const box = zoneBox(readZone(state)!);
    expect(box.tag).toBe(tag);
    expect(box.dashed).toBe(dashed);
    if (dashed) expect(box.rect).toEqual({ x: 0.04, y: 0.06, w: 0.92, h: 0.88 });
  });

  it.each([[{}], [{ scan_zone: null }], [{ scan_zone: { x: 0, y: 0, w: "1", h: 1 } }]])("no zone in %j", (state) => {
    expect(readZone(state)).toBeNull();
  });
});

describe("HQ engines", () => {
  it.each([
    ["no engine list: all three", {}, ["blender-agent/codex", "fal-ai/hyper3d/rodin/v2.5/fast", "tripo3d/tripo/v2.5/image-to-3d"]],
    ["an empty list: all three", { model_3d_options: [] }, ["blender-agent/codex", "fal-ai/hyper3d/rodin/v2.5/fast", "tripo3d/tripo/v2.5/image-to-3d"]],
    ["the Didezev Uredu even when the scanner does not list it", { model_3d_options: [["tripo3d/tripo/v2.5/image-to-3d", "Tripo"]] }, ["blender-agent/codex", "tripo3d/tripo/v2.5/image-to-3d"]],
  ])("%s", (_name, state, ids) => {
    expect(offeredEngines(state).map((e) => e.id)).toEqual(ids);
  });

  it.each([
    ["blender-agent/codex", "low", { model_3d: "blender-agent/codex", use_web_refs: true, blender_effort: "low" }],
    ["fal-ai/hyper3d/rodin/v2.5/fast", "low", { model_3d: "fal-ai/hyper3d/rodin/v2.5/fast", use_web_refs: true }],
  ] as const)("the upgrade body for %s", (engine, effort, body) => {
    expect(upgradeBody(engine, effort)).toEqual(body);
  });
});
