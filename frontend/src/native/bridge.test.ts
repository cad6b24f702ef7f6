import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ANSWER_EVENT, INVOKE_EVENT, getVersion, invoke, invokeSame, listen } from "./bridge";
import { at } from "../../test-support/at";

// A stand-in for the channel's own script: it takes each call (cancels the event) and answers
// with what the test queued, as {ok, value} where value is JSON text, an ArrayBuffer or a text.
type Reply = { ok: boolean; value: unknown };
type Call = { id: number; cmd: string; args: string };
let replies: Array<(call: Call) => Reply | null>;
let calls: Call[];
let channelPresent: boolean;

const ok = (value: unknown): Reply => ({ ok: true, value: JSON.stringify(value) });
const answerLater = (call: Call, reply: Reply) =>
  queueMicrotask(() =>
    document.dispatchEvent(new CustomEvent(ANSWER_EVENT, { detail: { id: call.id, ...reply } })),
  );

function channel(event: Event) {
  if (!channelPresent) return;
  const call = (event as CustomEvent<Call>).detail;
  event.preventDefault();
  calls.push(call);
  const next = replies.shift();
  if (!next) throw new Error(`unexpected call ${call.cmd}`);
  const reply = next(call);
  if (reply) answerLater(call, reply);
}

beforeEach(() => {
  replies = [];
  calls = [];
  channelPresent = true;
  document.addEventListener(INVOKE_EVENT, channel);
});
afterEach(() => {
  document.removeEventListener(INVOKE_EVENT, channel);
  vi.unstubAllGlobals();
});

describe("invoke", () => {
  it("invokeSame hands out the last value again for the same text, and parses a changed one", async () => {
    const text = (value: unknown): Reply => ({ ok: true, value });
    replies.push(() => text('{"status":"idle","items":[1]}'));
    const first = await invokeSame("api_get_state");
    replies.push(() => text('{"status":"idle","items":[1]}'));
    const again = await invokeSame("api_get_state");
    expect(again).toBe(first);
    // Another command keeps its own last answer; plain invoke always parses anew.
    replies.push(() => text('{"status":"idle","items":[1]}'));
    expect(await invokeSame("api_get_logs")).not.toBe(first);
    replies.push(() => text('{"status":"idle","items":[1]}'));
    expect(await invoke("api_get_state")).not.toBe(first);
    replies.push(() => text('{"status":"judging","items":[1]}'));
    const changed = await invokeSame("api_get_state");
    expect(changed).toEqual({ status: "judging", items: [1] });
    // A failure in between does not forget the last answer.
    replies.push(() => ({ ok: false, value: "Сканер не отвечает." }));
    await expect(invokeSame("api_get_state")).rejects.toBe("Сканер не отвечает.");
    replies.push(() => text('{"status":"judging","items":[1]}'));
    expect(await invokeSame("api_get_state")).toBe(changed);
    expect(calls.map((call) => call.args)).toEqual(Array(7).fill("{}"));
  });

  it("hands the channel the name and the arguments as JSON text", async () => {
    replies.push(() => ok("0.3.1"));
    await expect(getVersion()).resolves.toBe("0.3.1");
    replies.push(() => ok(null));
    await invoke("api_post_action", { path: "/preview/x", body: { b: 1, a: [2] } });
    expect(calls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ["plugin:app|version", "{}"],
      ["api_post_action", '{"path":"/preview/x","body":{"b":1,"a":[2]}}'],
    ]);
  });

  it.each<[string, Reply, { value?: unknown; error?: unknown }]>([
    ["JSON answer", ok({ a: 1 }), { value: { a: 1 } }],
    ["big id kept as text", { ok: true, value: '{"id":123456789012345678}' }, { value: { id: "123456789012345678" } }],
    ["null answer", ok(null), { value: null }],
    ["failure text", { ok: false, value: "Сканер не отвечает." }, { error: "Сканер не отвечает." }],
    ["refused built-in", { ok: false, value: "Command plugin:window|close not allowed by ACL" }, { error: "Command plugin:window|close not allowed by ACL" }],
    ["no answer", { ok: false, value: "the command ended without an answer" }, { error: "the command ended without an answer" }],
  ])("%s", async (_name, reply, expected) => {
    replies.push(() => reply);
    const result = invoke("cmd");
    if ("error" in expected) await expect(result).rejects.toBe(expected.error);
    else await expect(result).resolves.toEqual(expected.value);
  });

  it("gives raw bytes as an ArrayBuffer", async () => {
    replies.push(() => ({ ok: true, value: new Uint8Array([103, 108, 84, 70]).buffer }));
    const buffer = await invoke<ArrayBuffer>("api_get_item_model_glb", { itemId: "1" });
    expect(buffer).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(buffer)]).toEqual([103, 108, 84, 70]);
  });

  it("answers each call with its own answer, in whatever order they come", async () => {
    const held: Call[] = [];
    for (let i = 0; i < 3; i++) replies.push((call) => (held.push(call), null));
    const results = [invoke("a"), invoke("b"), invoke("c")];
    for (const call of [...held].reverse()) answerLater(call, ok(call.cmd));
    await expect(Promise.all(results)).resolves.toEqual(["a", "b", "c"]);
  });

  it("is refused at once when no channel takes the call", async () => {
    channelPresent = false;
    await expect(invoke("backend_status")).rejects.toBe("Forbidden");
  });

  it("posts raw bytes on the scheme with the invoke header", async () => {
    const requests: Array<{ url: string; init: RequestInit }> = [];
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      requests.push({ url, init });
      return new Response("3", { status: 200, headers: { "Content-Type": "application/json" } });
    });
    const bytes = new Uint8Array([0, 255, 7]);
    await expect(invoke("length", bytes)).resolves.toBe(3);
    expect(at(requests, 0).url).toBe("/__pelmox/invoke/length");
    const headers = new Headers(at(requests, 0).init.headers);
    expect(headers.get("X-Pelmox-Invoke")).toBe("1");
    expect(headers.get("Content-Type")).toBe("application/octet-stream");
    expect(at(requests, 0).init.body).toBe(bytes);
    expect(calls).toEqual([]);
  });

  it.each<[string, { status: number; type: string; body: BodyInit }, { value?: unknown; error?: unknown }]>([
    ["bytes back", { status: 200, type: "application/octet-stream", body: new Uint8Array([1, 2]) }, { value: [1, 2] }],
    ["failure text", { status: 400, type: "text/plain; charset=utf-8", body: "nope" }, { error: "nope" }],
    ["200 of an unknown type is a failure with its text", { status: 200, type: "text/html", body: "<p>x</p>" }, { error: "<p>x</p>" }],
    ["403 of the scheme", { status: 403, type: "text/plain", body: "Forbidden" }, { error: "Forbidden" }],
  ])("a raw-byte call: %s", async (_name, answer, expected) => {
    vi.stubGlobal("fetch", async () => new Response(answer.body, { status: answer.status, headers: { "Content-Type": answer.type } }));
    const result = invoke<ArrayBuffer>("echo", new Uint8Array([1, 2]));
    if ("error" in expected) await expect(result).rejects.toBe(expected.error);
    else expect([...new Uint8Array(await result)]).toEqual(expected.value);
  });
});

