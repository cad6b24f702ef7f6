// The browser tests' stand-in for the native side must speak exactly what the page's bridge
// speaks: run the real bridge against it.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { invoke, listen } from "./bridge";
import { at } from "../../test-support/at";
import { APP_VERSION } from "../../test-support/version";

interface Mock {
  answer(cmd: string, value: unknown): void;
  fail(cmd: string, text: string): void;
  hold(cmd: string): void;
  release(cmd: string, value: unknown): boolean;
  emit(event: string, payload: unknown): number;
  listeners(event: string): number;
  callsOf(cmd: string): Array<{ args: unknown; body: string | null }>;
}
let mock: Mock;

beforeAll(() => {
  const source = readFileSync(resolve(__dirname, "../../test-support/bridge-mock.js"), "utf8");
  (window as unknown as { __pelmoxMockVersion: string }).__pelmoxMockVersion = APP_VERSION;
  new Function(source)();
  mock = (window as unknown as { __pelmoxMock: Mock }).__pelmoxMock;
});

describe("bridge mock", () => {
  it("answers, fails and records calls the way the program does", async () => {
    mock.answer("backend_status", { state: "stopped", managed: false, issue: null, installed: true, needs_setup: false });
    mock.fail("start_backend", "Сканер не найден.");
    await expect(invoke("backend_status")).resolves.toMatchObject({ state: "stopped" });
    await expect(invoke("start_backend")).rejects.toBe("Сканер не найден.");
    await expect(invoke("no_such")).rejects.toBe("Command no_such not found");
    await expect(invoke("plugin:app|version")).resolves.toBe(APP_VERSION);
    mock.answer("api_delete_item", null);
    await invoke("api_delete_item", { itemId: "123456789012345678" });
    expect(at(mock.callsOf("api_delete_item"), 0).args).toEqual({ itemId: "123456789012345678" });
  });

  it("gives bytes as an ArrayBuffer", async () => {
    mock.answer("api_get_item_model_glb", new Uint8Array([1, 2, 3]).buffer);
    const buffer = await invoke<ArrayBuffer>("api_get_item_model_glb", { itemId: "1" });
    expect([...new Uint8Array(buffer)]).toEqual([1, 2, 3]);
  });

  it("holds a call until the test releases it", async () => {
    mock.hold("api_get_state");
    let settled = false;
    const pending = invoke("api_get_state").then((v) => {
      settled = true;
      return v;
    });
    await new Promise((r) => setTimeout(r, 10));
    expect(settled).toBe(false);
    expect(mock.release("api_get_state", { items: [] })).toBe(true);
    await expect(pending).resolves.toEqual({ items: [] });
  });

  it("delivers events to each listener until it unlistens", async () => {
    const seen: unknown[] = [];
    const unlisten = await listen<string>("studio-action-triggered", (e) => seen.push(e.payload));
    expect(mock.emit("studio-action-triggered", "/preview/scan-now")).toBe(1);
    expect(seen).toEqual(["/preview/scan-now"]);
    unlisten();
    await expect.poll(() => mock.listeners("studio-action-triggered")).toBe(0);
    expect(mock.emit("studio-action-triggered", "/preview/clear")).toBe(0);
    expect(seen).toEqual(["/preview/scan-now"]);
  });
});
