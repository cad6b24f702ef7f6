import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getVersion, invoke, listen } from "./bridge";
import { at } from "../../test-support/at";

type Answer = { status: number; type: string; body: BodyInit };
let answers: Array<(url: string, init: RequestInit) => Answer>;
let requests: Array<{ url: string; init: RequestInit }>;

function answerWith(fn: (url: string, init: RequestInit) => Answer) {
  answers.push(fn);
}
const json = (value: unknown, status = 200): Answer => ({ status, type: "application/json", body: JSON.stringify(value) });

beforeEach(() => {
  answers = [];
  requests = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    requests.push({ url, init });
    const next = answers.shift();
    if (!next) throw new Error(`unexpected request ${url}`);
    const a = next(url, init);
    return new Response(a.body, { status: a.status, headers: { "Content-Type": a.type } });
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe("invoke", () => {
  it("posts the percent-encoded name with the invoke header and a JSON body", async () => {
    answerWith(() => json("0.3.1"));
    await expect(getVersion()).resolves.toBe("0.3.1");
    const { url, init } = at(requests, 0);
    expect(url).toBe("/__pelmox/invoke/plugin%3Aapp%7Cversion");
    expect(init.method).toBe("POST");
    const headers = new Headers(init.headers);
    expect(headers.get("X-Pelmox-Invoke")).toBe("1");
    expect(headers.get("Content-Type")).toBe("application/json");
    expect(init.body).toBe("{}");
  });

  it("sends bytes as application/octet-stream", async () => {
    answerWith(() => json(null));
    const bytes = new Uint8Array([0, 255, 7]);
    await invoke("x", bytes);
    expect(new Headers(at(requests, 0).init.headers).get("Content-Type")).toBe("application/octet-stream");
    expect(at(requests, 0).init.body).toBe(bytes);
  });

  it.each<[string, Answer, { value?: unknown; error?: unknown }]>([
    ["JSON answer", json({ a: 1 }), { value: { a: 1 } }],
    ["JSON with a charset", { status: 200, type: "application/json; charset=utf-8", body: "[1]" }, { value: [1] }],
    ["big id kept as text", { status: 200, type: "application/json", body: '{"id":123456789012345678}' }, { value: { id: "123456789012345678" } }],
    ["null answer", json(null), { value: null }],
    ["failure text", { status: 400, type: "text/plain; charset=utf-8", body: "Сканер не отвечает." }, { error: "Сканер не отвечает." }],
    ["refused built-in", { status: 400, type: "text/plain", body: "Command plugin:window|close not allowed by ACL" }, { error: "Command plugin:window|close not allowed by ACL" }],
    ["200 of an unknown type is a failure with its text", { status: 200, type: "text/html", body: "<p>x</p>" }, { error: "<p>x</p>" }],
    ["404 of the scheme", { status: 404, type: "text/plain", body: "not found" }, { error: "not found" }],
  ])("%s", async (_name, answer, expected) => {
    answerWith(() => answer);
    const result = invoke("cmd");
    if ("error" in expected) await expect(result).rejects.toBe(expected.error);
    else await expect(result).resolves.toEqual(expected.value);
  });

  it("gives raw bytes as an ArrayBuffer", async () => {
    answerWith(() => ({ status: 200, type: "application/octet-stream", body: new Uint8Array([103, 108, 84, 70]) }));
    const buffer = await invoke<ArrayBuffer>("api_get_item_model_glb", { itemId: "1" });
    expect(buffer).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(buffer)]).toEqual([103, 108, 84, 70]);
  });
});

describe("native events", () => {
  const receive = (id: number, event: string, payload: unknown) =>
    window.__PELMOX_RECEIVE__!({ id, event, payload: JSON.stringify(payload) });

  it("delivers parsed payloads to the listener of that id until it unlistens", async () => {
    answerWith(() => json(7));
    const seen: unknown[] = [];
    const unlisten = await listen<string>("studio-action-error", (e) => seen.push(e.payload));
    expect(JSON.parse(at(requests, 0).init.body as string)).toEqual({ event: "studio-action-error" });

    receive(7, "studio-action-error", "Сканер не отвечает.");
    receive(8, "studio-action-error", "someone else's");
    expect(seen).toEqual(["Сканер не отвечает."]);

    answerWith(() => json(null));
    unlisten();
    unlisten();
    receive(7, "studio-action-error", "after");
    expect(seen).toEqual(["Сканер не отвечает."]);
    await vi.waitFor(() => expect(requests).toHaveLength(2));
    expect(at(requests, 1).url).toBe("/__pelmox/invoke/plugin%3Aevent%7Cunlisten");
    expect(JSON.parse(at(requests, 1).init.body as string)).toEqual({ event: "studio-action-error", eventId: 7 });
  });

  it("keeps a message that overtakes the answer to its own subscription", async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    vi.stubGlobal("fetch", async () => {
      await gate;
      return new Response("21", { status: 200, headers: { "Content-Type": "application/json" } });
    });
    const seen: unknown[] = [];
    const pending = listen("update-download-progress", (e) => seen.push(e.payload));
    receive(21, "update-download-progress", { downloaded: 5, total: 10 });
    release();
    await pending;
    expect(seen).toEqual([{ downloaded: 5, total: 10 }]);
  });
});
