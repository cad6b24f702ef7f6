import { describe, expect, it } from "vitest";
import { errorText } from "./errorText";

describe("errorText", () => {
  it.each<[string, unknown, string]>([
    ["a command's text is shown unchanged", "Сканер недоступен.", "Сканер недоступен."],
    ["a framework text too", "Command foo not found", "Command foo not found"],
    ["an exception object of the page", new Error("boom"), "Не удалось выполнить действие."],
    ["a network failure", new TypeError("Failed to fetch"), "Не удалось выполнить действие."],
    ["a number", 400, "Не удалось выполнить действие."],
    ["nothing", undefined, "Не удалось выполнить действие."],
    ["null", null, "Не удалось выполнить действие."],
  ])("%s", (_name, error, shown) => {
    expect(errorText(error)).toBe(shown);
  });
});
