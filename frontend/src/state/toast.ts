// The toast: a task's message, else the scanner's issue unless the user closed that very text.
export const TOAST_MS = 3200;

export interface Toast {
  text: string;
  error: boolean;
}

/** The toast drawn: the task's toast, else the scanner issue unless the user closed that very text. */
export function shownToast(toast: Toast | null, issue: string | null, dismissed: string | null): Toast | null {
  if (toast) return toast;
  if (issue && issue !== dismissed) return { text: issue, error: true };
  return null;
}
