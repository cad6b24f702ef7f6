// An item's scale on its way to the scanner, for the library's inspector and the wizard's test
// item alike.
import { useRef, useState } from "react";
import { postItemAction, type ItemId } from "../../lib";
import { committedScale, scaleShown } from "../../lib/itemScale";
import { useStudioActions } from "../../state/studioContext";

/**
 * The scale shown while a change is on its way, and the functions that move and send one. A
 * sent scale stays shown until the scanner's state shows it (or its request failed): dropping
 * it when the request ends would show the old scale until the next state, and a quick second
 * step (a key on the slider, "+") would step from there and send the same scale again.
 */
export function usePendingScale(id: ItemId, transform: Record<string, unknown> | null | undefined, stored: number) {
  const { task } = useStudioActions();
  // `sent` numbers the request that carries the value; 0 while the slider only moves.
  const [pending, setPending] = useState<{ value: number; sent: number } | undefined>();
  const requests = useRef(0);
  if (pending !== undefined && pending.sent > 0 && scaleShown(stored, pending.value)) setPending(undefined);

  const commit = (scale: number) => {
    const value = committedScale(scale);
    const sent = ++requests.current;
    setPending({ value, sent });
    const body = { ...(transform ?? {}), scale: value };
    void task(() => postItemAction(id, "transform", body), { blocking: false }).then((ok) => {
      if (!ok) setPending((current) => (current?.sent === sent ? undefined : current));
    });
  };
  const move = (value: number) => setPending({ value, sent: 0 });
  return { shown: pending?.value ?? stored, move, commit };
}
