// An item's scale on its way to the scanner, for the library's inspector and the wizard's test
// item alike.
import { postItemAction, type ItemId } from "../../lib";
import { committedScale, scaleShown } from "../../lib/itemScale";
import { useStudioActions } from "../../state/studioContext";
import { usePendingValue } from "./usePendingValue";

/** The scale shown while a change is on its way, and the functions that move and send one. */
export function usePendingScale(id: ItemId, transform: Record<string, unknown> | null | undefined, stored: number) {
  const { task } = useStudioActions();
  const pending = usePendingValue(stored, scaleShown, (scale) =>
    task(() => postItemAction(id, "transform", { ...(transform ?? {}), scale }), { blocking: false }),
  );
  return { ...pending, commit: (scale: number) => pending.commit(committedScale(scale)) };
}
