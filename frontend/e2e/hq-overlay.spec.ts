// The HQ overlay card (the page loaded with "#hq-overlay") against the mocked native side:
// its own poll, the countdown under a fake clock, "Позже"/Escape, "Сделать HQ", the theme
// following the main window, and the race between its poll and the window being shown.
import { test, expect } from "../test-support/fixtures";
import type { Page } from "@playwright/test";
import {
  advance,
  answer,
  callCount,
  callsOf,
  fail,
  hold,
  openPage,
  pending,
  rawAnswers,
  release,
  settle,
  unhold,
} from "./views-helpers";

const offer = { item_id: 7, name: "Очень длинное имя предмета <i>курсив</i>", clean: "/preview/items/7/clean.png", remaining_seconds: 4.2, total_seconds: 10 };
const withOffer = { hq_offer: offer, default_hq_model_3d: "trellis-2" };
const base = { set_hq_overlay: null, api_post_action: null };

const card = (page: Page) => page.getByRole("dialog", { name: "Предложение улучшить до HQ 3D" });
const hideCalls = async (page: Page) => (await callsOf(page, "set_hq_overlay")).filter((c) => c.args?.visible === false).length;
const fillWidth = (page: Page) => page.locator(".hq-overlay-bar-fill").evaluate((el) => (el as HTMLElement).style.width);

test("the overlay page never shows the main view; without an offer it is empty and hides its window on every poll", async ({ page, problems }) => {
  await openPage(page, { ...base, api_get_state: { items: [] }, backend_status: { state: "running" } }, { hash: "#hq-overlay" });
  await expect(page.locator(".hq-overlay.empty")).toHaveCount(1);
  await expect(page.locator(".app-shell")).toHaveCount(0);
  await expect.poll(() => hideCalls(page)).toBe(1);
  await advance(page, 650);
  await expect.poll(() => hideCalls(page)).toBe(2);
  await advance(page, 650);
  await expect.poll(() => hideCalls(page)).toBe(3);
  expect(await callCount(page, "backend_status")).toBe(0);
  expect(await callCount(page, "set_window_theme")).toBe(0);
  expect((await callsOf(page, "set_hq_overlay")).some((c) => c.args?.visible === true)).toBe(false);
  expect(problems).toEqual([]);
});

test("the countdown reads whole seconds rounded up and the bar shrinks between polls", async ({ page, problems }) => {
  await openPage(page, { ...base, api_get_state: withOffer }, { hash: "#hq-overlay" });
  await expect(card(page)).toBeVisible();
  await expect(page.locator(".hq-overlay-timer")).toHaveText("5 с");
  await expect(page.locator(".hq-overlay-title")).toHaveText(offer.name);
  await expect(page.locator(".hq-overlay-title")).toHaveAttribute("title", offer.name);
  await expect(page.locator(".hq-overlay-title i")).toHaveCount(0);
  await expect(page.locator(".hq-overlay-sub")).toHaveText("Сделать качественную 3D-модель в фоне?");
  expect(await fillWidth(page)).toBe("42%");

  await hold(page, "api_get_state");
  await advance(page, 660); // the next poll is held: only the countdown moves
  await expect.poll(() => pending(page, "api_get_state")).toBe(1);
  await advance(page, 600);
  await expect(page.locator(".hq-overlay-timer")).toHaveText("3 с");
  const width = parseFloat(await fillWidth(page));
  expect(width).toBeGreaterThan(28);
  expect(width).toBeLessThan(30.5);
  await advance(page, 5000);
  await expect(page.locator(".hq-overlay-timer")).toHaveText("0 с");
  await expect(card(page)).toBeVisible(); // reaching zero ends nothing by itself
  expect(problems).toEqual([]);
});

test("an offer with a total of 0 shows a full bar", async ({ page, problems }) => {
  await openPage(page, { ...base, api_get_state: { hq_offer: { ...offer, remaining_seconds: 3, total_seconds: 0 } } }, { hash: "#hq-overlay" });
  await expect(card(page)).toBeVisible();
  expect(await fillWidth(page)).toBe("100%");
  expect(problems).toEqual([]);
});

for (const how of ["the key", "Escape"] as const) {
  test(`"Позже" by ${how} dismisses the offer and hides the window`, async ({ page, problems }) => {
    await openPage(page, { ...base, api_get_state: withOffer }, { hash: "#hq-overlay" });
    await expect(card(page)).toBeVisible();
    if (how === "Escape") await page.keyboard.press("Escape");
    else await page.getByRole("button", { name: "Позже" }).click();
    await expect.poll(() => callsOf(page, "api_post_action").then((c) => c.map((x) => x.body))).toEqual([
      '{"path":"/preview/hq-offer/dismiss","body":{"item_id":7}}',
    ]);
    await expect.poll(() => hideCalls(page)).toBe(1);
    expect(problems).toEqual([]);
  });
}

test('"Сделать HQ" pressed twice sends one upgrade request for the offer\'s item', async ({ page, problems }) => {
  await openPage(page, { ...base, api_get_state: withOffer }, { hash: "#hq-overlay" });
  await expect(card(page)).toBeVisible();
  await hold(page, "api_post_action");
  await page.getByRole("button", { name: "Сделать HQ" }).evaluate((b: HTMLButtonElement) => {
    b.click();
    b.click();
  });
  await expect.poll(() => pending(page, "api_post_action")).toBe(1);
  await expect(page.getByRole("button", { name: "Позже" })).toBeDisabled();
  await release(page, "api_post_action", {});
  await unhold(page, "api_post_action");
  await expect.poll(() => hideCalls(page)).toBe(1);
  const bodies = (await callsOf(page, "api_post_action")).map((c) => c.body);
  expect(bodies).toEqual(['{"path":"/preview/items/7/upgrade-hq","body":{"model_3d":"trellis-2","use_web_refs":true}}']);
  await expect(page.getByRole("button", { name: "Сделать HQ" })).toBeEnabled();
  expect(problems).toEqual([]);
});

