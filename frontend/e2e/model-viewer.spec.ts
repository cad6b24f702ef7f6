// The 3-D viewer in Chromium's WebGL 2 with the mocked native side: a textured model shows
// its texture's colours, the error paths show their texts, and every closing frees its
// canvas and drawing context.
import { test, expect } from "../test-support/fixtures";
import type { Page } from "@playwright/test";
import { texturedCubeGlb } from "../test-support/glb";
import { hold, openPage } from "./views-helpers";
import { inspector, libraryAnswers, viewer } from "./library-helpers";

/**
 * Opens the viewer and waits until its scene has started (or failed to): the scene's code arrives
 * after the dialog shows, and Chromium's software GL then takes seconds to build the scene.
 */
async function openViewer(page: Page) {
  await page.getByRole("button", { name: "Открыть 3D-модель" }).click();
  await expect(viewer(page).locator("canvas.mv-canvas, [role=alert]").first()).toBeAttached({ timeout: 30_000 });
}

/** Answers the model command with these bytes (base64 on the way into the page). */
async function serveModel(page: Page, bytes: Uint8Array | string) {
  const b64 = Buffer.from(bytes).toString("base64");
  await page.evaluate((b64) => {
    const mock = (window as unknown as { __pelmoxMock: { on(cmd: string, fn: () => unknown): void } }).__pelmoxMock;
    mock.on("api_get_item_model_glb", () => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)).buffer);
  }, b64);
}

/** Counts reddish and bluish pixels of a screenshot of the stage, decoded by the page itself. */
async function stageColours(page: Page): Promise<{ red: number; blue: number; total: number }> {
  const shot = await page.locator(".mv-stage").screenshot();
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const canvas = document.createElement("canvas");
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext("2d")!;
    ctx.drawImage(img, 0, 0);
    const data = ctx.getImageData(0, 0, img.width, img.height).data;
    let red = 0;
    let blue = 0;
    for (let i = 0; i < data.length; i += 4) {
      // A pixel is four bytes, so a whole one always starts at i.
      const [r = 0, g = 0, b = 0] = data.subarray(i, i + 3);
      if (r > g + 60 && r > b + 60) red++;
      if (b > r + 60 && b > g + 30) blue++;
    }
    return { red, blue, total: data.length / 4 };
  }, shot.toString("base64"));
}

test("a textured model shows its texture; the head, toggles and Escape work", async ({ page, problems }) => {
  // Chromium draws WebGL with its software renderer here: the first textured frame is slow.
  test.slow();
  await openPage(page, libraryAnswers(), { clock: false });
  await serveModel(page, texturedCubeGlb());
  await openViewer(page);
  await expect(viewer(page)).toHaveAttribute("aria-label", "3D-модель: Кружка");
  await expect(viewer(page)).toHaveAttribute("aria-modal", "true");
  await expect(viewer(page).locator(".mv-head")).toContainText("P-1");
  await expect(viewer(page).locator(".mv-head .badge")).toHaveText("HQ");
  await expect(viewer(page)).toContainText("ЛКМ — вращать · Колесо — зум · ПКМ — сдвиг");
  await expect(viewer(page).getByText("Загрузка 3D-модели…")).toHaveCount(0);
  await expect(viewer(page).locator("canvas.mv-canvas")).toHaveCount(1);

  await expect.poll(async () => {
    const { red, blue, total } = await stageColours(page);
    return red > total * 0.01 && blue > total * 0.01;
  }, { timeout: 60_000 }).toBe(true);

  const rotate = viewer(page).getByRole("button", { name: "Автовращение" });
  await expect(rotate).toHaveAttribute("aria-pressed", "true");
  await expect(rotate).toHaveAttribute("title", "Остановить вращение");
  // Dragging the model stops the rotation.
  const box = (await viewer(page).locator("canvas").boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 60, box.y + box.height / 2 + 10, { steps: 4 });
  await page.mouse.up();
  await expect(rotate).toHaveAttribute("aria-pressed", "false");
  await expect(rotate).toHaveAttribute("title", "Автовращение");
  await rotate.click();
  await expect(rotate).toHaveAttribute("aria-pressed", "true");

  await page.keyboard.press("Escape");
  await expect(viewer(page)).toHaveCount(0);
  expect(await page.locator("canvas").count()).toBe(0);
  expect(problems).toEqual([]);
});

