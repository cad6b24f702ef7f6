// Which pad hotkeys to drop once their items are gone from the scanner's state.
import { itemIdText, type ItemId, type PadBinding } from "../lib";

/**
 * The pads to keep, or null when nothing is to be dropped: a pad whose item is not among the
 * state's items goes, however the item went (deleted here, by the scanner, or before the
 * Studio started). A document without an item list says nothing about the items and drops
 * nothing.
 */
export function padsAfterCleanup(pads: readonly PadBinding[], current: ReadonlySet<ItemId> | null): PadBinding[] | null {
  if (!current || pads.length === 0) return null;
  const keep = pads.filter((pad) => {
    const id = itemIdText(pad.item_id);
    return id !== null && current.has(id);
  });
  return keep.length === pads.length ? null : keep;
}
