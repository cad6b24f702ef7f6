import { describe, expect, it } from "vitest";
import { installStepText, publishedText } from "./updates";

describe("updates texts", () => {
  it.each([
    ["2026-03-01T10:00:00Z", "1 марта 2026 г."],
    [null, null],
    ["", null],
    ["not a date", null],
  ])("published %j → %j", (value, text) => {
    expect(publishedText(value)).toBe(text);
  });

  it.each([
    [null, "Скачиваем установщик…"],
    [{ downloaded: 5, total: 10 }, "Скачиваем установщик…"],
    [{ downloaded: 10, total: 10 }, "Запускаем установщик…"],
  ])("progress %j → %s", (progress, text) => {
    expect(installStepText(progress)).toBe(text);
  });
});
