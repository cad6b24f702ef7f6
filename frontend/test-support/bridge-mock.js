// A stand-in for the native side, injected before the page's bundle (Playwright:
// `page.addInitScript({ path: "test-support/bridge-mock.js" })`). It answers the page's
// command calls by the real wire protocol: it takes over `fetch` for
// "/__pelmox/invoke/<name>" only, and answers with the same statuses and content types as
// the program (200 application/json or application/octet-stream; 400 text/plain with the
// error text). Events are delivered through `window.__PELMOX_RECEIVE__({id, event, payload})`
// with the payload as JSON text, to each listener of the event, as the program does.
//
// Scripting it from a test (everything below lives on `window.__pelmoxMock`):
//   answer(cmd, value)       every call of cmd succeeds with value (JSON, or an ArrayBuffer)
//   fail(cmd, text)          every call of cmd fails with the plain text
//   on(cmd, fn)              fn(args, call) decides: return a value or a promise of one;
//                            throw / reject with a string for a failure
//   hold(cmd)                the next calls of cmd stay pending until release(cmd, value)
//                            or reject(cmd, text) settles the oldest one
//   emit(event, payload)     delivers payload to every listener of event; returns how many
//   listeners(event)         the number of live listeners of event
//   calls                    every call: {cmd, args, body, at}; args is the parsed JSON
//                            (null for bytes), body the raw JSON text
//   callsOf(cmd)             the calls of one command
//   reset()                  forgets answers, handlers and calls (listeners stay)
// Set answers before the page loads with a second init script, e.g.
//   await page.addInitScript(() => window.__pelmoxMock.answer("backend_status", {...}));
// or later with page.evaluate. Built-ins answer as the program does: "plugin:app|version"
// gives "0.3.1", "plugin:event|listen" a fresh listener id, "plugin:event|unlisten" null.
// A command with no answer fails with "Command <name> not found", like the program.
(() => {
  const PREFIX = "/__pelmox/invoke/";
  const realFetch = window.fetch.bind(window);
  const answers = new Map();
  const held = new Map();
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
    "plugin:app|version": () => "0.3.1",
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

  function respond(value) {
    if (value instanceof ArrayBuffer || ArrayBuffer.isView(value)) {
      return new Response(value, { status: 200, headers: { "Content-Type": "application/octet-stream" } });
    }
    return new Response(JSON.stringify(value === undefined ? null : value), {
      status: 200,
      headers: { "Content-Type": "application/json" },
    });
  }

  function refuse(error) {
    const text = typeof error === "string" ? error : String((error && error.message) || error);
    return new Response(text, { status: 400, headers: { "Content-Type": "text/plain; charset=utf-8" } });
  }

  async function handle(cmd, init) {
    const headers = new Headers((init && init.headers) || {});
    if ((init && init.method) !== "POST" || headers.get("X-Pelmox-Invoke") !== "1") {
      return new Response("not found", { status: 404, headers: { "Content-Type": "text/plain" } });
    }
    const raw = init.body;
    const isJson = typeof raw === "string";
    const args = isJson ? JSON.parse(raw) : null;
    const call = { cmd, args, body: isJson ? raw : null, at: Date.now() };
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
      return respond(value);
    } catch (error) {
      return refuse(error);
    }
  }

  window.fetch = function (input, init) {
    const url = new URL(typeof input === "string" ? input : input.url, location.href);
    if (url.origin === location.origin && url.pathname.startsWith(PREFIX)) {
      return handle(decodeURIComponent(url.pathname.slice(PREFIX.length)), init);
    }
    return realFetch(input, init);
  };
  window.__pelmoxMock = mock;
})();
