// The setup panel, the diagnostics page and the updates section against the mocked native
// side: progress events, the missing-Python path, errors as the native side words them,
// release notes as text, the automatic update check at most once.
import { APP_VERSION, test, expect } from "../test-support/fixtures";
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
  needsSetupStatus,
  openPage,
  openSettingsPage,
  rejectHeld,
  release,
  runningStatus,
  shellAnswers,
  stoppedStatus,
} from "./views-helpers";
import { at } from "../test-support/at";

const base = shellAnswers(needsSetupStatus);
const openDiagnostics = (page: Page) => openSettingsPage(page, "диагностика");

test("the setup panel stands alone on the library and scan-zone tabs and hides the start key", async ({ page, problems }) => {
  await openPage(page, base);
  const panel = page.locator(".body.environment-setup");
  await expect(panel).toContainText("Настройка сканера");
  await expect(page.locator(".body")).toHaveCount(1);
  await expect(page.locator(".console .key.primary")).toHaveCount(0);
  await page.getByRole("button", { name: "зона скана" }).click();
  await expect(page.locator(".body")).toHaveCount(1);
  await page.getByRole("button", { name: "настройки" }).click();
  await expect(panel).toBeVisible();
  await expect(page.locator(".body.set")).toBeVisible();
  await page.getByRole("button", { name: "диагностика" }).click();
  await expect(page.getByText("Требуется настройка Python")).toBeVisible();
  await expect(page.getByRole("button", { name: "Запустить" })).toBeDisabled();
  await expect(page.getByRole("button", { name: "Открыть .env" })).toHaveCount(0);
  expect(await callCount(page, "get_local_settings")).toBe(0);
  expect(problems).toEqual([]);
});

test("a setup run shows its progress from the events, and a missing Python offers the installation", async ({ page, problems }) => {
  await openPage(page, base);
  await hold(page, "setup_environment");
  await page.getByRole("button", { name: "Настроить окружение" }).click();
  const bar = page.getByRole("status");
  await expect(bar).toContainText("Ищем 64-битный Python 3.11–3.13…");
  await expect(page.getByRole("progressbar", { name: "Настройка окружения Python" })).not.toHaveAttribute("value");
  await expect(page.getByRole("button", { name: "Настроить окружение" })).toBeDisabled();
  await expect.poll(() => listeners(page, "environment-setup-progress")).toBe(1);

  await emit(page, "environment-setup-progress", "creating_venv");
  await expect(bar).toContainText("Создаём окружение Python…");
  await emit(page, "environment-setup-progress", {
    stage: "installing_torch",
    percent: 130,
    downloaded_bytes: 1_610_612_736,
    total_bytes: 2_791_728_742,
    detail: "torch-2.6.0+cu124",
  });
  await expect(bar.locator(".setup-prog-head")).toContainText("Устанавливаем PyTorch для NVIDIA… (torch-2.6.0+cu124)");
  await expect(bar.locator(".setup-prog-meta")).toHaveText("100% · 1.50 ГБ / 2.60 ГБ");
  await expect(page.getByRole("progressbar")).toHaveAttribute("value", "100");
  await emit(page, "environment-setup-progress", { stage: "installing_dependencies", percent: 40, downloaded_bytes: null, total_bytes: null, detail: "Распаковка пакетов…" });
  await expect(bar.locator(".setup-prog-head > span").first()).toHaveText("Распаковка пакетов…");
  await expect(bar.locator(".setup-prog-meta")).toHaveText("40%");

  await release(page, "setup_environment", false);
  await expect(page.getByRole("status")).toHaveCount(0);
  await expect.poll(() => listeners(page, "environment-setup-progress")).toBe(0);
  await expect(page.getByText(/Нужен 64-битный Python 3\.11–3\.13\. Pelmox установит Python 3\.12 через uv, или скачайте его с https:\/\/\S+\.$/)).toBeVisible();

  await page.getByRole("button", { name: "Установить Python 3.12" }).click();
  await expect(page.getByRole("status")).toContainText("Устанавливаем Python 3.12 через uv…");
  await rejectHeld(page, "setup_environment", "Не удалось установить Python через winget.");
  await expect(page.getByRole("alert")).toHaveText("Не удалось установить Python через winget.");
  await expect(page.locator(".toast")).toHaveCount(0); // the panel's own line, not a toast

  await page.getByRole("button", { name: "Проверить снова" }).click();
  await answer(page, "backend_status", stoppedStatus);
  const polls = await callCount(page, "backend_status");
  await release(page, "setup_environment", true);
  await expect.poll(() => callCount(page, "backend_status")).toBe(polls + 1);
  const args = (await callsOf(page, "setup_environment")).map((c) => c.args);
  expect(args).toEqual([{ installPython: false }, { installPython: true }, { installPython: false }]);
  // Ready: the view polled at once and the panel goes as the status says so.
  await expect(page.locator(".body.environment-setup")).toHaveCount(0);
  expect(problems).toEqual([]);
});

