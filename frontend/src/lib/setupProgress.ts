// The progress line of the Python setup: stage labels, sizes, and the head text.
import type { SetupProgress } from ".";
import { systemTexts } from "./platform";

export const setupStageLabels: Readonly<Record<string, string>> = {
  finding_python: "Ищем 64-битный Python 3.11–3.13…",
  creating_venv: "Создаём окружение Python…",
  installing_torch: "Устанавливаем PyTorch для NVIDIA…",
  installing_dependencies: "Устанавливаем зависимости сканера…",
  installing_python: systemTexts.installingPython,
};

/** An event payload as a progress object: a bare text is a stage. */
export function toSetupProgress(payload: SetupProgress | string): SetupProgress {
  return typeof payload === "string" ? { stage: payload } : payload;
}

const GIB = 1024 * 1024 * 1024;
const MIB = 1024 * 1024;

/** GiB with two decimals from 1 GiB up, else whole MiB (at least 1). */
export function formatBytes(bytes: number): string {
  if (bytes >= GIB) return `${(bytes / GIB).toFixed(2)} ГБ`;
  return `${Math.max(1, Math.round(bytes / MIB))} МБ`;
}

function stageLabel(stage: unknown): string {
  if (typeof stage !== "string") return "";
  return (Object.hasOwn(setupStageLabels, stage) ? setupStageLabels[stage] : undefined) ?? stage;
}

/** The head line: an unpacking note alone, else the stage's label with the detail in brackets. */
export function setupHeadText(progress: SetupProgress): string {
  const detail = typeof progress.detail === "string" ? progress.detail : "";
  if (detail.startsWith("Распаковка")) return detail;
  const label = stageLabel(progress.stage);
  return detail ? `${label} (${detail})` : label;
}

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The percentage clamped to 0–100, or null for an indeterminate bar. */
export function setupPercent(progress: SetupProgress): number | null {
  return isNumber(progress.percent) ? Math.min(100, Math.max(0, progress.percent)) : null;
}

/** The right-hand text: "42%" and, when both sizes are known, " · 1 МБ / 2 МБ"; null without a percentage. */
export function setupMetaText(progress: SetupProgress): string | null {
  const percent = setupPercent(progress);
  if (percent === null) return null;
  const { downloaded_bytes: done, total_bytes: total } = progress;
  const sizes = isNumber(done) && isNumber(total) && total > 0 ? ` · ${formatBytes(done)} / ${formatBytes(total)}` : "";
  return `${percent}%${sizes}`;
}
