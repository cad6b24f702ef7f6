import { describe, expect, it } from "vitest";
import { barShare, countdownRef, pollOutcome, remainingAt, timerText } from "./hqOverlay";
import { formatBytes, setupHeadText, setupMetaText, setupPercent, toSetupProgress } from "./setupProgress";
import { taskOptions, successText } from "./taskRunner";
import { installStepText, publishedText } from "./updates";
import { idForBody, idForPath } from "./documentIds";
import { JsonInteger, stringifyJson } from "../native";

describe("formatBytes", () => {
  it.each([
    [300, "1 МБ"],
    [0, "1 МБ"],
    [1_572_864, "2 МБ"],
    [1_073_741_823, "1024 МБ"],
    [1_073_741_824, "1.00 ГБ"],
    [1_610_612_736, "1.50 ГБ"],
  ])("%i bytes → %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe("setup progress line", () => {
  it.each([
    ["a bare stage text", "creating_venv", "Создаём окружение Python…", null],
    ["a stage with a detail", { stage: "installing_torch", detail: "torch-2.6.0" }, "Устанавливаем PyTorch для NVIDIA… (torch-2.6.0)", null],
    ["an unpacking note replaces the label", { stage: "installing_dependencies", detail: "Распаковка пакетов…", percent: 100 }, "Распаковка пакетов…", "100%"],
    ["a percentage above 100", { stage: "installing_torch", percent: 130 }, "Устанавливаем PyTorch для NVIDIA…", "100%"],
    [
      "sizes when both are known",
      { stage: "installing_torch", percent: 50, downloaded_bytes: 1_610_612_736, total_bytes: 3_221_225_472 },
      "Устанавливаем PyTorch для NVIDIA…",
      "50% · 1.50 ГБ / 3.00 ГБ",
    ],
    ["no sizes for a zero total", { stage: "installing_torch", percent: 5, downloaded_bytes: 10, total_bytes: 0 }, "Устанавливаем PyTorch для NVIDIA…", "5%"],
    ["an unknown stage shows as it is", { stage: "something_new", percent: null }, "something_new", null],
  ] as const)("%s", (_name, payload, head, meta) => {
    const progress = toSetupProgress(payload);
    expect(setupHeadText(progress)).toBe(head);
    expect(setupMetaText(progress)).toBe(meta);
    expect(setupPercent(progress) === null).toBe(meta === null);
  });
});

describe("HQ overlay countdown", () => {
  it.each([
    [4.2, 0, "5 с"],
    [4.2, 200, "4 с"],
    [4.2, 4200, "0 с"],
    [1, 5000, "0 с"],
  ])("%f s at the answer, %i ms later reads %s", (seconds, elapsed, text) => {
    const ref = countdownRef(seconds, 10_000);
    expect(timerText(remainingAt(ref, 10_000 + elapsed))).toBe(text);
  });

  it.each([
    [5, 10, 0.5],
    [1, 0, 1],
    [3, 0, 1],
    [0.5, 0, 0.5],
    [0, 10, 0],
    [12, 10, 1],
    [5, "junk", 1],
  ] as const)("remaining %f of total %s fills %f", (remaining, total, share) => {
    expect(barShare(remaining, total)).toBe(share);
  });

  it("treats a missing remaining time as none left", () => {
    expect(remainingAt(countdownRef(undefined, 0), 0)).toBe(0);
  });

  it.each([
    ["an offer shows", 3, 0, false, true, "show-offer"],
    ["no offer hides", 3, 0, false, false, "hide"],
    ["a poll started before the window was shown does not hide it", 3, 3, false, false, "ignore"],
    ["a poll started after the showing hides", 4, 3, false, false, "hide"],
    ["an older poll with an offer still shows it", 2, 3, false, true, "show-offer"],
    ["during an upgrade nothing replaces the card", 9, 0, true, false, "ignore"],
    ["during an upgrade an offer does not replace it either", 9, 0, true, true, "ignore"],
  ] as const)("%s", (_name, poll, shownAfter, upgrading, hasOffer, outcome) => {
    expect(pollOutcome(poll, shownAfter, upgrading, hasOffer)).toBe(outcome);
  });
});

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

describe("item ids in requests", () => {
  it.each([
    [42, "42", "42"],
    ["42", "42", "42"],
    ["123456789012345678", "123456789012345678", "123456789012345678"],
  ] as const)("%j → path %s, body %s", (value, path, body) => {
    expect(idForPath(value)).toBe(path);
    expect(stringifyJson({ item_id: idForBody(value) })).toBe(`{"item_id":${body}}`);
  });

  it("never sends a big id through a rounding Number", () => {
    expect(idForBody("123456789012345678")).toBeInstanceOf(JsonInteger);
  });
});
