// The scan-zone tab against the mocked native side under a fake clock: the privacy gate and
// its countdown, the camera poller's pace, what zone edits, presets and autoscan send, and
// where the tool bar puts the camera key when it wraps.
import { test, expect } from "../test-support/fixtures";
import type { Page } from "@playwright/test";
import { checkerPng } from "../test-support/glb";
import { advance, answer, callsOf, fail, localSettings, openPage, openTab, settle, shellAnswers } from "./views-helpers";
import { at } from "../test-support/at";

// Browser tests share the machine with builds; give them room rather than flake.
test.describe.configure({ timeout: 90_000 });

const zoneState = {
  status: "idle",
  visible: null,
  items: [{ id: 12, name: "Кружка" }, { id: 3, name: "Мяч" }],
  hq_jobs: [],
  scan_zone: { x: 0.25, y: 0.15, w: 0.5, h: 0.7, enabled: true, mode: "new_only" },
  auto_scan_enabled: false,
  camera_source: "obs",
};

/** A 4:3 picture as the camera's data URL. */
const FRAME = `data:image/png;base64,${checkerPng(64, 48, [200, 200, 200], [40, 40, 40]).toString("base64")}`;

const answers = (source = "obs") => ({
  ...shellAnswers(),
  api_get_state: zoneState,
  get_local_settings: localSettings(source),
  api_post_action: null,
  api_get_image_data_url: FRAME,
});

const frames = async (page: Page) => (await callsOf(page, "api_get_image_data_url")).filter((c) => c.args?.path === "/preview/camera.jpg");
const posts = async (page: Page) => (await callsOf(page, "api_post_action")).map((c) => c.args);
/** The time between each call and the one before it. */
const gaps = (times: number[]) => times.slice(1).map((time, i) => time - at(times, i));

async function openZone(page: Page, source = "obs") {
  await openPage(page, answers(source));
  await openTab(page, "зона скана");
  await expect(page.locator(".zcard")).toHaveCount(2);
}

test("no camera frame before the countdown ends, none after hiding or leaving the tab", async ({ page, problems }) => {
  test.slow();
  await openZone(page);
  await expect(page.getByRole("img", { name: "Превью камеры скрыто" })).toBeVisible();
  const show = page.getByRole("button", { name: "показать камеру" });

  // The warning can be cancelled; "отмена" has the focus.
  await show.click();
  const warning = page.getByRole("alertdialog");
  await expect(warning).toContainText("Включить превью камеры?");
  await expect(warning).toContainText("В этом окне появится живое изображение с камеры. Убедись, что окно Pelmox не захватывается на стрим.");
  await expect(warning.getByRole("button", { name: "отмена" })).toBeFocused();
  await warning.getByRole("button", { name: "отмена" }).click();
  await expect(warning).toHaveCount(0);

  // Escape during the countdown cancels it.
  await show.click();
  await page.getByRole("button", { name: "показать (3 с)" }).click();
  await advance(page, 1000);
  await expect(page.getByRole("status").filter({ hasText: "Камера откроется через" })).toContainText("2");
  await expect(page.getByRole("button", { name: "открытие через 2…" })).toBeVisible();
  await page.keyboard.press("Escape");
  await advance(page, 3000);
  expect(await frames(page)).toHaveLength(0);
  await expect(page.locator(".stat.tally")).toHaveCount(0);

  // Leaving the tab during the countdown cancels it too.
  await show.click();
  await page.getByRole("button", { name: "показать (3 с)" }).click();
  await advance(page, 1500);
  await openTab(page, "библиотека");
  await advance(page, 3000);
  await openTab(page, "зона скана");
  await advance(page, 500);
  expect(await frames(page)).toHaveLength(0);
  await expect(page.getByRole("button", { name: "показать камеру" })).toBeVisible();

  // The full countdown opens the camera: frames start, the header shows the tally.
  await show.click();
  await page.getByRole("button", { name: "показать (3 с)" }).click();
  await advance(page, 2900, 100);
  await advance(page, 90, 10);
  expect(await frames(page)).toHaveLength(0);
  await advance(page, 20, 10);
  await expect.poll(async () => (await frames(page)).length).toBeGreaterThan(0);
  await expect(page.getByRole("img", { name: "Кадр камеры" })).toBeVisible();
  await expect(page.locator(".stat.tally")).toContainText("камера открыта");
  await expect(page.locator(".zcard").first()).toContainText("вкл");
  await expect(page.locator(".zcard").first()).toContainText("Камера видна");

  // A 4:3 frame in the 16:9 viewfinder: the zone layer is 75 % wide from 12.5 %.
  await expect(page.locator(".zone-layer")).toHaveCount(1);
  const box = (await page.locator(".vf").boundingBox())!;
  const layer = (await page.locator(".zone-layer").boundingBox())!;
  expect(layer.width / box.width).toBeCloseTo(0.75, 2);
  expect((layer.x - box.x) / box.width).toBeCloseTo(0.125, 2);
  // A point on the black bars starts no draw.
  await page.mouse.move(box.x + box.width * 0.05, box.y + box.height * 0.2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.6, { steps: 3 });
  await page.mouse.up();
  await settle(page);
  expect(await callsOf(page, "api_post_action")).toEqual([]);

  // Escape hides it; nothing more is fetched.
  await page.keyboard.press("Escape");
  await settle(page);
  const seen = (await frames(page)).length;
  await advance(page, 1000);
  expect((await frames(page)).length).toBe(seen);
  await expect(page.locator(".stat.tally")).toHaveCount(0);

  // Open again, then leave the tab: the frames stop and the camera is hidden on return.
  await page.getByRole("button", { name: "показать камеру" }).click();
  await page.getByRole("button", { name: "показать (3 с)" }).click();
  await advance(page, 3100);
  await expect.poll(async () => (await frames(page)).length).toBeGreaterThan(seen);
  await openTab(page, "библиотека");
  await settle(page);
  const after = (await frames(page)).length;
  await advance(page, 1000);
  expect((await frames(page)).length).toBe(after);
  await expect(page.locator(".stat.tally")).toHaveCount(0);
  expect(problems).toEqual([]);
});

