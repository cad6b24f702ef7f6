// Item ids from a document, for paths and request bodies, without passing through a Number
// that would round them past 2^53.
import { JsonInteger } from "../native";
import { itemIdText } from "./itemId";

/** The id for a path: its decimal text, or the raw value as text when it is not an id. */
export function idForPath(value: unknown): string {
  return itemIdText(value) ?? String(value);
}

/** The id for a JSON body: a safe number stays a number, a longer one goes out digit for digit. */
export function idForBody(value: unknown): unknown {
  if (typeof value === "number") return value;
  const text = itemIdText(value);
  return text === null ? value : Number.isSafeInteger(Number(text)) ? Number(text) : new JsonInteger(text);
}
