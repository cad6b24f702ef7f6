import { describe, expect, it } from "vitest";
import { taskOptions, successText } from "./taskRunner";

describe("task options", () => {
  it.each([
    ["a text is a blocking task with that toast", "Готово.", { success: "Готово.", blocking: true }],
    ["nothing is blocking without a toast", undefined, { success: undefined, blocking: true }],
    ["blocking only when not given as false", { blocking: false }, { success: undefined, blocking: false }],
    ["an object with a toast", { success: "ok" }, { success: "ok", blocking: true }],
  ] as const)("%s", (_name, options, expected) => {
    expect(taskOptions(options)).toEqual(expected);
  });

  it("makes the toast from the result when given a function", () => {
    expect(successText((n: number) => `${n} шт.`, 3)).toBe("3 шт.");
    expect(successText(undefined, 3)).toBeUndefined();
  });
});
