// A stand-in for the native side, injected before the page's bundle (Playwright:
// `page.addInitScript({ path: "test-support/bridge-mock.js" })`). It answers the page's
// command calls by the real protocol, as the channel's own script does: it takes each
// cancelable "pelmox:invoke" event on `document` ({id, cmd, args: JSON text}) and answers with
// a "pelmox:answer" event {id, ok, value} (the JSON text, an ArrayBuffer, or the error text).
// Raw-byte calls (`POST /__pelmox/invoke/<name>`) it answers by taking over `fetch` for that
// path only, with the program's statuses and content types. Events are delivered through
// `window.__PELMOX_RECEIVE__({id, event, payload})` with the payload as JSON text, to each
// listener of the event, as the program does.
//
// Scripting it from a test (everything below lives on `window.__pelmoxMock`):
//   answer(cmd, value)       every call of cmd succeeds with value (JSON, or an ArrayBuffer)
//   fail(cmd, text)          every call of cmd fails with the plain text
//   raw(cmd, text)           once cmd's handler has settled (either way), its answer is this
//                            exact JSON text (for integers past 2^53)
//   on(cmd, fn)              fn(args, call) decides: return a value or a promise of one;
//                            throw / reject with a string for a failure
//   hold(cmd)                the next calls of cmd stay pending until release(cmd, value)
//                            or reject(cmd, text) settles the oldest one
//   emit(event, payload)     delivers payload to every listener of event; returns how many
//   listeners(event)         the number of live listeners of event
//   calls                    every call: {cmd, args, body, at}; args is the parsed JSON
//                            (null for bytes), body the JSON text as the page sent it
//   callsOf(cmd)             the calls of one command
//   reset()                  forgets answers, handlers and calls (listeners stay)
// Set answers before the page loads with a second init script, e.g.
//   await page.addInitScript(() => window.__pelmoxMock.answer("backend_status", {...}));
// or later with page.evaluate. Built-ins answer as the program does: "plugin:app|version"
// gives the version the fixture sets as window.__pelmoxMockVersion (package.json's),
// "plugin:event|listen" a fresh listener id, "plugin:event|unlisten" null.
// A command with no answer fails with "Command <name> not found", like the program.
(() => {
  const PREFIX = "/__pelmox/invoke/";
  const realFetch = window.fetch.bind(window);
  const answers = new Map();
  const held = new Map();
  const raws = new Map();
  const eventListeners = new Map(); // id -> event
  let nextListener = 1;

  const mock = {
    calls: [],
    answer(cmd, value) {
      answers.set(cmd, () => value);
    },
    fail(cmd, text) {
      answers.set(cmd, () => {
        throw text;
      });
    },
    on(cmd, fn) {
      answers.set(cmd, fn);
    },
    raw(cmd, text) {
      raws.set(cmd, text);
    },
    hold(cmd) {
      if (!held.has(cmd)) held.set(cmd, []);
    },
    release(cmd, value) {
      const queue = held.get(cmd) || [];
      const first = queue.shift();
      if (first) first.resolve(value);
      return Boolean(first);
    },
    reject(cmd, text) {
      const queue = held.get(cmd) || [];
      const first = queue.shift();
      if (first) first.reject(text);
      return Boolean(first);
    },
    pending(cmd) {
      return (held.get(cmd) || []).length;
    },
    unhold(cmd) {
      held.delete(cmd);
    },
    emit(event, payload) {
      let delivered = 0;
      for (const [id, name] of eventListeners) {
        if (name !== event) continue;
        window.__PELMOX_RECEIVE__?.({ id, event, payload: JSON.stringify(payload) });
        delivered++;
      }
      return delivered;
    },
    listeners(event) {
      let n = 0;
      for (const name of eventListeners.values()) if (name === event) n++;
      return n;
    },
    callsOf(cmd) {
      return mock.calls.filter((c) => c.cmd === cmd);
    },
    reset() {
      answers.clear();
      held.clear();
      mock.calls.length = 0;
    },
  };

  const builtins = {
    "plugin:app|version": () => window.__pelmoxMockVersion,
    "plugin:event|listen": (args) => {
      const id = nextListener++;
      eventListeners.set(id, args.event);
      return id;
    },
    "plugin:event|unlisten": (args) => {
      eventListeners.delete(args.eventId);
      return null;
    },
  };

  // The command's answer: {ok, value} with the value as the channel hands it to the page.
  async function run(cmd, args, body) {
    const answer = await settle(cmd, args, body);
    return raws.has(cmd) ? { ok: true, value: raws.get(cmd) } : answer;
  }

  async function settle(cmd, args, body) {
    const call = { cmd, args, body, at: Date.now() };
    mock.calls.push(call);
    try {
      let value;
      const queue = held.get(cmd);
      if (queue) {
        value = await new Promise((resolve, reject) => queue.push({ resolve, reject }));
      } else if (answers.has(cmd)) {
        value = await answers.get(cmd)(args, call);
      } else if (builtins[cmd]) {
        value = builtins[cmd](args || {});
      } else {
        throw `Command ${cmd} not found`;
      }
      if (value instanceof ArrayBuffer || ArrayBuffer.isView(value)) {
        const bytes = value instanceof ArrayBuffer ? value : value.buffer.slice(value.byteOffset, value.byteOffset + value.byteLength);
        return { ok: true, value: bytes };
      }
      return { ok: true, value: JSON.stringify(value === undefined ? null : value) };
    } catch (error) {
      return { ok: false, value: typeof error === "string" ? error : String((error && error.message) || error) };
    }
  }

  document.addEventListener("pelmox:invoke", (event) => {
    const detail = event.detail;
    if (!detail || typeof detail.args !== "string") return;
    event.preventDefault();
    run(detail.cmd, JSON.parse(detail.args), detail.args).then((answer) =>
      document.dispatchEvent(new CustomEvent("pelmox:answer", { detail: { id: detail.id, ...answer } })),
    );
  });

  async function handleBytes(cmd, init) {
    const headers = new Headers((init && init.headers) || {});
    if ((init && init.method) !== "POST" || headers.get("X-Pelmox-Invoke") !== "1") {
      return new Response("not found", { status: 404, headers: { "Content-Type": "text/plain" } });
    }
    const answer = await run(cmd, null, null);
    if (!answer.ok) {
      return new Response(answer.value, { status: 400, headers: { "Content-Type": "text/plain; charset=utf-8" } });
    }
    const type = answer.value instanceof ArrayBuffer ? "application/octet-stream" : "application/json";
    return new Response(answer.value, { status: 200, headers: { "Content-Type": type } });
  }

  window.fetch = function (input, init) {
    const url = new URL(typeof input === "string" ? input : input.url, location.href);
    if (url.origin === location.origin && url.pathname.startsWith(PREFIX)) {
      return handleBytes(decodeURIComponent(url.pathname.slice(PREFIX.length)), init);
    }
    return realFetch(input, init);
  };
  window.__pelmoxMock = mock;
})();