describe("native events", () => {
  const receive = (id: number, event: string, payload: unknown) =>
    window.__PELMOX_RECEIVE__!({ id, event, payload: JSON.stringify(payload) });

  it("delivers parsed payloads to the listener of that id until it unlistens", async () => {
    replies.push(() => ok(7));
    const seen: unknown[] = [];
    const unlisten = await listen<string>("studio-action-error", (e) => seen.push(e.payload));
    expect(JSON.parse(at(calls, 0).args)).toEqual({ event: "studio-action-error" });

    receive(7, "studio-action-error", "Сканер не отвечает.");
    receive(8, "studio-action-error", "someone else's");
    expect(seen).toEqual(["Сканер не отвечает."]);

    replies.push(() => ok(null));
    unlisten();
    unlisten();
    receive(7, "studio-action-error", "after");
    expect(seen).toEqual(["Сканер не отвечает."]);
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    expect(at(calls, 1).cmd).toBe("plugin:event|unlisten");
    expect(JSON.parse(at(calls, 1).args)).toEqual({ event: "studio-action-error", eventId: 7 });
  });

  it("keeps a message that overtakes the answer to its own subscription", async () => {
    let held!: Call;
    replies.push((call) => ((held = call), null));
    const seen: unknown[] = [];
    const pending = listen("update-download-progress", (e) => seen.push(e.payload));
    receive(21, "update-download-progress", { downloaded: 5, total: 10 });
    answerLater(held, ok(21));
    await pending;
    expect(seen).toEqual([{ downloaded: 5, total: 10 }]);
  });
});
