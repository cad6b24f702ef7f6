// The main window's shell against the mocked native side: polls under a fake clock, the
// task runner, toasts, events, the log drawer and its badge, pads, the overlay rule, theme.
import { test, expect } from "../test-support/fixtures";
import type { Page } from "@playwright/test";
import {
  advance,
  answer,
  callCount,
  callsOf,
  emit,
  fail,
  hold,
  listeners,
  localSettings,
  openPage,
  openSettingsPage,
  pending,
  rawAnswers,
  release,
  runningStatus,
  setRaw,
  settle,
  shellAnswers,
  stateWithHand,
  stoppedStatus,
  unhold,
} from "./views-helpers";
import { at } from "../test-support/at";

const base = { ...shellAnswers(), api_get_state: stateWithHand, get_local_settings: localSettings() };

const toast = (page: Page) => page.locator(".toast");
const fakeNow = (page: Page) => page.evaluate(() => Date.now());

test("shows status, state and the item in hand; names stay text", async ({ page, problems }) => {
  await openPage(page, base);
  await expect(page.locator(".handslot.live")).toContainText("Кружка <b>с котом</b>");
  await expect(page.locator(".handslot.live b")).toHaveCount(1);
  await expect(page.getByRole("navigation", { name: "Разделы" }).getByRole("button")).toHaveText(["библиотека", "зона скана", "настройки"]);
  await expect(page.locator(".handslot")).toHaveAttribute("title", "Клик — убрать из руки");
  await page.locator(".handslot").click();
  await expect.poll(() => callsOf(page, "api_post_action")).toEqual([expect.objectContaining({ args: { path: "/preview/clear" } })]);
  expect(problems).toEqual([]);
});

test("the status poll waits 1150 ms after the previous one settled and reads the state only while running", async ({ page, problems }) => {
  await openPage(page, { ...base, backend_status: stoppedStatus });
  await expect.poll(() => callCount(page, "backend_status")).toBe(1);
  await expect(page.locator(".handslot.empty")).toContainText("сканер остановлен");
  await expect(page.locator(".console .key.primary")).toHaveText(/Запустить/);

  await hold(page, "backend_status");
  await advance(page, 1150);
  await expect.poll(() => pending(page, "backend_status")).toBe(1);
  await advance(page, 5000); // the held call keeps the next one back: calls never overlap
  expect(await callCount(page, "backend_status")).toBe(2);

  await answer(page, "backend_status", runningStatus);
  const releasedAt = await fakeNow(page);
  await release(page, "backend_status", stoppedStatus);
  await unhold(page, "backend_status");
  await settle(page);
  await advance(page, 1100);
  expect(await callCount(page, "backend_status")).toBe(2);
  await advance(page, 100);
  const calls = await callsOf(page, "backend_status");
  expect(calls).toHaveLength(3);
  expect(at(calls, 2).at - releasedAt).toBeGreaterThanOrEqual(1150);
  expect(at(calls, 2).at - releasedAt).toBeLessThanOrEqual(1200);

  // No state read while stopped; the first running answer reads it.
  await expect.poll(() => callCount(page, "api_get_state")).toBe(1);
  await expect(page.locator(".handslot.live")).toBeVisible();
  await expect(page.locator(".console .key.primary")).toHaveCount(0);
  expect(problems).toEqual([]);
});

test("studio-action-triggered makes both polls call at once; studio-action-error is an error toast", async ({ page, problems }) => {
  await openPage(page, base);
  await expect.poll(() => listeners(page, "studio-action-triggered")).toBe(1);
  await expect.poll(() => listeners(page, "studio-action-error")).toBe(1);
  const status = await callCount(page, "backend_status");
  const logs = await callCount(page, "api_get_logs");
  await emit(page, "studio-action-triggered", "/preview/scan-now");
  await expect.poll(() => callCount(page, "backend_status")).toBe(status + 1);
  await expect.poll(() => callCount(page, "api_get_logs")).toBe(logs + 1);

  await emit(page, "studio-action-error", "Сканер недоступен.");
  await expect(page.getByRole("alert")).toHaveText("Сканер недоступен.");
  await advance(page, 10_000);
  await expect(page.getByRole("alert")).toHaveText("Сканер недоступен.");
  await page.getByRole("button", { name: "Закрыть сообщение" }).click();
  await expect(toast(page)).toHaveCount(0);
  expect(problems).toEqual([]);
});

