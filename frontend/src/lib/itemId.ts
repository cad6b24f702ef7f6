import type { ItemId } from "./types";

const ITEM_ID = /^\d{1,18}$/;

/**
 * The decimal text of an item id as it arrives in a document: a safe integer number, or the
 * text the channel keeps for integers past 2^53. Anything else is not an id: null.
 */
export function itemIdText(value: unknown): ItemId | null {
  if (typeof value === "string") return ITEM_ID.test(value) ? value : null;
  if (typeof value === "number" && Number.isSafeInteger(value) && value >= 0) return String(value);
  return null;
}

/** Whether two ids (numbers or texts, as documents carry them) name the same item. */
export function sameItemId(a: unknown, b: unknown): boolean {
  const x = itemIdText(a);
  return x !== null && x === itemIdText(b);
}
