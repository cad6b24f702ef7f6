// The main window's task runner: every user action goes through it, at most one blocking
// action at a time, results and failures as toasts, and a fresh poll afterwards.
import { useCallback, useRef, useState } from "react";
import { errorText } from "../lib";
import type { Toast } from "./toast";

export type SuccessText<T> = string | ((result: T) => string);
export type TaskOptions<T> = string | { success?: SuccessText<T>; blocking?: boolean };
/** Runs one user action; true when it succeeded, false when it failed or was refused. */
export type RunTask = <T>(action: () => Promise<T>, options?: TaskOptions<T>) => Promise<boolean>;

/** A bare text is a blocking task with that success text; blocking unless said otherwise. */
export function taskOptions<T>(options: TaskOptions<T> | undefined): { success?: SuccessText<T>; blocking: boolean } {
  if (typeof options === "string") return { success: options, blocking: true };
  return { success: options?.success, blocking: options?.blocking !== false };
}

export function successText<T>(success: SuccessText<T> | undefined, result: T): string | undefined {
  return typeof success === "function" ? success(result) : success;
}

export function useTaskRunner(showToast: (toast: Toast | null) => void, afterTask: () => void): { busy: boolean; task: RunTask } {
  const [busy, setBusy] = useState(false);
  // Kept outside the drawing state too, so two blocking actions started in the same moment
  // cannot both pass the check.
  const running = useRef(false);

  const task = useCallback<RunTask>(
    async (action, options) => {
      const { success, blocking } = taskOptions(options);
      if (blocking && running.current) return false;
      if (blocking) {
        running.current = true;
        setBusy(true);
      }
      showToast(null);
      try {
        const result = await action();
        const text = successText(success, result);
        if (text) showToast({ text, error: false });
        return true;
      } catch (error) {
        showToast({ text: errorText(error), error: true });
        return false;
      } finally {
        afterTask();
        if (blocking) {
          running.current = false;
          setBusy(false);
        }
      }
    },
    [showToast, afterTask],
  );

  return { busy, task };
}
