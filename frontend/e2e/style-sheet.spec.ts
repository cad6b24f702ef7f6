// The style sheet in the real browser: theme switch, the 780-pixel threshold, reduced
// motion and disabled controls. Elements are placed into the page's own shell by DOM calls.
import { test, expect } from "../test-support/fixtures";
import type { Page } from "@playwright/test";

async function place(page: Page, html: string) {
  await page.evaluate((markup) => {
    const host = document.querySelector(".app-shell") ?? document.body;
    const box = document.createElement("div");
    box.id = "probe";
    box.style.display = "contents";
    box.innerHTML = markup;
    host.append(box);
  }, html);
}

const style = (page: Page, selector: string, prop: string) =>
  page.locator(selector).first().evaluate((el, p) => getComputedStyle(el).getPropertyValue(p), prop);

test("the dark theme switches the tokens but keeps the item paper light, and swaps the effect pictures", async ({ page, problems }) => {
  await page.goto("/index.html");
  await place(page, `<div class="paper" id="paper"></div><img class="vfx-art vfx-art-light" id="vl"><img class="vfx-art vfx-art-dark" id="vd">`);
  const read = async () => ({
    bg: await style(page, "body", "background-color"),
    paper: await style(page, "#paper", "background-color"),
    light: await style(page, "#vl", "display"),
    dark: await style(page, "#vd", "display"),
  });
  await page.evaluate(() => (document.documentElement.dataset.theme = "light"));
  expect(await read()).toEqual({ bg: "rgb(233, 232, 227)", paper: "rgb(248, 247, 243)", light: "block", dark: "none" });
  await page.evaluate(() => (document.documentElement.dataset.theme = "dark"));
  expect(await read()).toEqual({ bg: "rgb(21, 21, 23)", paper: "rgb(230, 229, 223)", light: "none", dark: "block" });
  await page.evaluate(() => delete document.documentElement.dataset.theme);
  expect((await read()).bg).toBe("rgb(233, 232, 227)");
  expect(problems).toEqual([]);
});

for (const [width, narrow] of [[780, true], [781, false]] as const) {
  test(`a main window ${width} wide ${narrow ? "takes the narrow" : "keeps the wide"} layout`, async ({ page }) => {
    await page.setViewportSize({ width, height: 600 });
    await page.goto("/index.html");
    await place(page, `<div class="body lib"><div class="grid"></div><aside class="insp" id="insp"></aside></div>
      <div class="style-grid" id="sg"><i></i><i></i><i></i><i></i></div>`);
    expect(await style(page, "#insp", "position")).toBe(narrow ? "absolute" : "static");
    const columns = (await style(page, "#sg", "grid-template-columns")).split(" ").length;
    expect(columns).toBe(narrow ? 3 : 4);
  });
}

test("with reduced motion the toast, drawer and tab underline appear at once", async ({ page }) => {
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.goto("/index.html");
  await place(page, `<div class="toast" id="t">x</div><div class="logs-drawer" id="d"></div>`);
  for (const sel of ["#t", "#d"]) {
    expect(parseFloat(await style(page, sel, "animation-duration"))).toBeLessThan(0.001);
    expect(await style(page, sel, "animation-iteration-count")).toBe("1");
  }
  const underline = await page.evaluate(() => {
    const b = document.createElement("button");
    b.className = "on";
    const nav = document.createElement("nav");
    nav.className = "nav";
    nav.append(b);
    document.body.append(nav);
    return getComputedStyle(b, "::after").animationDuration;
  });
  expect(parseFloat(underline)).toBeLessThan(0.001);
});

test("disabled keys, switches and segmented buttons take no pointer events", async ({ page }) => {
  await page.goto("/index.html");
  await place(page, `<button class="key" id="k" disabled>x</button><button class="sw" id="s" disabled></button>
    <div class="fseg"><button id="f" disabled>a</button></div>`);
  for (const sel of ["#k", "#s", "#f"]) expect(await style(page, sel, "pointer-events")).toBe("none");
});