for (const [source, period] of [
  ["webcam:0", 33],
  ["obs", 120],
] as const) {
  test(`frames from "${source}" are requested ${period} ms apart, each after the previous settled`, async ({ page, problems }) => {
    await openZone(page, source);
    await page.getByRole("button", { name: "показать камеру" }).click();
    await page.getByRole("button", { name: "показать (3 с)" }).click();
    await advance(page, 3000, 100);
    await expect.poll(async () => (await frames(page)).length).toBe(1);
    await advance(page, period * 4, 10);
    const times = (await frames(page)).map((c) => c.at);
    expect(times.length).toBeGreaterThanOrEqual(4);
    for (const gap of gaps(times)) expect(gap).toBe(period);
    expect(problems).toEqual([]);
  });
}

test("a webcam frame that takes 40 ms is followed by the next 8 ms later; failures show their text and polling goes on", async ({ page, problems }) => {
  await openZone(page, "webcam:0");
  await page.evaluate(() => {
    const mock = (window as unknown as { __pelmoxMock: { on(c: string, f: () => unknown): void } }).__pelmoxMock;
    mock.on("api_get_image_data_url", () => new Promise((_, reject) => setTimeout(() => reject("Сканер недоступен."), 40)));
  });
  await page.getByRole("button", { name: "показать камеру" }).click();
  await page.getByRole("button", { name: "показать (3 с)" }).click();
  await advance(page, 3000, 100);
  await advance(page, 150, 1);
  await expect(page.locator(".cam-placeholder")).toHaveText("Кадр с камеры недоступен");
  const times = (await frames(page)).map((c) => c.at);
  expect(times.length).toBeGreaterThanOrEqual(3);
  for (const gap of gaps(times)) expect(gap).toBe(48);
  // No frame size is known after a failure: no zone layer over the picture.
  await expect(page.locator(".zone-layer")).toHaveCount(0);
  // An empty answer is "no frame yet".
  await answer(page, "api_get_image_data_url", "");
  await advance(page, 100, 1);
  await expect(page.locator(".cam-placeholder")).toHaveText("Загрузка кадра…");
  expect(problems).toEqual([]);
});

/** The scanner takes zone and autoscan changes into its state, as the real one does. */
async function echoingScanner(page: Page) {
  await page.evaluate((initial) => {
    const mock = (window as unknown as { __pelmoxMock: { on(c: string, f: (args: { path: string; body: Record<string, unknown> }) => unknown): void } }).__pelmoxMock;
    const state = structuredClone(initial) as Record<string, unknown>;
    mock.on("api_get_state", () => state);
    mock.on("api_post_action", ({ path, body }) => {
      if (path === "/preview/scan-zone") state.scan_zone = body;
      if (path === "/preview/autoscan") state.auto_scan_enabled = body.enabled;
      return null;
    });
  }, zoneState);
}

