// Small rules of the views: plain keys a capture refuses, the pad removal keys, the system's
// texts, the virtual camera's answer, the hint's full stop, the scale the scanner shows.
import { describe, expect, it } from "vitest";
import { removesPad } from "./library/InspectorPad";
import { scaleShown } from "../lib/itemScale";
import { isWindows, platformTexts } from "../lib/platform";
import { asSentence } from "./settings/general";
import { plainKeyRefusal } from "./common/useKeyCapture";
import { comboFromKeyEvent } from "../lib/keyCombo";
import { virtualCameraReady } from "./wizard/wizard";

describe("key capture", () => {
  it.each([
    ["Tab", true],
    ["Enter", true],
    ["Space", true],
    ["Backspace", true],
    ["Ctrl+Tab", false],
    ["Shift+Enter", false],
    ["Alt+Space", false],
    ["Super+Backspace", false],
    ["F8", false],
    ["Q", false],
    ["Delete", false],
  ] as const)("%s refused: %s", (combo, refused) => {
    const hint = plainKeyRefusal(combo);
    expect(hint !== null).toBe(refused);
    if (hint) expect(hint).toContain(combo);
  });

  it("the hint names every modifier that frees a plain key", () => {
    // The combination rule writes every modifier it knows when all are held.
    const all = comboFromKeyEvent({ code: "Tab", ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }) ?? "";
    const modifiers = all.split("+").slice(0, -1);
    expect(modifiers).toHaveLength(4);
    for (const modifier of modifiers) {
      expect(plainKeyRefusal(`${modifier}+Tab`)).toBeNull();
      expect(plainKeyRefusal("Tab")).toContain(modifier);
    }
  });

  it.each([
    ["Backspace", true],
    ["Ctrl+Backspace", true],
    ["Delete", true],
    ["Ctrl+Shift+Delete", true],
    ["Ctrl+1", false],
    ["Tab", false],
  ] as const)("%s removes the pad: %s", (combo, removes) => {
    expect(removesPad(combo)).toBe(removes);
  });
});

describe("system texts", () => {
  it.each([
    ["Windows", { platform: "Win32", userAgent: "" }, true],
    ["WebKitGTK on Linux", { platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15" }, false],
    ["no platform, a Windows agent", { platform: "", userAgent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64)" }, true],
    ["no platform, a Linux agent", { platform: "", userAgent: "Mozilla/5.0 (linux) jsdom" }, false],
    ["no navigator", undefined, false],
  ] as const)("%s", (_name, nav, windows) => {
    expect(isWindows(nav)).toBe(windows);
  });

  it("keeps the Windows texts and names no Windows tool elsewhere", () => {
    expect(platformTexts(true)).toEqual({
      installingPython: "Устанавливаем Python 3.12 через winget…",
      installPythonHint: "Нужен 64-битный Python 3.11–3.13. Установите Python 3.12 через winget или скачайте его с",
      installingBlender: "Устанавливаем Blender через winget…",
    });
    const linux = platformTexts(false);
    expect(Object.values(linux).join(" ")).not.toContain("winget");
    expect(linux.installingPython).toBe("Устанавливаем Python 3.12 через uv…");
    expect(linux.installingBlender).toBe("Устанавливаем Blender…");
  });
});

describe("wizard's virtual camera installation", () => {
  it.each([
    ["ready", { virtual_camera: { status: "ready" } }, true],
    ["another status", { virtual_camera: { status: "missing_dll" } }, false],
    ["no status", { virtual_camera: {} }, false],
    ["no filter", {}, false],
    ["no answer", null, false],
  ] as const)("%s", (_name, answer, ready) => {
    expect(virtualCameraReady(answer)).toBe(ready);
  });
});

describe("small texts and values", () => {
  it.each([
    ["Доступно для подключённой камеры", "Доступно для подключённой камеры."],
    ["Активна · в Warudo выберите «Tessivork Camera»", "Активна · в Warudo выберите «Tessivork Camera»."],
    ["Не найден UnityCaptureFilter64.dll", "Не найден UnityCaptureFilter64.dll."],
    ["Уже с точкой.", "Уже с точкой."],
  ])("%s", (text, sentence) => {
    expect(asSentence(text)).toBe(sentence);
  });

  it.each([
    [1.05, 1.05, true],
    [1.0, 1.05, false],
    [0.2, 0.2000001, true],
  ])("the scanner's %s shows the sent %s: %s", (stored, sent, shown) => {
    expect(scaleShown(stored, sent)).toBe(shown);
  });
});
