import { describe, expect, it } from "vitest";
import { shownToast } from "./toast";

describe("toast", () => {
  it.each([
    ["a task's toast wins", { text: "ok", error: false }, "issue", null, { text: "ok", error: false }],
    ["the issue shows as an error", null, "issue", null, { text: "issue", error: true }],
    ["a dismissed issue stays hidden", null, "issue", "issue", null],
    ["another issue shows", null, "other", "issue", { text: "other", error: true }],
    ["nothing to show", null, null, null, null],
  ] as const)("%s", (_name, toast, issue, dismissed, shown) => {
    expect(shownToast(toast, issue, dismissed)).toEqual(shown);
  });
});