test("one blocking task at a time; success toasts vanish after 3200 ms, errors stay, a new task clears either", async ({ page, problems }) => {
  await openPage(page, base);
  await openSettingsPage(page, "диагностика");
  const restart = page.getByRole("button", { name: "Перезапустить" });
  await expect(restart).toBeEnabled();

  await hold(page, "restart_backend");
  // Two presses in the same moment: only one restart starts.
  await restart.evaluate((b: HTMLButtonElement) => {
    b.click();
    b.click();
  });
  await expect.poll(() => pending(page, "restart_backend")).toBe(1);
  await expect(restart).toBeDisabled();
  await expect(page.getByRole("button", { name: "Открыть .env" })).toBeDisabled();
  expect(await callCount(page, "restart_backend")).toBe(1);

  // A non-blocking task still runs meanwhile (copying the log).
  await answer(page, "api_get_logs", { lines: ["12:00:00 INFO старт"] });
  await page.getByTitle("Открыть журнал").click();
  await expect(page.locator(".log-line")).toHaveCount(1);
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
  await page.getByRole("button", { name: "копировать" }).click();
  await expect(page.getByRole("status").filter({ hasText: "Журнал скопирован." })).toBeVisible();
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("12:00:00 INFO старт");
  await page.keyboard.press("Escape");
  await expect(page.getByRole("dialog", { name: "Журнал" })).toHaveCount(0);

  const statusCalls = await callCount(page, "backend_status");
  await release(page, "restart_backend", null);
  await unhold(page, "restart_backend");
  await expect(toast(page)).toHaveText("Сканер перезапущен.");
  await expect.poll(() => callCount(page, "backend_status")).toBe(statusCalls + 1); // refreshed after the task
  await advance(page, 3100);
  await expect(toast(page)).toHaveText("Сканер перезапущен.");
  await advance(page, 150);
  await expect(toast(page)).toHaveCount(0);

  await fail(page, "restart_backend", "Сканер не отвечает.");
  await restart.click();
  await expect(toast(page)).toHaveText("Сканер не отвечает.");
  await expect(toast(page)).toHaveAttribute("role", "alert");
  await advance(page, 8000);
  await expect(toast(page)).toHaveText("Сканер не отвечает.");

  await hold(page, "restart_backend");
  await restart.click();
  await expect(toast(page)).toHaveCount(0); // cleared when the next task starts
  await answer(page, "restart_backend", null);
  await release(page, "restart_backend", null);
  await expect(toast(page)).toHaveText("Сканер перезапущен.");
  expect(problems).toEqual([]);
});

test("a closed issue stays hidden until it goes away, and shows again when it returns", async ({ page, problems }) => {
  const issue = "Сканер завершил работу. Подробности на вкладке «Логи».";
  await openPage(page, { ...base, backend_status: { ...stoppedStatus, issue } });
  await expect(page.getByRole("alert")).toHaveText(issue);
  await page.getByRole("button", { name: "Закрыть сообщение" }).click();
  await expect(toast(page)).toHaveCount(0);
  await advance(page, 3000);
  await expect(toast(page)).toHaveCount(0);

  await answer(page, "backend_status", stoppedStatus);
  await advance(page, 1200);
  await answer(page, "backend_status", { ...stoppedStatus, issue });
  await advance(page, 1200);
  await expect(page.getByRole("alert")).toHaveText(issue);
  expect(problems).toEqual([]);
});

test("a failed state read while running keeps the last state and shows its text; a failing status shows its own", async ({ page, problems }) => {
  await openPage(page, base);
  await expect(page.locator(".handslot.live")).toBeVisible();
  await fail(page, "api_get_state", "Сканер недоступен.");
  await advance(page, 1200);
  await expect(page.getByRole("alert")).toHaveText("Сканер недоступен.");
  await expect(page.locator(".handslot.live")).toContainText("Кружка");
  await answer(page, "api_get_state", { ...stateWithHand, visible: null });
  await advance(page, 1200);
  await expect(toast(page)).toHaveCount(0);
  await expect(page.locator(".handslot.empty")).toBeVisible();
  expect(problems).toEqual([]);
});

test("commands that are not there yet show their text and nothing breaks", async ({ page, problems }) => {
  await openPage(page, {});
  // backend_status answers "Command backend_status not found" like a program without it.
  await expect(page.getByRole("alert")).toHaveText("Command backend_status not found");
  await fail(page, "backend_status", "Команда пока недоступна.");
  await advance(page, 1200);
  await expect(page.getByRole("alert")).toHaveText("Команда пока недоступна.");
  await expect(page.locator(".app-shell")).toBeVisible();
  expect(problems).toEqual([]);
});

