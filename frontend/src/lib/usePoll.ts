import { useEffect, useState } from "react";

export interface PollResult<T> {
  value: T | undefined;
  error: unknown;
}

/**
 * Calls `fn` at once and then `period` ms after each call has settled, so calls never
 * overlap and a slow answer slows the poll down. A change of `fn`, `period` or `refresh`
 * starts a new cycle with an immediate call; the outcome of the old cycle's outstanding
 * call is dropped. `value` keeps the last good result while `error` holds the last failure.
 */
export function usePoll<T>(fn: () => Promise<T>, period: number, refresh = 0): PollResult<T> {
  const [result, setResult] = useState<PollResult<T>>({ value: undefined, error: undefined });

  useEffect(() => {
    let current = true;
    let timer: ReturnType<typeof setTimeout> | undefined;

    const call = () => {
      timer = undefined;
      let pending: Promise<T>;
      try {
        pending = Promise.resolve(fn());
      } catch (error) {
        pending = Promise.reject(error);
      }
      pending.then(
        (value) => {
          if (current) setResult({ value, error: undefined });
        },
        (error) => {
          if (current) setResult((prev) => ({ value: prev.value, error }));
        },
      ).finally(() => {
        if (current) timer = setTimeout(call, period);
      });
    };
    call();

    return () => {
      current = false;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [fn, period, refresh]);

  return result;
}
