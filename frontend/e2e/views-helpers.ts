// Shared set-up of the view tests: scanner situations for the mocked native side, a fake
// clock, and small waits that let the page's promise chains settle between clock steps.
import { expect, type Page } from "@playwright/test";

export const runningStatus = { state: "running", managed: true, issue: null, installed: true, needs_setup: false };
export const stoppedStatus = { state: "stopped", managed: false, issue: null, installed: true, needs_setup: false };
export const needsSetupStatus = { state: "stopped", managed: false, issue: null, installed: true, needs_setup: true };

/** The global keys as the native side reports them: F8 and F9, with the given pads. */
export const hotkeys = (pads: Array<{ item_id: number; key: string }> = []) => ({ scan: true, clear: true, scan_key: "F8", clear_key: "F9", pads });

/** The Studio's own settings with the given camera source. */
export const localSettings = (camera_source = "obs") => ({ camera_source, mirrored: false, virtual_camera: false, source_overridden: false });

/**
 * What the shell asks the native side before any view does: the scanner's status (running
 * unless given), an empty log, the keys, and the window calls that answer nothing.
 */
export const shellAnswers = (backend_status: object = runningStatus) => ({
  backend_status,
  api_get_logs: { lines: [] },
  hotkey_status: hotkeys(),
  set_window_theme: null,
  set_hq_overlay: null,
});

/** A state document with one item in hand. */
export const stateWithHand = {
  status: "idle",
  visible: 7,
  items: [
    { id: 7, name: "Кружка <b>с котом</b>", clean: "/preview/items/7/clean.png" },
    { id: 8, name: "Мяч", clean: "/preview/items/8/clean.png" },
  ],
  hq_jobs: [],
};

type Answers = Record<string, unknown>;

/**
 * Loads the page with the given command answers in place before the bundle runs. The wizard
 * is marked done unless `onboarding` is true; `storage` adds more local-storage entries.
 */
export async function openPage(
  page: Page,
  answers: Answers,
  { hash = "", onboarding = false, storage = {}, clock = true }: { hash?: string; onboarding?: boolean; storage?: Record<string, string>; clock?: boolean } = {},
): Promise<void> {
  if (clock) {
    // Time stands still unless a test moves it. The fake clock runs from its install until the
    // pause, and a pause in its past fails: on a busy machine the two calls lie more than a
    // second apart, so the clock starts an hour before (longer than any test may take).
    await page.clock.install({ time: new Date("2026-12-13T11:00:01Z") });
    await page.clock.pauseAt(new Date("2026-12-13T12:00:01Z"));
  }
  const entries = { ...(onboarding ? {} : { "pelmox.onboarding_done": "1" }), ...storage };
  await page.addInitScript(
    ({ answers, entries }) => {
      const mock = (window as unknown as { __pelmoxMock: Mock }).__pelmoxMock;
      for (const [cmd, value] of Object.entries(answers)) mock.answer(cmd, value);
      // Each new page of the test gets the entries again, but never overwrites what a page
      // of this test has written since (the theme must survive a reload).
      for (const [key, value] of Object.entries(entries)) {
        if (sessionStorage.getItem("pelmox.test.seeded") === null) localStorage.setItem(key, value);
      }
      sessionStorage.setItem("pelmox.test.seeded", "1");
    },
    { answers, entries },
  );
  await page.goto(`/index.html${hash}`);
}

export interface Mock {
  answer(cmd: string, value: unknown): void;
  fail(cmd: string, text: string): void;
  hold(cmd: string): void;
  unhold(cmd: string): void;
  release(cmd: string, value?: unknown): boolean;
  reject(cmd: string, text: string): boolean;
  pending(cmd: string): number;
  emit(event: string, payload: unknown): number;
  listeners(event: string): number;
  calls: Array<{ cmd: string; args: Record<string, unknown> | null; body: string | null; at: number }>;
}

type Call = { cmd: string; args: Record<string, unknown> | null; body: string | null; at: number };

export const callsOf = (page: Page, cmd: string) =>
  page.evaluate((c) => (window as unknown as { __pelmoxMock: Mock }).__pelmoxMock.calls.filter((x: Call) => x.cmd === c), cmd);
export const callCount = async (page: Page, cmd: string) => (await callsOf(page, cmd)).length;
export const answer = (page: Page, cmd: string, value: unknown) =>
  page.evaluate(({ cmd, value }) => (window as unknown as { __pelmoxMock: Mock }).__pelmoxMock.answer(cmd, value), { cmd, value });
export const fail = (page: Page, cmd: string, text: string) =>
  page.evaluate(({ cmd, text }) => (window as unknown as { __pelmoxMock: Mock }).__pelmoxMock.fail(cmd, text), { cmd, text });