test("a setup command that is not there yet shows its text under the panel", async ({ page, problems }) => {
  await openPage(page, { ...base, setup_environment: undefined });
  await fail(page, "setup_environment", "Команда пока недоступна.");
  await page.getByRole("button", { name: "Настроить окружение" }).click();
  await expect(page.getByRole("alert")).toHaveText("Команда пока недоступна.");
  await expect(page.getByRole("button", { name: "Настроить окружение" })).toBeEnabled();
  expect(problems).toEqual([]);
});

test.describe("diagnostics", () => {
  for (const [name, backend, hint, key, enabled] of [
    ["managed", runningStatus, "Управляется Pelmox", "Перезапустить", true],
    ["started separately", { ...runningStatus, managed: false }, "Запущен отдельно", "Перезапустить", false],
    ["stopped", stoppedStatus, "Остановлен", "Запустить", true],
    ["starting", { ...stoppedStatus, state: "starting" }, "Запускается…", "Перезапустить", false],
  ] as const) {
    test(`a scanner ${name}: "${hint}", ${key} ${enabled ? "enabled" : "disabled"}`, async ({ page, problems }) => {
      await openPage(page, { ...base, backend_status: backend, api_get_state: {}, get_local_settings: {}, check_for_updates: { current_version: APP_VERSION, release: null } });
      await openDiagnostics(page);
      await expect(page.locator(".row").filter({ hasText: "Процесс сканера" })).toContainText(hint);
      const button = page.locator(".row").filter({ hasText: "Процесс сканера" }).getByRole("button", { name: key });
      if (enabled) await expect(button).toBeEnabled();
      else await expect(button).toBeDisabled();
      expect(problems).toEqual([]);
    });
  }

  test("start, restart and the settings file go through the task runner", async ({ page, problems }) => {
    await openPage(page, { ...base, backend_status: stoppedStatus, get_local_settings: {}, start_backend: null, open_environment: null });
    await openDiagnostics(page);
    await page.getByRole("button", { name: "Запустить" }).first().click();
    await expect.poll(() => callCount(page, "start_backend")).toBe(1);
    await page.getByRole("button", { name: "Открыть .env" }).click();
    await expect.poll(() => callCount(page, "open_environment")).toBe(1);
    await expect(page.locator(".toast").filter({ hasText: "Command" })).toHaveCount(0);
    await page.getByRole("button", { name: "открыть журнал" }).click();
    await expect(page.getByRole("dialog", { name: "Журнал" })).toBeVisible();
    expect(problems).toEqual([]);
  });
});