test("zone edits, presets and autoscan send their bodies; a refused zone falls back to the scanner's", async ({ page, problems }) => {
  await openZone(page);
  await echoingScanner(page);
  const presets = page.getByRole("group", { name: "Пресеты зоны" });
  const card = page.locator(".zcard").nth(1);
  await expect(presets.getByRole("button", { name: "центр" })).toHaveAttribute("aria-pressed", "true");
  await expect(card).toContainText("рамка50×70%");
  await expect(card).toContainText("последнийP-12");
  await expect(card).toContainText("источникOBS WebSocket");

  const vf = (await page.locator(".vf").boundingBox())!;
  const spot = (fx: number, fy: number) => [vf.x + fx * vf.width, vf.y + fy * vf.height] as const;
  // A click without a drag posts nothing; a draw outside the zone posts its rectangle,
  // 0.15 × 0.07 of the frame with the height raised to the smallest zone.
  await page.mouse.click(...spot(0.1, 0.05));
  await page.mouse.move(...spot(0.05, 0.05));
  await page.mouse.down();
  await page.mouse.move(...spot(0.15, 0.1), { steps: 3 });
  await page.mouse.move(...spot(0.2, 0.12), { steps: 3 });
  await page.mouse.up();
  await expect(card).toContainText("рамка15×10%");
  // Moving the zone by its inside keeps it in the frame.
  await page.mouse.move(...spot(0.1, 0.1));
  await page.mouse.down();
  await page.mouse.move(...spot(0.99, 0.1), { steps: 4 });
  await page.mouse.up();
  await expect.poll(async () => (await posts(page)).length).toBe(2);

  await presets.getByRole("button", { name: "весь кадр" }).click();
  await expect(presets.locator('[aria-pressed="true"]')).toHaveText(["весь кадр"]);
  await expect(page.locator(".scan-zone")).toHaveCount(0);
  await expect(card).toContainText("рамкавесь кадр");
  await page.getByRole("switch", { name: "Автоскан новых вещей" }).click();
  await expect(page.getByRole("switch", { name: "Автоскан новых вещей" })).toHaveAttribute("aria-checked", "true");

  const sent = await posts(page);
  const [draw, move, full, autoscan] = [0, 1, 2, 3].map((i) => at(sent, i));
  expect(draw?.path).toBe("/preview/scan-zone");
  const drawn = draw?.body as Record<string, number | boolean | string>;
  expect([drawn.enabled, drawn.mode]).toEqual([true, "new_only"]);
  expect(drawn.x as number).toBeCloseTo(0.05, 2);
  expect(drawn.y as number).toBeCloseTo(0.05, 2);
  expect(drawn.w as number).toBeCloseTo(0.15, 2);
  expect(drawn.h as number).toBeCloseTo(0.1, 5);
  const moved = move?.body as { x: number; y: number; w: number; h: number };
  expect(moved.x + moved.w).toBeCloseTo(1, 5);
  expect(moved.y).toBeCloseTo(drawn.y as number, 5);
  expect([moved.w, moved.h]).toEqual([drawn.w, drawn.h]);
  expect(full).toEqual({ path: "/preview/scan-zone", body: { x: 0, y: 0, w: 1, h: 1, enabled: false, mode: "new_only" } });
  expect(autoscan).toEqual({ path: "/preview/autoscan", body: { enabled: true } });

  // The scanner refuses a zone: the error shows and the scanner's zone comes back.
  await fail(page, "api_post_action", "Операция недоступна в текущем состоянии сканера.");
  await presets.getByRole("button", { name: "лево" }).click();
  await expect(page.locator(".toast")).toHaveText("Операция недоступна в текущем состоянии сканера.");
  await expect(presets.locator('[aria-pressed="true"]')).toHaveText(["весь кадр"]);
  expect(problems).toEqual([]);
});

/** Where the camera key sits in the tool bar, and how far the bar's content spills out of it. */
const cameraKeyInBar = (page: Page) =>
  page.evaluate(() => {
    const bar = document.querySelector(".zone-bar")!;
    const key = bar.querySelector("[data-focus-home]")!;
    const b = bar.getBoundingClientRect();
    const k = key.getBoundingClientRect();
    return {
      text: key.textContent,
      fromRight: b.right - k.right,
      inside: k.left >= b.left && k.right <= b.right + 0.5,
      spill: bar.scrollWidth - bar.clientWidth,
    };
  });

// 720 is the narrowest window (the side cards move under the viewfinder), 800 wraps the bar
// beside them, 1080 has it on one line.
for (const width of [720, 800, 1080]) {
  test(`at ${width} px wide the camera key stays at the tool bar's right end, hidden or open`, async ({ page, problems }) => {
    await page.setViewportSize({ width, height: 720 });
    await openZone(page);
    for (const [open, text] of [
      [false, "показать камеру"],
      [true, "скрыть камеру"],
    ] as const) {
      if (open) {
        await page.getByRole("button", { name: "показать камеру" }).click();
        await page.getByRole("button", { name: "показать (3 с)" }).click();
        await advance(page, 3100);
      }
      await expect(page.locator(".zone-bar [data-focus-home]")).toContainText(text);
      const placed = await cameraKeyInBar(page);
      expect(placed.fromRight, JSON.stringify(placed)).toBeGreaterThanOrEqual(-0.5);
      expect(placed.fromRight, JSON.stringify(placed)).toBeLessThanOrEqual(1.5);
      expect(placed, JSON.stringify(placed)).toMatchObject({ inside: true, spill: 0 });
    }
    await page.locator(".zone-bar").screenshot({ path: test.info().outputPath(`zone-bar-${width}.png`) });
    expect(problems).toEqual([]);
  });
}
