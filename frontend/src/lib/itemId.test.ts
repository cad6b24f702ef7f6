import { describe, expect, it } from "vitest";
import { parseJson } from "../native";
import { itemIdText, sameItemId } from "./itemId";

describe("item ids as decimal text", () => {
  it.each<[string, unknown, string | null]>([
    ["a small number", 42, "42"],
    ["zero", 0, "0"],
    ["text of 18 digits", "123456789012345678", "123456789012345678"],
    ["a 19-digit text is not an id", "1234567890123456789", null],
    ["a fraction", 1.5, null],
    ["a negative number", -1, null],
    ["a rounded big number is refused, not guessed", 123456789012345680, null],
    ["text with a sign", "+1", null],
    ["empty text", "", null],
    ["nothing", undefined, null],
  ])("%s", (_name, value, text) => {
    expect(itemIdText(value)).toBe(text);
  });

  it("an id past 2^53 in a document survives the channel and matches its text", () => {
    const doc = parseJson('{"visible":123456789012345678,"items":[{"id":123456789012345677},{"id":123456789012345678}]}') as {
      visible: unknown;
      items: Array<{ id: unknown }>;
    };
    const inHand = doc.items.filter((item) => sameItemId(item.id, doc.visible));
    expect(inHand).toEqual([{ id: "123456789012345678" }]);
    expect(sameItemId(7, "7")).toBe(true);
    expect(sameItemId(undefined, undefined)).toBe(false);
  });
});
