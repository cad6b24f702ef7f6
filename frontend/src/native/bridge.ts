// The page side of the command channel and of native events. This is the only module that
// talks to the native side; everything else goes through the typed wrappers in src/lib.
//
// A JSON call goes to the channel's own script (an isolated world the native side injects into
// our own top frame) as a cancelable "pelmox:invoke" event on `document` with the detail
// {id, cmd, args: JSON text}; the channel cancels the event when it takes the call, and answers
// with a "pelmox:answer" event {id, ok, value}: the answer's JSON text, an ArrayBuffer for raw
// bytes, or the failure's plain text, which the promise rejects with. Raw-byte arguments go as
// `POST /__pelmox/invoke/<percent-encoded name>` with `X-Pelmox-Invoke: 1`. Events come in
// through `window.__PELMOX_RECEIVE__`.
import { parseJson, parseJsonExact, stringifyJson } from "./json";

export type InvokeArgs = Record<string, unknown> | ArrayBuffer | Uint8Array;

const INVOKE_PREFIX = "/__pelmox/invoke/";
export const INVOKE_EVENT = "pelmox:invoke";
export const ANSWER_EVENT = "pelmox:answer";
// A call that no channel took: the page is not ours, or not in one of our windows.
const REFUSED_TEXT = "Forbidden";

interface Answer {
  id: number;
  ok: boolean;
  value: unknown;
}

interface Waiting {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
  /** For `invokeSame`: the command whose last answer may be handed out again. */
  same?: string;
}

const waiting = new Map<number, Waiting>();
let nextCall = 1;

// The last answer of each command called through `invokeSame`: its text and what it parsed to.
const lastAnswers = new Map<string, { text: string; value: unknown }>();

function parseAnswer(call: Waiting, text: string): unknown {
  if (call.same === undefined) return parseJson(text);
  const last = lastAnswers.get(call.same);
  if (last && last.text === text) return last.value;
  const value = parseJson(text);
  lastAnswers.set(call.same, { text, value });
  return value;
}

function settle(event: Event): void {
  const answer = (event as CustomEvent<Answer>).detail;
  if (!answer || typeof answer.id !== "number") return;
  const call = waiting.get(answer.id);
  if (!call) return;
  waiting.delete(answer.id);
  if (!answer.ok) {
    call.reject(typeof answer.value === "string" ? answer.value : String(answer.value));
    return;
  }
  try {
    call.resolve(typeof answer.value === "string" ? parseAnswer(call, answer.value) : answer.value);
  } catch (error) {
    call.reject(error);
  }
}

if (typeof document !== "undefined") document.addEventListener(ANSWER_EVENT, settle);

function callChannel(cmd: string, argsText: string, same?: string): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const id = nextCall++;
    waiting.set(id, { resolve, reject, same });
    const detail = { id, cmd, args: argsText };
    const taken = !document.dispatchEvent(new CustomEvent(INVOKE_EVENT, { cancelable: true, detail }));
    if (!taken) {
      waiting.delete(id);
      reject(REFUSED_TEXT);
    }
  });
}

async function postBytes(cmd: string, bytes: ArrayBuffer | Uint8Array): Promise<unknown> {
  const response = await fetch(INVOKE_PREFIX + encodeURIComponent(cmd), {
    method: "POST",
    headers: { "X-Pelmox-Invoke": "1", "Content-Type": "application/octet-stream" },
    body: bytes as BodyInit,
  });
  const type = (response.headers.get("Content-Type") ?? "").split(";")[0]?.trim().toLowerCase();
  if (response.status === 200 && type === "application/json") return parseJson(await response.text());
  if (response.status === 200 && type === "application/octet-stream") return await response.arrayBuffer();
  throw await response.text();
}

export async function invoke<T>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  if (args instanceof ArrayBuffer || args instanceof Uint8Array) return (await postBytes(cmd, args)) as T;
  return (await callChannel(cmd, stringifyJson(args))) as T;
}

/**
 * `invoke` for a command without arguments that the page polls: an answer whose text is the
 * same as the last one's is not parsed again and resolves to the very same value, so callers
 * can tell "nothing changed" by identity. The value is shared between callers: never change it.
 */
export function invokeSame<T>(cmd: string): Promise<T> {
  return callChannel(cmd, "{}", cmd) as Promise<T>;
}

export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

/** What a listener receives: the event's name, its listener id and the parsed payload. */
export interface NativeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => void;

interface Message {
  id: number;
  event: string;
  payload: string;
}

type Handler = (event: NativeEvent<unknown>) => void;

const handlers = new Map<number, Handler>();
// A message can overtake the answer to its own subscription (they travel different roads):
// keep a few for ids not known yet and hand them over when the subscription resolves.
const early = new Map<number, Message[]>();
const EARLY_LIMIT = 64;
let earlyCount = 0;
const unlistened = new Set<number>();

function deliver(handler: Handler, message: Message): void {
  let payload: unknown;
  try {
    payload = parseJson(message.payload);
  } catch {
    payload = message.payload;
  }
  handler({ event: message.event, id: message.id, payload });
}

function receive(message: Message): void {
  if (!message || typeof message.id !== "number") return;
  const handler = handlers.get(message.id);
  if (handler) {
    deliver(handler, message);
    return;
  }
  if (unlistened.has(message.id) || earlyCount >= EARLY_LIMIT) return;
  const queue = early.get(message.id) ?? [];
  queue.push(message);
  early.set(message.id, queue);
  earlyCount++;
}

declare global {
  interface Window {
    __PELMOX_RECEIVE__?: (message: Message) => void;
    __PELMOX_INVOKE__?: (cmd: string, argsText: string) => Promise<unknown>;
  }
}

// The test driver's "invoke" op calls commands through this very `invoke`; its arguments
// arrive as JSON text and keep large integers exact. It grants nothing a page script lacks.
function invokeFromText(cmd: string, argsText: string): Promise<unknown> {
  return invoke(cmd, parseJsonExact(argsText) as InvokeArgs);
}

if (typeof window !== "undefined") {
  window.__PELMOX_RECEIVE__ = receive;
  window.__PELMOX_INVOKE__ = invokeFromText;
}

export async function listen<T>(event: string, callback: (event: NativeEvent<T>) => void): Promise<UnlistenFn> {
  const id = await invoke<number>("plugin:event|listen", { event });
  const handler = callback as Handler;
  handlers.set(id, handler);
  const queued = early.get(id);
  if (queued) {
    early.delete(id);
    earlyCount -= queued.length;
    for (const message of queued) if (handlers.get(id) === handler) deliver(handler, message);
  }
  let done = false;
  return () => {
    if (done) return;
    done = true;
    handlers.delete(id);
    unlistened.add(id);
    invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
  };
}
