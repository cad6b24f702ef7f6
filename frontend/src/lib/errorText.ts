export const GENERIC_FAILURE = "Не удалось выполнить действие.";

/**
 * What the page shows for a failed call: a command's failure arrives as a plain text (the
 * native side's own wording) and is shown unchanged; anything else gets the generic text.
 */
export function errorText(error: unknown): string {
  return typeof error === "string" ? error : GENERIC_FAILURE;
}