test.describe("updates", () => {
  const release = {
    tag: "v0.4.0",
    notes: "Новое:\n<img src=x onerror=alert(1)> <b>жирный</b>",
    published_at: "2026-11-20T09:00:00Z",
  };

  test("the automatic check runs once, 1200 ms after start; the release shows with its notes as text", async ({ page, problems }) => {
    await openPage(page, { ...base, backend_status: runningStatus, api_get_state: {}, get_local_settings: {}, check_for_updates: { current_version: APP_VERSION, release } });
    await advance(page, 1150);
    expect(await callCount(page, "check_for_updates")).toBe(0);
    await advance(page, 100);
    await expect.poll(() => callCount(page, "check_for_updates")).toBe(1);
    await expect(page.getByRole("navigation", { name: "Разделы" }).getByLabel("Доступно обновление")).toBeVisible();

    await openDiagnostics(page);
    await expect(page.getByText(`Pelmox v${APP_VERSION}`)).toBeVisible();
    await expect(page.getByText("Доступна версия v0.4.0")).toBeVisible();
    await expect(page.locator(".row").filter({ hasText: "Доступна версия" })).toContainText("20 ноября 2026 г.");
    await page.getByText("Что изменилось").click();
    await expect(page.locator(".release-notes")).toContainText("<img src=x onerror=alert(1)> <b>жирный</b>");
    await expect(page.locator(".release-notes img, .release-notes b")).toHaveCount(0);

    // Leaving and coming back, switching the auto-check off and on: never a second automatic check.
    await page.getByRole("button", { name: "библиотека" }).click();
    await openDiagnostics(page);
    const auto = page.getByRole("switch", { name: "Проверять обновления при запуске" });
    await auto.click();
    await expect(auto).toHaveAttribute("aria-checked", "false");
    expect(await page.evaluate(() => localStorage.getItem("pelmox.check_updates_on_start"))).toBe("false");
    await auto.click();
    await advance(page, 5000);
    expect(await callCount(page, "check_for_updates")).toBe(1);

    await page.getByRole("button", { name: "Проверить обновления" }).click();
    await expect.poll(() => callCount(page, "check_for_updates")).toBe(2);
    expect(problems).toEqual([]);
  });

  test("switching the auto-check off within 1200 ms prevents it; switching it on later checks 1200 ms after, once", async ({ page, problems }) => {
    await openPage(page, { ...base, backend_status: runningStatus, api_get_state: {}, get_local_settings: {}, check_for_updates: { current_version: APP_VERSION, release: null } });
    await openDiagnostics(page);
    const auto = page.getByRole("switch", { name: "Проверять обновления при запуске" });
    await auto.click();
    await advance(page, 5000);
    expect(await callCount(page, "check_for_updates")).toBe(0);
    await expect(page.getByText("Проверка через GitHub Releases")).toBeVisible();
    await auto.click();
    await advance(page, 1150);
    expect(await callCount(page, "check_for_updates")).toBe(0);
    await advance(page, 100);
    await expect.poll(() => callCount(page, "check_for_updates")).toBe(1);
    await expect(page.getByText("Установлена актуальная версия")).toBeVisible();
    expect(problems).toEqual([]);
  });

  test("a stored 'false' keeps the check off; a failed check shows its text", async ({ page, problems }) => {
    await openPage(page, { ...base, backend_status: runningStatus, api_get_state: {}, get_local_settings: {} }, { storage: { "pelmox.check_updates_on_start": "false" } });
    await advance(page, 5000);
    expect(await callCount(page, "check_for_updates")).toBe(0);
    await openDiagnostics(page);
    await fail(page, "check_for_updates", "Команда пока недоступна.");
    await page.getByRole("button", { name: "Проверить обновления" }).click();
    await expect(page.getByText("Проверка не удалась")).toBeVisible();
    await expect(page.locator("p.error")).toHaveText("Команда пока недоступна.");
    expect(problems).toEqual([]);
  });

  test("installing shows the download, then the installer start; a failure leaves the installing state", async ({ page, problems }) => {
    await openPage(page, { ...base, backend_status: runningStatus, api_get_state: {}, get_local_settings: {}, check_for_updates: { current_version: APP_VERSION, release } });
    await advance(page, 1250);
    await openDiagnostics(page);
    await hold(page, "download_and_install_update");
    await page.getByRole("button", { name: "Скачать и установить" }).click();
    await expect(page.getByRole("status")).toHaveText("Скачиваем установщик…");
    await expect(page.getByRole("button", { name: "Скачать и установить" })).toBeDisabled();
    await expect(page.getByRole("button", { name: "Проверить обновления" })).toBeDisabled();
    await expect.poll(() => listeners(page, "update-download-progress")).toBe(1);
    await emit(page, "update-download-progress", { downloaded: 500, total: 1000 });
    await expect(page.getByRole("progressbar", { name: "Скачивание обновления" })).toHaveAttribute("value", "500");
    await emit(page, "update-download-progress", { downloaded: 1000, total: 1000 });
    await expect(page.getByRole("status")).toHaveText("Запускаем установщик…");
    await rejectHeld(page, "download_and_install_update", "Контрольная сумма установщика не совпала.");
    await expect(page.locator("p.error")).toHaveText("Контрольная сумма установщика не совпала.");
    await expect(page.getByRole("button", { name: "Скачать и установить" })).toBeEnabled();
    await expect.poll(() => listeners(page, "update-download-progress")).toBe(0);
    expect(at(await callsOf(page, "download_and_install_update"), 0).args).toEqual({ tag: "v0.4.0" });
    expect(problems).toEqual([]);
  });

  test("a development layout shows the release without the download key", async ({ page, problems }) => {
    await openPage(page, { ...base, backend_status: { ...runningStatus, installed: false }, api_get_state: {}, get_local_settings: {}, check_for_updates: { current_version: APP_VERSION, release: { ...release, notes: "", published_at: null } } });
    await advance(page, 1250);
    await openDiagnostics(page);
    await expect(page.getByText("Доступна версия v0.4.0")).toBeVisible();
    await expect(page.getByRole("button", { name: "Скачать и установить" })).toHaveCount(0);
    await expect(page.locator(".release-notes")).toHaveCount(0);
    await expect(page.getByRole("button", { name: "Открыть .env" })).toHaveCount(0);
    expect(problems).toEqual([]);
  });
});
