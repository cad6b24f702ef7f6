import { describe, expect, it } from "vitest";
import {
  autoSelection,
  cellAfterClosing,
  cellTitle,
  filterBar,
  filterItems,
  isHqJobActive,
  itemJob,
  libraryItems,
  menuEntryAfter,
  menuPadCombo,
  padDigitItem,
  padsAfterCapture,
  renameTarget,
  reselection,
  scaleToSlider,
  sliderToScale,
  type LibraryFilter,
} from "./library";
import { committedScale } from "../../lib/itemScale";
import { engineChoice, engineLabel, upgradeBody } from "../../lib/hqEngines";
import { at } from "../../../test-support/at";

const doc = {
  visible: 2,
  items: [
    { id: 1, name: "Кружка", hq_upgraded: true, hq_model: "fal-ai/hyper3d/rodin/v2.5/fast", source: "camera", transform: { scale: 1.5, offset: [1, 2, 3] } },
    { id: 2, name: "Банан", source: "camera" },
    { id: 3, name: "Мишка", source: "donation", donor_name: "viewer42" },
    { id: 4, name: "Ключ", ignored: true, hq_upgraded: true },
    { id: "123456789012345678", name: "Длинный", source: "camera" },
    { id: -1, name: "без номера" },
    { name: "без id" },
  ],
  hq_jobs: [
    { item_id: 1, status: "error", message: "старая" },
    { item_id: 2, status: "generating", message: "" },
    { item_id: 1, status: "searching", message: "ищем" },
  ],
};
const items = libraryItems(doc);
const pads = [
  { item_id: "3", key: "Ctrl+1" },
  { item_id: "2", key: "Ctrl+2" },
];
const ids = (list: { id: string }[]) => list.map((item) => item.id);

describe("library items and filters", () => {
  it("reads the items in order, skipping entries without a usable id", () => {
    expect(ids(items)).toEqual(["1", "2", "3", "4", "123456789012345678"]);
    expect(at(items, 0).transform).toEqual({ scale: 1.5, offset: [1, 2, 3] });
  });

  it.each<[LibraryFilter, string[]]>([
    ["all", ["1", "2", "123456789012345678"]],
    ["hq", ["1"]],
    ["pad", ["3", "2"].sort()],
    ["donations", ["3"]],
    ["hidden", ["4"]],
  ])("%s keeps the document's order", (filter, expected) => {
    expect(ids(filterItems(items, filter, pads))).toEqual(expected);
  });

  it("offers the hidden filter only while an item is hidden, with each list's length", () => {
    expect(filterBar(items, pads).map((b) => `${b.text} ${b.count}`)).toEqual(["все 3", "HQ 1", "пэды 2", "донаты 1", "скрытые 1"]);
    const none = items.filter((item) => !item.ignored);
    expect(filterBar(none, pads).map((b) => b.filter)).toEqual(["all", "hq", "pad", "donations"]);
  });
});

describe("selection", () => {
  it.each([
    ["nothing selected, wide window", null, 781, "1"],
    ["exactly 780 px selects nothing", null, 780, null],
    ["a selection is kept", "2", 1200, null],
  ])("%s", (_name, selected, width, expected) => {
    expect(autoSelection(selected, filterItems(items, "all", pads), width)).toBe(expected);
  });

  it("an empty list selects nothing automatically", () => {
    expect(autoSelection(null, [], 1200)).toBe(null);
  });

  it.each([
    ["the selected item is still there", "3", items, "undefined"],
    ["gone: the first of the filtered list", "99", items, "1"],
    ["gone and the filter is empty: nothing", "99", [], null],
    ["nothing selected stays so", null, items, "undefined"],
  ] as const)("%s", (_name, selected, list, expected) => {
    const result = reselection(selected, list, filterItems(list, "all", pads));
    expect(result === undefined ? "undefined" : result).toBe(expected);
  });
});