test("a failed upgrade shows its text on the card for 2500 ms, keeps the card, then dismisses", async ({ page, problems }) => {
  await openPage(page, { ...base, api_get_state: withOffer }, { hash: "#hq-overlay" });
  await expect(card(page)).toBeVisible();
  await fail(page, "api_post_action", "Сканер недоступен.");
  await answer(page, "api_get_state", { items: [] }); // the offer is gone meanwhile
  await page.getByRole("button", { name: "Сделать HQ" }).click();
  await expect(page.getByRole("alert")).toHaveText("Сканер недоступен.");
  await advance(page, 2400);
  await expect(card(page)).toBeVisible(); // new state answers do not replace the card
  await expect(page.getByRole("alert")).toHaveText("Сканер недоступен.");
  const bodies = () => callsOf(page, "api_post_action").then((c) => c.map((x) => x.body));
  expect(await bodies()).toHaveLength(1);
  await advance(page, 150);
  await expect.poll(bodies).toEqual([
    '{"path":"/preview/items/7/upgrade-hq","body":{"model_3d":"trellis-2","use_web_refs":true}}',
    '{"path":"/preview/hq-offer/dismiss","body":{"item_id":7}}',
  ]);
  await advance(page, 700);
  await expect(page.locator(".hq-overlay.empty")).toHaveCount(1);
  expect(problems).toEqual([]);
});

test("item ids past 2^53 go out digit for digit", async ({ page, problems }) => {
  const big = "123456789012345678";
  await rawAnswers(page, { api_get_state: `{"hq_offer":{"item_id":${big},"name":"x","remaining_seconds":9,"total_seconds":10},"default_hq_model_3d":"m"}` });
  await openPage(page, base, { hash: "#hq-overlay" });
  await expect(card(page)).toBeVisible();
  await page.getByRole("button", { name: "Позже" }).click();
  await expect.poll(() => callsOf(page, "api_post_action").then((c) => c.map((x) => x.body))).toEqual([
    `{"path":"/preview/hq-offer/dismiss","body":{"item_id":${big}}}`,
  ]);
  await page.getByRole("button", { name: "Сделать HQ" }).click();
  await expect.poll(() => callsOf(page, "api_post_action").then((c) => c.map((x) => x.args?.path))).toContain(`/preview/items/${big}/upgrade-hq`);
  expect(problems).toEqual([]);
});

test("a poll that started before the offer existed does not hide the window the main view has just shown", async ({ page, problems }) => {
  // The overlay window starts hidden; the test shows it the way the window system does.
  await page.addInitScript(() => {
    let state: DocumentVisibilityState = "hidden";
    Object.defineProperty(document, "visibilityState", { get: () => state, configurable: true });
    Object.defineProperty(document, "hidden", { get: () => state === "hidden", configurable: true });
    (window as unknown as { __show: () => void }).__show = () => {
      state = "visible";
      document.dispatchEvent(new Event("visibilitychange"));
    };
  });
  await openPage(page, { ...base, api_get_state: { items: [] } }, { hash: "#hq-overlay" });
  await expect.poll(() => hideCalls(page)).toBe(1);

  // A poll leaves before the offer exists and is slow to come back; later polls see the offer.
  await page.evaluate((withOffer) => {
    const w = window as unknown as {
      __pelmoxMock: { on: (cmd: string, fn: () => unknown) => void };
      __staleAnswer: (value: unknown) => void;
    };
    let first = true;
    w.__pelmoxMock.on("api_get_state", () => {
      if (!first) return withOffer;
      first = false;
      return new Promise((resolve) => (w.__staleAnswer = resolve));
    });
  }, withOffer);
  await advance(page, 650);
  await expect.poll(() => page.evaluate(() => typeof (window as unknown as { __staleAnswer?: unknown }).__staleAnswer)).toBe("function");

  // Meanwhile the offer appears and the main view shows the window.
  await page.evaluate(() => (window as unknown as { __show: () => void }).__show());
  await expect(card(page)).toBeVisible();

  // The stale answer arrives at last: no offer in it, but it must not hide the window.
  const hidesBefore = await hideCalls(page);
  await page.evaluate(() => (window as unknown as { __staleAnswer: (v: unknown) => void }).__staleAnswer({ items: [] }));
  await settle(page);
  await advance(page, 100);
  expect(await hideCalls(page)).toBe(hidesBefore);
  await expect(card(page)).toBeVisible();
  expect(problems).toEqual([]);
});

test("the card's theme follows a theme switched in the main window", async ({ page, context, problems }) => {
  await page.setViewportSize({ width: 372, height: 128 });
  await page.emulateMedia({ reducedMotion: "reduce" });
  await openPage(page, { ...base, api_get_state: withOffer }, { hash: "#hq-overlay", clock: false });
  await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
  const main = await context.newPage();
  await main.goto("/index.html");
  await main.evaluate(() => localStorage.setItem("pelmox.theme", "dark"));
  await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");
  await main.evaluate(() => localStorage.setItem("pelmox.theme", "light"));
  await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
  await page.screenshot({ path: test.info().outputPath("overlay-light.png") });
  await main.evaluate(() => localStorage.setItem("pelmox.theme", "dark"));
  await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");
  await page.screenshot({ path: test.info().outputPath("overlay-dark.png") });
  await main.close();
  expect(problems).toEqual([]);
});
