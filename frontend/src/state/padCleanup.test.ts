import { describe, expect, it } from "vitest";
import type { PadBinding } from "../lib";
import { stateItemIds } from "../lib/scannerState";
import { padsAfterCleanup } from "./padCleanup";

describe("pad clean-up", () => {
  const pads: PadBinding[] = [
    { item_id: "1", key: "Ctrl+1" },
    { item_id: "2", key: "Ctrl+2" },
    { item_id: "123456789012345678", key: "Ctrl+3" },
  ];
  it.each([
    ["a document without an item list drops nothing", stateItemIds({}), null],
    ["all items present", stateItemIds({ items: [{ id: 1 }, { id: 2 }, { id: "123456789012345678" }] }), null],
    ["a deleted item loses its pad", stateItemIds({ items: [{ id: 1 }, { id: "123456789012345678" }] }), ["1", "123456789012345678"]],
    ["a big id compares by its digits", stateItemIds({ items: [{ id: 1 }, { id: 2 }, { id: "123456789012345679" }] }), ["1", "2"]],
    // The item went before this window ever showed it (removed by the scanner, or while the
    // Studio was closed): its pad goes all the same.
    ["an item never seen here loses its pad", stateItemIds({ items: [{ id: 1 }] }), ["1"]],
    ["an empty library keeps no pad", stateItemIds({ items: [] }), []],
  ] as const)("%s", (_name, current, keep) => {
    const result = padsAfterCleanup(pads, current);
    expect(result === null ? null : result.map((p) => p.item_id)).toEqual(keep);
  });
  it("keeps nothing to do without pads", () => {
    expect(padsAfterCleanup([], stateItemIds({ items: [] }))).toBeNull();
  });
});
