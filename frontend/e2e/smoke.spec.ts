import { APP_VERSION, test, expect } from "../test-support/fixtures";

test("the built page renders under the policy with the mocked bridge", async ({ page, problems }) => {
  await page.goto("/index.html");
  await expect(page.locator("#root")).not.toBeEmpty();
  const version = await page.evaluate(() =>
    (window as unknown as { __PELMOX_INVOKE__(cmd: string, args: string): Promise<unknown> }).__PELMOX_INVOKE__(
      "plugin:app|version",
      "{}",
    ),
  );
  expect(version).toBe(APP_VERSION);
  expect(problems).toEqual([]);
});

test("the policy stops an injected inline script and the fixture reports it", async ({ page, problems }) => {
  await page.goto("/index.html");
  await page.evaluate(() => {
    const s = document.createElement("script");
    s.textContent = "window.__ran = true";
    document.body.append(s);
  });
  await expect.poll(() => problems.join("\n")).toContain("policy violation");
  expect(await page.evaluate(() => (window as unknown as { __ran?: boolean }).__ran)).toBeUndefined();
});