const NO_WEBGL2 = () => {
  const original = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
    if (kind === "webgl2") return null;
    return (original as (...args: unknown[]) => unknown).call(this, kind, ...rest);
  } as typeof original;
};

for (const { name, model, text, setup } of [
  { name: "a refused request shows its text", model: null, text: "Запрошенный объект или путь не найден.", setup: undefined },
  { name: "plain text bytes make the parser throw", model: "это не модель", text: "Не удалось выполнить действие.", setup: undefined },
  { name: "JSON without an asset is not a model", model: '{"scene":0}', text: "Не удалось разобрать 3D-модель.", setup: undefined },
  { name: "no WebGL 2", model: "unused", text: "Не удалось открыть 3D-просмотрщик. Проверьте поддержку WebGL 2.", setup: NO_WEBGL2 },
]) {
  test(`error: ${name}`, async ({ page, problems }) => {
    test.slow();
    const warnings: string[] = [];
    page.on("console", (m) => {
      if (m.type() === "warning") warnings.push(m.text());
    });
    if (setup) await page.addInitScript(setup);
    await openPage(page, libraryAnswers(), { clock: false });
    if (model === null) {
      await page.evaluate(() =>
        (window as unknown as { __pelmoxMock: { fail(c: string, t: string): void } }).__pelmoxMock.fail(
          "api_get_item_model_glb",
          "Запрошенный объект или путь не найден.",
        ),
      );
    } else {
      await serveModel(page, Buffer.from(model));
    }
    await openViewer(page);
    await expect(viewer(page).getByRole("alert")).toHaveText(text);
    await expect(viewer(page).getByText("Загрузка 3D-модели…")).toHaveCount(0);
    // Without WebGL 2 nothing is left allocated; otherwise the empty scene stays.
    await expect(viewer(page).locator("canvas")).toHaveCount(setup ? 0 : 1);
    if (setup) expect(warnings.some((w) => w.startsWith("Не удалось запустить 3D-просмотрщик."))).toBe(true);
    await viewer(page).getByRole("button", { name: "Закрыть просмотрщик" }).click();
    await expect(viewer(page)).toHaveCount(0);
    // three.js reports the failed context itself before the viewer's own message.
    expect(problems.filter((p) => !(setup && p.includes("Error creating WebGL context")))).toEqual([]);
  });
}

// Every context the page makes is recorded, so a leak shows after a few openings instead of
// Chromium's warning at its seventeenth live context (the program's own test opens 25 times).
const COUNT_CONTEXTS = () => {
  const made: WebGL2RenderingContext[] = [];
  (window as unknown as { __contexts: WebGL2RenderingContext[] }).__contexts = made;
  const original = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
    const context = (original as (...args: unknown[]) => unknown).call(this, kind, ...rest);
    if (kind === "webgl2" && context && !made.includes(context as WebGL2RenderingContext)) made.push(context as WebGL2RenderingContext);
    return context;
  } as typeof original;
};

