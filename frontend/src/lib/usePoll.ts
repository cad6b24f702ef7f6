import { useEffect, useRef, useState } from "react";

export interface PollResult<T> {
  value: T | undefined;
  error: unknown;
}

/**
 * Whether a poll's answer is the one it had: the same value, or an object or list whose
 * members are the same values (a poll that combines several answers builds a new object
 * around them each time). Answers whose text did not change come back as the same value
 * (the bridge's `invokeSame`), so an idle poll costs no state update and no drawing.
 */
export function sameAnswer(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b) || Object.getPrototypeOf(a) !== Object.getPrototypeOf(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.hasOwn(b, key) && Object.is((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

/**
 * Calls `fn` at once and then `period` ms after each call has settled, so calls never
 * overlap and a slow answer slows the poll down. A change of `fn`, `period` or `refresh`
 * starts a new cycle with an immediate call; the outcome of the old cycle's outstanding
 * call is dropped. `value` keeps the last good result while `error` holds the last failure. A result equal to
 * the last one (`sameAnswer`) leaves the state untouched.
 */
export function usePoll<T>(fn: () => Promise<T>, period: number, refresh = 0): PollResult<T> {
  const [result, setResult] = useState<PollResult<T>>({ value: undefined, error: undefined });
  // What the state holds, read when an answer arrives.
  const shown = useRef(result);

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
          if (!current) return;
          const last = shown.current;
          if (last.error === undefined && last.value !== undefined && sameAnswer(last.value, value)) return;
          shown.current = { value, error: undefined };
          setResult(shown.current);
        },
        (error) => {
          if (!current) return;
          const last = shown.current;
          if (last.error !== undefined && Object.is(last.error, error)) return;
          shown.current = { value: last.value, error };
          setResult(shown.current);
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
