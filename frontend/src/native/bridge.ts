// The page side of the command channel and of native events. This is the only module that
// talks to the native side; everything else goes through the typed wrappers in src/lib.
//
// A command is `POST /__pelmox/invoke/<percent-encoded name>` with `X-Pelmox-Invoke: 1` and a
// JSON argument object (or raw bytes). 200 + application/json resolves with the value,
// 200 + application/octet-stream with an ArrayBuffer; anything else rejects with the
// response's text, a plain string. Events come in through `window.__PELMOX_RECEIVE__`.
import { parseJson, parseJsonExact, stringifyJson } from "./json";

export type InvokeArgs = Record<string, unknown> | ArrayBuffer | Uint8Array;

const INVOKE_PREFIX = "/__pelmox/invoke/";

export async function invoke<T>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  const binary = args instanceof ArrayBuffer || args instanceof Uint8Array;
  const response = await fetch(INVOKE_PREFIX + encodeURIComponent(cmd), {
    method: "POST",
    headers: {
      "X-Pelmox-Invoke": "1",
      "Content-Type": binary ? "application/octet-stream" : "application/json",
    },
    body: binary ? (args as BodyInit) : stringifyJson(args),
  });
  const type = (response.headers.get("Content-Type") ?? "").split(";")[0]?.trim().toLowerCase();
  if (response.status === 200 && type === "application/json") {
    return parseJson(await response.text()) as T;
  }
  if (response.status === 200 && type === "application/octet-stream") {
    return (await response.arrayBuffer()) as T;
  }
  throw await response.text();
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
