import { describe, expect, it } from "vitest";
import { formatBytes, setupHeadText, setupMetaText, setupPercent, toSetupProgress } from "./setupProgress";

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
