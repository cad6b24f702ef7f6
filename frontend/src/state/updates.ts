// Texts of the updates section.
export type UpdateStatus = "idle" | "checking" | "current" | "available" | "error";

export const updateStatusTexts: Readonly<Record<UpdateStatus, string>> = {
  idle: "Проверка через GitHub Releases",
  checking: "Проверяем обновления…",
  current: "Установлена актуальная версия",
  available: "Доступно обновление",
  error: "Проверка не удалась",
};

export const AUTO_CHECK_DELAY_MS = 1200;

/** The release's publication date as a long Russian date; null when missing or not a date. */
export function publishedText(publishedAt: unknown): string | null {
  if (typeof publishedAt !== "string" || publishedAt === "") return null;
  const date = new Date(publishedAt);
  if (Number.isNaN(date.getTime())) return null;
  return new Intl.DateTimeFormat("ru-RU", { year: "numeric", month: "long", day: "numeric" }).format(date);
}

/** The installing line: downloading until every byte is in. */
export function installStepText(progress: { downloaded: number; total: number } | null): string {
  return progress && progress.downloaded === progress.total ? "Запускаем установщик…" : "Скачиваем установщик…";
}