describe("HQ", () => {
  it("the item's job is its last one; only searching and generating are active", () => {
    expect(itemJob(doc, "1")).toEqual({ status: "searching", message: "ищем" });
    expect(itemJob(doc, "3")).toBe(null);
    expect(isHqJobActive(itemJob(doc, "1"))).toBe(true);
    expect(isHqJobActive({ status: "error", message: "" })).toBe(false);
    expect(isHqJobActive({ status: "done", message: "" })).toBe(false);
    expect(isHqJobActive(null)).toBe(false);
  });

  it.each([
    ["", "HQ"],
    [undefined, "HQ"],
    ["fal-ai/hyper3d/rodin/v2.5/fast", "Rodin v2.5"],
    ["tripo3d/tripo/v2.5/image-to-3d", "Tripo v2.5"],
    ["blender-agent/codex", "Didezev Uredu"],
    ["meshy/v4", "meshy/v4"],
  ])("engineLabel(%j) = %s", (id, label) => {
    expect(engineLabel(id)).toBe(label);
  });

  const options = (...list: string[]) => list.map((id) => [id, id.toUpperCase()]);
  it.each([
    {
      name: "the scanner's default among the offered engines",
      state: { model_3d_options: options("tripo3d/tripo/v2.5/image-to-3d", "blender-agent/codex"), default_hq_model_3d: "tripo3d/tripo/v2.5/image-to-3d" },
      chosen: undefined,
      effort: "auto" as const,
      expected: { available: ["blender-agent/codex", "tripo3d/tripo/v2.5/image-to-3d"], inUse: "tripo3d/tripo/v2.5/image-to-3d", accepted: true, price: "~$0.34", name: "Tripo v2.5" },
    },
    {
      name: "the first offered engine when the default is not offered; Didezev Uredu shows the effort's price",
      state: { model_3d_options: options("blender-agent/codex", "fal-ai/hyper3d/rodin/v2.5/fast"), default_hq_model_3d: "nope" },
      chosen: undefined,
      effort: "low" as const,
      expected: { available: ["blender-agent/codex", "fal-ai/hyper3d/rodin/v2.5/fast"], inUse: "blender-agent/codex", accepted: true, price: "~$0.08", name: "Didezev Uredu" },
    },
    {
      name: "a choice that the scanner no longer offers falls back to the default",
      state: { model_3d_options: options("fal-ai/hyper3d/rodin/v2.5/fast"), default_hq_model_3d: "" },
      chosen: "tripo3d/tripo/v2.5/image-to-3d",
      effort: "auto" as const,
      expected: { available: ["fal-ai/hyper3d/rodin/v2.5/fast"], inUse: "fal-ai/hyper3d/rodin/v2.5/fast", accepted: true, price: "~$0.14", name: "Rodin v2.5 Fast" },
    },
    {
      name: "no known engine offered: the default HQ id, no price, accepted when offered",
      state: { model_3d_options: options("meshy/v4"), default_hq_model_3d: "meshy/v4", default_model_3d: "local" },
      chosen: undefined,
      effort: "auto" as const,
      expected: { available: [], inUse: "meshy/v4", accepted: true, price: null, name: "meshy/v4" },
    },
    {
      name: "no known engine and no HQ default: the plain default, refused when not offered",
      state: { model_3d_options: options("meshy/v4"), default_model_3d: "local" },
      chosen: undefined,
      effort: "auto" as const,
      expected: { available: [], inUse: "local", accepted: false, price: null, name: "local" },
    },
  ])("$name", ({ state, chosen, effort, expected }) => {
    const choice = engineChoice(state, chosen, effort);
    expect({ ...choice, available: choice.available.map((e) => e.id) }).toEqual(expected);
  });

  it("sends the effort only with Didezev Uredu", () => {
    expect(upgradeBody("blender-agent/codex", "medium")).toEqual({ model_3d: "blender-agent/codex", use_web_refs: true, blender_effort: "medium" });
    expect(upgradeBody("tripo3d/tripo/v2.5/image-to-3d", "medium")).toEqual({ model_3d: "tripo3d/tripo/v2.5/image-to-3d", use_web_refs: true });
  });
});

describe("scale mapping", () => {
  it.each([
    [0.5, 1],
    [0.25, 0.6],
    [0.75, 2.5],
    [0, 0.2],
    [1, 4],
    [-3, 0.2],
    [7, 4],
    [0.333, 0.73],
  ])("slider %f → scale %f", (position, scale) => {
    expect(sliderToScale(position)).toBe(scale);
  });

  it.each([
    [1, 0.5],
    [0.6, 0.25],
    [2.5, 0.75],
    [0.05, 0],
    [10, 1],
  ])("scale %f → slider %f", (scale, position) => {
    expect(scaleToSlider(scale)).toBeCloseTo(position, 10);
  });

  it.each([
    [0.2 - 0.05, 0.2],
    [4 + 0.05, 4],
    [1.234, 1.23],
    [0.996, 1],
  ])("commits %f as %f", (scale, committed) => {
    expect(committedScale(scale)).toBe(committed);
  });
});

