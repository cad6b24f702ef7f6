// A control's value on its way to the scanner: the sliders of the settings pages, the
// inspector's and the wizard's scale.
import { useRef, useState } from "react";

/**
 * The value shown while a change is on its way, and the functions that move and send one. A
 * sent value stays shown until the scanner's value shows it (`shown(stored, sent)`) or its
 * request failed: dropping it when the request ends would show the scanner's older value until
 * its next state, and a quick second step (a key on a slider, "+") would step from there and
 * send the same value again. `send` resolves to whether the request succeeded.
 */
export function usePendingValue<T>(stored: T, shown: (stored: T, sent: T) => boolean, send: (value: T) => Promise<boolean>) {
  // `sent` numbers the request that carries the value; 0 while the control only moves.
  const [pending, setPending] = useState<{ value: T; sent: number } | undefined>();
  const requests = useRef(0);
  if (pending !== undefined && pending.sent > 0 && shown(stored, pending.value)) setPending(undefined);

  const commit = (value: T) => {
    const sent = ++requests.current;
    setPending({ value, sent });
    void send(value).then((ok) => {
      if (!ok) setPending((current) => (current?.sent === sent ? undefined : current));
    });
  };
  const move = (value: T) => setPending({ value, sent: 0 });
  return { shown: pending?.value ?? stored, move, commit };
}