test("the log drawer: time apart, error and warning colours, filter, follow, Escape; the badge counts new errors", async ({ page, problems }) => {
  const first = ["12:00:01 INFO старт", "12:00:02 WARNING мало света", "12:00:03 ERROR камера потеряна", "<img src=x> Traceback (most recent call last):"];
  await openPage(page, { ...base, api_get_logs: { lines: first } });
  await expect(page.locator(".badge-err")).toHaveText("2");

  await page.getByTitle("Открыть журнал").click();
  const drawer = page.getByRole("dialog", { name: "Журнал" });
  await expect(drawer.locator(".log-line")).toHaveCount(4);
  await expect(page.locator(".badge-err")).toHaveCount(0);
  await expect(page.locator(".strip .r")).toHaveText("журнал ▾");
  await expect(drawer.locator(".log-ts")).toHaveText(["12:00:01", "12:00:02", "12:00:03"]);
  await expect(drawer.locator(".log-line").nth(1)).toHaveClass(/log-warn/);
  await expect(drawer.locator(".log-line").nth(2)).toHaveClass(/log-error/);
  await expect(drawer.locator(".log-line").nth(3)).toHaveText("<img src=x> Traceback (most recent call last):");
  await expect(drawer.locator("img")).toHaveCount(0);

  await drawer.getByRole("button", { name: "ошибки" }).click();
  await expect(drawer.locator(".log-line")).toHaveCount(3);
  await answer(page, "api_get_logs", { lines: ["12:00:01 INFO старт"] });
  await drawer.getByTitle("Обновить").click();
  await expect(drawer).toContainText("Ошибок и предупреждений нет.");
  await expect(drawer.getByRole("button", { name: "копировать" })).toBeDisabled();
  await drawer.getByRole("button", { name: "все" }).click();
  await expect(drawer.locator(".log-line")).toHaveCount(1);
  await page.keyboard.press("Escape");
  await expect(drawer).toHaveCount(0);

  // A tail of four lines moves on: one old error scrolls out, one new error comes in. What
  // the tail holds stays at one error, but one error is new.
  await answer(page, "api_get_logs", { lines: ["a", "b", "c", "ERROR новая"] });
  await advance(page, 4600);
  await expect(page.locator(".badge-err")).toHaveText("1");
  await answer(page, "api_get_logs", { lines: ["b", "c", "ERROR новая", "d"] });
  await advance(page, 4600);
  await expect(page.locator(".badge-err")).toHaveText("1");
  await page.getByTitle("Открыть журнал").click();
  await expect(page.locator(".badge-err")).toHaveCount(0);
  await page.getByRole("button", { name: "Закрыть журнал" }).click();
  await expect(page.getByText("Журнал пока пуст.")).toHaveCount(0);

  // The poll slows down while the drawer is closed, and quickens while it is open.
  const closed = await callCount(page, "api_get_logs");
  await advance(page, 4400);
  expect(await callCount(page, "api_get_logs")).toBe(closed);
  await page.getByTitle("Открыть журнал").click();
  await expect.poll(() => callCount(page, "api_get_logs")).toBe(closed + 1);
  await advance(page, 1850);
  expect(await callCount(page, "api_get_logs")).toBe(closed + 2);
  expect(problems).toEqual([]);
});

test("the log list follows the end until the user scrolls up", async ({ page, problems }) => {
  const many = (n: number, from = 0) => Array.from({ length: n }, (_, i) => `12:00:00 строка ${from + i}`);
  await openPage(page, { ...base, api_get_logs: { lines: many(60) } });
  await page.getByTitle("Открыть журнал").click();
  const list = page.locator(".logs-list");
  await expect(page.locator(".log-line")).toHaveCount(60);
  const atBottom = () => list.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight < 2);
  expect(await atBottom()).toBe(true);
  await answer(page, "api_get_logs", { lines: many(60, 1) });
  await advance(page, 1850);
  await expect(page.locator(".log-line").last()).toHaveText(/строка 60/);
  expect(await atBottom()).toBe(true);
  await list.evaluate((el) => {
    el.scrollTop = 0;
    el.dispatchEvent(new Event("scroll"));
  });
  await answer(page, "api_get_logs", { lines: many(60, 2) });
  await advance(page, 1850);
  await expect(page.locator(".log-line").last()).toHaveText(/строка 61/);
  expect(await list.evaluate((el) => el.scrollTop)).toBe(0);
  expect(problems).toEqual([]);
});