describe("pads", () => {
  const four = ["1", "2", "3", "5"].map((id, i) => ({ item_id: id, key: `Ctrl+${i + 1}` }));

  it.each([
    ["keys Ctrl+1 to Ctrl+3 taken adds Ctrl+4", four.slice(0, 3), "F8", "F9", "Ctrl+4"],
    ["four pads already: capture", four, "F8", "F9", null],
    ["all defaults taken by the global keys and pads: capture", four.slice(0, 2), "Ctrl+3", "ctrl+4", null],
    ["no pads: Ctrl+1", [], "F8", "F9", "Ctrl+1"],
  ])("%s", (_name, list, scan, clear, expected) => {
    expect(menuPadCombo(list, scan, clear)).toBe(expected);
  });

  it.each([
    ["four pads of other items keep the first three and append the new one", four, "9", "Alt+Q", ["1", "2", "3", "9"], "Alt+Q"],
    [
      "a combination used by another item's pad moves to this item",
      [{ item_id: "1", key: "Ctrl+1" }, { item_id: "2", key: "Alt+Q" }],
      "9",
      "Alt+Q",
      ["1", "9"],
      "Alt+Q",
    ],
    ["the item's old pad is replaced", [{ item_id: "9", key: "Ctrl+1" }, { item_id: "2", key: "Ctrl+2" }], "9", "Shift+5", ["2", "9"], "Shift+5"],
  ])("%s", (_name, list, id, combo, expectedIds, key) => {
    const next = padsAfterCapture(list, id, combo, "F8", "F9")!;
    expect(next.map((pad) => pad.item_id)).toEqual(expectedIds);
    expect(next.at(-1)).toEqual({ item_id: id, key });
  });

  it.each(["F8", "f9", " F8 "])("a capture of the global key %j is ignored", (combo) => {
    expect(padsAfterCapture([], "1", combo, "F8", "F9")).toBe(null);
  });

  it.each([
    ["1", "3"],
    ["2", "2"],
    ["3", null], // no third pad
    ["5", null],
  ])("the digit %s puts the pad's item", (digit, expected) => {
    expect(padDigitItem(digit, pads, items)?.id ?? null).toBe(expected);
  });

  it("a pad of a hidden item does nothing", () => {
    expect(padDigitItem("1", [{ item_id: "4", key: "Ctrl+1" }], items)).toBe(null);
  });
});

describe("texts", () => {
  it.each([
    ["1", false, "Кружка · двойной клик — в руку"],
    ["2", true, "Банан · двойной клик — убрать"],
    ["4", false, "Ключ"],
  ])("cell title of %s", (id, inHand, title) => {
    expect(cellTitle(items.find((item) => item.id === id)!, inHand)).toBe(title);
  });

  it.each([
    [undefined, "Кружка", null],
    ["   ", "Кружка", null],
    [" Кружка ", "Кружка", null],
    ["  Чашка ", "Кружка", "Чашка"],
  ])("rename %j of %s posts %j", (typed, stored, expected) => {
    expect(renameTarget(typed, stored)).toBe(expected);
  });
});

describe("focus", () => {
  it.each([
    // The inspector closed by its key: the item's own cell.
    [["1", "2", "3"], "2", false, "2"],
    // The item leaves the list (deleted, hidden, restored): the cell that takes its place.
    [["1", "2", "3"], "2", true, "3"],
    [["1", "2", "3"], "3", true, "2"],
    [["1", "2", "3"], "1", true, "2"],
    // The last cell goes, or the item had no cell (the filter hides it): none.
    [["5"], "5", true, null],
    [["1", "2"], "9", false, null],
    [["1", "2"], "9", true, null],
  ])("cells %j, inspector of %s closing (leaving: %s): %j", (shown, id, leaving, cell) => {
    expect(cellAfterClosing(shown, id, leaving)).toBe(cell);
  });

  it.each([
    ["ArrowDown", -1, 0],
    ["ArrowDown", 1, 2],
    ["ArrowDown", 3, 0],
    ["ArrowUp", -1, 3],
    ["ArrowUp", 2, 1],
    ["ArrowUp", 0, 3],
    ["Home", 2, 0],
    ["End", 0, 3],
    ["Enter", 1, null],
    ["a", 1, null],
  ])("in a menu of four, %s from entry %i moves to %j", (key, current, next) => {
    expect(menuEntryAfter(key, current, 4)).toBe(next);
  });

  it("a menu without an entry to focus moves nowhere", () => {
    expect(menuEntryAfter("ArrowDown", -1, 0)).toBeNull();
  });
});
