import { beforeEach, describe, expect, it, vi } from "vitest";

const sent = vi.hoisted(() => ({ calls: [] as Array<{ cmd: string; args: unknown }>, answer: null as unknown }));
vi.mock("../native", async (importOriginal) => {
  const real = await importOriginal<typeof import("../native")>();
  return {
    ...real,
    invoke: vi.fn(async (cmd: string, args: unknown = {}) => {
      sent.calls.push({ cmd, args });
      return sent.answer;
    }),
  };
});

import { stringifyJson } from "../native";
import * as commands from "./commands";
import { at } from "../../test-support/at";

beforeEach(() => {
  sent.calls.length = 0;
  sent.answer = null;
});

describe("command wrappers send the native side's names and keys", () => {
  it.each<[string, () => Promise<unknown>, string, string]>([
    ["backendCommand start", () => commands.backendCommand("start"), "start_backend", "{}"],
    ["backendCommand restart", () => commands.backendCommand("restart"), "restart_backend", "{}"],
    ["setup without Python install", () => commands.setupEnvironment(), "setup_environment", '{"installPython":false}'],
    ["setup with Python install", () => commands.setupEnvironment(true), "setup_environment", '{"installPython":true}'],
    ["camera source, nothing given for the virtual camera", () => commands.saveCameraSource(null, true), "save_camera_source",
      '{"source":null,"mirrored":true,"virtualCamera":null}'],
    ["postAction without a body leaves it out", () => commands.postAction("/preview/scan-now"), "api_post_action", '{"path":"/preview/scan-now"}'],
    ["postActionResult with a body", () => commands.postActionResult("/preview/da/test", { amount: 1 }), "api_post_action",
      '{"path":"/preview/da/test","body":{"amount":1}}'],
    ["postItemAction keeps a big id digit for digit", () => commands.postItemAction("123456789012345678", "show"), "api_post_action",
      '{"path":"/preview/items/123456789012345678/show"}'],
    ["delete by decimal text", () => commands.apiDeleteItem("123456789012345678"), "api_delete_item", '{"itemId":"123456789012345678"}'],
    ["model by decimal text", () => commands.apiGetItemModelGlb("5"), "api_get_item_model_glb", '{"itemId":"5"}'],
    ["image by path", () => commands.apiGetImageDataUrl("items/1/clean.png"), "api_get_image_data_url", '{"path":"items/1/clean.png"}'],
    ["overlay", () => commands.setHqOverlay(false), "set_hq_overlay", '{"visible":false}'],
    ["window theme", () => commands.setWindowTheme("dark"), "set_window_theme", '{"theme":"dark"}'],
    ["hotkeys", () => commands.saveHotkeys("F8", "Ctrl+F9"), "save_hotkeys", '{"scanKey":"F8","clearKey":"Ctrl+F9"}'],
    ["pause", () => commands.pauseHotkeys(true), "pause_hotkeys", '{"paused":true}'],
    ["update", () => commands.downloadAndInstallUpdate("v0.4.0"), "download_and_install_update", '{"tag":"v0.4.0"}'],
  ])("%s", async (_name, call, cmd, wire) => {
    await call();
    expect(sent.calls).toHaveLength(1);
    expect(at(sent.calls, 0).cmd).toBe(cmd);
    expect(stringifyJson(at(sent.calls, 0).args ?? {})).toBe(wire);
  });

  it("pads go out with bare integer ids, digit for digit", async () => {
    sent.answer = { scan: true, clear: true, scan_key: "F8", clear_key: "F9", pads: [] };
    await commands.savePadHotkeys([
      { item_id: "123456789012345678", key: "Ctrl+1" },
      { item_id: "7", key: "Ctrl+2" },
    ]);
    expect(stringifyJson(at(sent.calls, 0).args)).toBe(
      '{"pads":[{"item_id":123456789012345678,"key":"Ctrl+1"},{"item_id":7,"key":"Ctrl+2"}]}',
    );
  });

  it("a pad id that is not decimal text is refused before anything is sent", async () => {
    await expect(commands.savePadHotkeys([{ item_id: "1e3", key: "F1" }])).rejects.toBeInstanceOf(TypeError);
    expect(sent.calls).toHaveLength(0);
  });

  it("hotkey answers carry pad ids as decimal text", async () => {
    sent.answer = { scan: true, clear: false, scan_key: "F8", clear_key: "F9", pads: [{ item_id: 12, key: "Ctrl+1" }, { item_id: "123456789012345678", key: "Ctrl+2" }] };
    const status = await commands.hotkeyStatus();
    expect(status.pads).toEqual([
      { item_id: "12", key: "Ctrl+1" },
      { item_id: "123456789012345678", key: "Ctrl+2" },
    ]);
  });

  it("postAction gives nothing back, postActionResult the scanner's answer", async () => {
    sent.answer = { rules: [] };
    await expect(commands.postAction("/preview/clear")).resolves.toBeUndefined();
    await expect(commands.postActionResult("/preview/da/rules")).resolves.toEqual({ rules: [] });
  });
});