test("pad clean-up drops the pads of items the state does not hold; ids past 2^53 stay exact", async ({ page, problems }) => {
  const big = "123456789012345678";
  const pads = `{"scan":true,"clear":true,"scan_key":"F8","clear_key":"F9","pads":[{"item_id":7,"key":"Ctrl+1"},{"item_id":${big},"key":"Ctrl+2"},{"item_id":99,"key":"Ctrl+3"}]}`;
  await rawAnswers(page, {
    hotkey_status: pads,
    save_pad_hotkeys: pads,
    api_get_state: `{"visible":${big},"items":[{"id":7,"name":"Кружка"},{"id":${big},"name":"Дальний"}]}`,
  });
  await openPage(page, base);
  await expect(page.locator(".handslot.live")).toContainText("Дальний");

  // Item 99 went without a delete from this window (before it ever showed it): its pad goes at
  // the first state answer. The answer still naming it does not set off the same save again.
  await expect.poll(() => callCount(page, "save_pad_hotkeys")).toBe(1);
  expect(at(await callsOf(page, "save_pad_hotkeys"), 0).body).toBe(`{"pads":[{"item_id":7,"key":"Ctrl+1"},{"item_id":${big},"key":"Ctrl+2"}]}`);

  // A document without an item list says nothing about the items.
  await setRaw(page, "api_get_state", `{"status":"idle"}`);
  await advance(page, 1200);
  expect(await callCount(page, "save_pad_hotkeys")).toBe(1);

  // The far item is removed by the scanner: its pad goes too.
  await setRaw(page, "api_get_state", `{"items":[{"id":7,"name":"Кружка"}]}`);
  await advance(page, 1200);
  await expect.poll(() => callCount(page, "save_pad_hotkeys")).toBe(2);
  expect(at(await callsOf(page, "save_pad_hotkeys"), 1).body).toBe('{"pads":[{"item_id":7,"key":"Ctrl+1"}]}');
  expect(problems).toEqual([]);
});

test("the overlay window is shown when an offer appears and hidden only when the state is gone", async ({ page, problems }) => {
  const offer = { item_id: 7, name: "Кружка", remaining_seconds: 20, total_seconds: 30 };
  await openPage(page, base);
  await expect(page.locator(".handslot.live")).toBeVisible();
  expect(await callCount(page, "set_hq_overlay")).toBe(0);
  await answer(page, "api_get_state", { ...stateWithHand, hq_offer: offer });
  await advance(page, 1200);
  await expect.poll(() => callsOf(page, "set_hq_overlay")).toEqual([expect.objectContaining({ args: { visible: true } })]);
  await advance(page, 2400); // the same offer again: no new request
  await answer(page, "api_get_state", stateWithHand);
  await advance(page, 1200); // the offer went away: the overlay hides itself
  expect(await callCount(page, "set_hq_overlay")).toBe(1);
  await answer(page, "api_get_state", { ...stateWithHand, hq_offer: offer });
  await advance(page, 1200);
  await expect.poll(() => callCount(page, "set_hq_overlay")).toBe(2);
  await answer(page, "backend_status", stoppedStatus);
  await advance(page, 1200);
  await expect.poll(() => callsOf(page, "set_hq_overlay").then((c) => c.map((x) => x.args))).toEqual([
    { visible: true },
    { visible: true },
    { visible: false },
  ]);
  expect(problems).toEqual([]);
});

test("the stored theme is applied on load and given to the window; local settings load when no setup is needed", async ({ page, problems }) => {
  await openPage(page, base, { storage: { "pelmox.theme": "dark" } });
  await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");
  await expect.poll(() => callsOf(page, "set_window_theme").then((c) => c.map((x) => x.args))).toEqual([{ theme: "dark" }]);
  await expect.poll(() => callCount(page, "get_local_settings")).toBe(1);
  await page.screenshot({ path: test.info().outputPath("shell-dark.png") });
  expect(problems).toEqual([]);
});

test("a stored theme in another case counts as light; a failed settings read is an error toast", async ({ page, problems }) => {
  await openPage(page, { ...base, get_local_settings: undefined }, { storage: { "pelmox.theme": "Dark" } });
  await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
  await expect(page.getByRole("alert")).toHaveText("Command get_local_settings not found");
  expect(problems).toEqual([]);
});

test("the wizard replaces the shell once a status has arrived; skipping ends it for good", async ({ page, problems }) => {
  await openPage(page, base, { onboarding: true });
  await expect(page.getByRole("button", { name: "пропустить" })).toBeVisible();
  await expect(page.getByRole("navigation", { name: "Разделы" })).toHaveCount(0);
  await page.getByRole("button", { name: "пропустить" }).click();
  await expect(page.getByRole("navigation", { name: "Разделы" })).toBeVisible();
  expect(await page.evaluate(() => localStorage.getItem("pelmox.onboarding_done"))).toBe("1");

  // The diagnostics page brings it back; the stored flag stays.
  await openSettingsPage(page, "диагностика");
  await page.getByRole("button", { name: "пройти заново" }).click();
  await expect(page.getByRole("button", { name: "пропустить" })).toBeVisible();
  expect(await page.evaluate(() => localStorage.getItem("pelmox.onboarding_done"))).toBe("1");
  expect(problems).toEqual([]);
});