test("every closing frees its drawing context and canvas; a model that arrives after closing is dropped", async ({ page, problems }) => {
  // Every opening builds the room environment and the scene again; Chromium's software GL
  // takes seconds for that on a busy machine.
  test.setTimeout(180_000);
  const warnings: string[] = [];
  page.on("console", (m) => {
    if (m.type() === "warning" || m.type() === "error") warnings.push(m.text());
  });
  await page.addInitScript(COUNT_CONTEXTS);
  await openPage(page, libraryAnswers(), { clock: false });
  const glb = texturedCubeGlb();
  const contexts = () =>
    page.evaluate(() => (window as unknown as { __contexts: WebGL2RenderingContext[] }).__contexts.map((c) => c.isContextLost()));

  // The model stays on its way while the viewer opens and closes by each of its ways.
  await hold(page, "api_get_item_model_glb");
  await openViewer(page);
  await expect(viewer(page).locator("canvas")).toHaveCount(1);
  await page.keyboard.press("Escape");
  await expect(viewer(page)).toHaveCount(0);
  await openViewer(page);
  await expect(viewer(page).locator("canvas")).toHaveCount(1);
  await page.locator(".mv-backdrop").click({ position: { x: 5, y: 5 } });
  await expect(viewer(page)).toHaveCount(0);
  expect(await contexts()).toEqual([true, true]);

  // A model that arrives after the viewer closed is not shown.
  await openViewer(page);
  await expect(viewer(page).getByText("Загрузка 3D-модели…")).toBeVisible();
  await viewer(page).getByRole("button", { name: "Закрыть просмотрщик" }).click();
  await page.evaluate((b64) => {
    const mock = (window as unknown as { __pelmoxMock: { release(c: string, v: unknown): boolean } }).__pelmoxMock;
    mock.release("api_get_item_model_glb", Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)).buffer);
  }, glb.toString("base64"));
  await page.waitForTimeout(300);
  expect(await page.locator("canvas").count()).toBe(0);
  expect(await contexts()).toEqual([true, true, true]);

  expect(warnings.filter((w) => /too many active webgl contexts/i.test(w))).toEqual([]);
  expect(problems).toEqual([]);
});

// The scene's code (three.js with it) is a chunk of its own: the page neither fetches nor parses
// it until a viewer opens.
const SCENE_CHUNK = /\/assets\/modelStage-[^/]+\.js$/;

test("the scene's code is fetched only when the first viewer opens", async ({ page, problems }) => {
  test.slow();
  const scripts: string[] = [];
  page.on("request", (request) => {
    if (request.resourceType() === "script") scripts.push(new URL(request.url()).pathname);
  });
  await openPage(page, libraryAnswers(), { clock: false });
  await serveModel(page, texturedCubeGlb());
  await expect(page.getByRole("button", { name: "Открыть 3D-модель" })).toBeVisible();
  expect(scripts.filter((path) => SCENE_CHUNK.test(path))).toEqual([]);
  expect(await page.evaluate(() => "__THREE__" in window)).toBe(false);

  await openViewer(page);
  await expect(viewer(page).locator("canvas.mv-canvas")).toHaveCount(1);
  await expect(viewer(page).getByText("Загрузка 3D-модели…")).toHaveCount(0);
  expect(scripts.filter((path) => SCENE_CHUNK.test(path))).toHaveLength(1);
  expect(await page.evaluate(() => "__THREE__" in window)).toBe(true);
  expect(problems).toEqual([]);
});

test("a viewer whose code cannot be fetched says so in its window and closes", async ({ page, problems }) => {
  await page.route(SCENE_CHUNK, (route) => route.abort());
  await openPage(page, libraryAnswers(), { clock: false });
  await serveModel(page, texturedCubeGlb());
  await openViewer(page);
  await expect(viewer(page).getByRole("alert")).toHaveText("Не удалось загрузить 3D-просмотрщик.");
  await expect(viewer(page).getByText("Загрузка 3D-модели…")).toHaveCount(0);
  await expect(viewer(page).locator("canvas")).toHaveCount(0);
  await viewer(page).getByRole("button", { name: "Закрыть просмотрщик" }).click();
  await expect(viewer(page)).toHaveCount(0);
  // The rest of the page goes on working.
  await expect(inspector(page)).toBeVisible();
  // Only the refused fetch itself is reported, by the browser.
  expect(problems.filter((p) => !/Failed to load resource|modelStage/.test(p))).toEqual([]);
});