export const hold = (page: Page, cmd: string) =>
  page.evaluate((cmd) => (window as unknown as { __pelmoxMock: Mock }).__pelmoxMock.hold(cmd), cmd);
export const unhold = (page: Page, cmd: string) =>
  page.evaluate((cmd) => (window as unknown as { __pelmoxMock: Mock }).__pelmoxMock.unhold(cmd), cmd);
export const release = (page: Page, cmd: string, value?: unknown) =>
  page.evaluate(({ cmd, value }) => (window as unknown as { __pelmoxMock: Mock }).__pelmoxMock.release(cmd, value), { cmd, value });
export const rejectHeld = (page: Page, cmd: string, text: string) =>
  page.evaluate(({ cmd, text }) => (window as unknown as { __pelmoxMock: Mock }).__pelmoxMock.reject(cmd, text), { cmd, text });
export const pending = (page: Page, cmd: string) =>
  page.evaluate((cmd) => (window as unknown as { __pelmoxMock: Mock }).__pelmoxMock.pending(cmd), cmd);
export const emit = (page: Page, event: string, payload: unknown) =>
  page.evaluate(({ event, payload }) => (window as unknown as { __pelmoxMock: Mock }).__pelmoxMock.emit(event, payload), { event, payload });
export const listeners = (page: Page, event: string) =>
  page.evaluate((event) => (window as unknown as { __pelmoxMock: Mock }).__pelmoxMock.listeners(event), event);

/** Opens a tab of the main window by its name. */
export const openTab = (page: Page, name: string) => page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name }).click();

/** The log drawer, and its opening by the footer's strip. */
export const logDrawer = (page: Page) => page.getByRole("dialog", { name: "Журнал" });
export async function openLogDrawer(page: Page): Promise<void> {
  await page.getByTitle("Открыть журнал").click();
  await expect(logDrawer(page)).toBeVisible();
}

/** Opens a page of the settings tab by its name. */
export async function openSettingsPage(page: Page, section: string): Promise<void> {
  await openTab(page, "настройки");
  await page.getByRole("navigation", { name: "Разделы настроек" }).getByRole("button", { name: section }).click();
}

/** Lets answers and the renderer catch up without moving the fake clock. */
export async function settle(page: Page): Promise<void> {
  for (let i = 0; i < 5; i++) await page.evaluate(() => 0);
}

/**
 * Advances the fake clock in small steps so that answers can arrive in between. The page
 * steps its own clock in one call: each `page.clock.runFor` costs the page two round trips
 * (the call and the note that replays it on a reload), so a few seconds in 50-ms steps took
 * longer than a test may on a loaded machine. Between steps the page runs what is queued
 * (answers, React's renders and effects) through a message channel, which the fake clock
 * leaves alone. A reload after this starts from the time of the last `page.clock` call.
 */
export async function advance(page: Page, ms: number, step = 50): Promise<void> {
  const stepped = await page.evaluate(
    async ({ ms, step }) => {
      type Controller = { runFor(ticks: number): Promise<void> };
      const clock = (globalThis as unknown as { __pwClock?: { controller?: Controller } }).__pwClock?.controller;
      if (!clock || typeof clock.runFor !== "function") return false;
      const hop = () =>
        new Promise<void>((resolve) => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => {
            channel.port1.close();
            resolve();
          };
          channel.port2.postMessage(null);
        });
      for (let left = ms; left > 0; left -= step) {
        await clock.runFor(Math.min(step, left));
        // A render the step started, then the effects it scheduled.
        for (let i = 0; i < 3; i++) await hop();
      }
      return true;
    },
    { ms, step },
  );
  if (stepped) return;
  // A Playwright without the in-page clock: the same steps from here.
  for (let left = ms; left > 0; left -= step) await page.clock.runFor(Math.min(step, left));
}

/**
 * Answers `cmd` with the given JSON text exactly, for documents a JavaScript value cannot
 * express (integers past 2^53). Must be called before the page loads.
 */
export async function rawAnswers(page: Page, texts: Record<string, string>): Promise<void> {
  await page.addInitScript((texts) => {
    const mock = (window as unknown as { __pelmoxMock: { raw(cmd: string, text: string): void } }).__pelmoxMock;
    for (const [cmd, text] of Object.entries(texts)) mock.raw(cmd, text);
  }, texts);
}

export const setRaw = (page: Page, cmd: string, text: string) =>
  page.evaluate(({ cmd, text }) => {
    (window as unknown as { __pelmoxMock: { raw(cmd: string, text: string): void } }).__pelmoxMock.raw(cmd, text);
  }, { cmd, text });
