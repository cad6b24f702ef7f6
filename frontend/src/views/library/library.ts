// Decisions of the library tab and the item inspector that need no DOM: reading items from the
// state document, filters, HQ jobs, scale mapping, pad lists, selection, texts and focus.
import { itemIdText, sameItemId, record, type ItemId, type PadBinding, type StateDocument } from "../../lib";
import { normalizeCombo, firstFreePadCombo } from "../../lib/keyCombo";
import { SCALE_MAX, SCALE_MIN } from "../../lib/itemScale";
import { textOf } from "../../lib/scannerState";

// ---------------------------------------------------------------- items

export interface LibraryItem {
  id: ItemId;
  name: string;
  clean: string | undefined;
  ignored: boolean;
  donation: boolean;
  donorName: string;
  hqUpgraded: boolean;
  hqModel: string;
  hasAngleViews: boolean;
  /** Sent back whole with a new scale; null when the scanner left it out. */
  transform: Record<string, unknown> | null;
}

/** The state's items in their order; entries without a usable id are left out. */
export function libraryItems(state: StateDocument | undefined): LibraryItem[] {
  const list = state?.items;
  if (!Array.isArray(list)) return [];
  const out: LibraryItem[] = [];
  for (const entry of list) {
    const doc = record(entry);
    const id = itemIdText(doc?.id);
    if (!doc || id === null) continue;
    out.push({
      id,
      name: textOf(doc.name),
      clean: typeof doc.clean === "string" && doc.clean !== "" ? doc.clean : undefined,
      ignored: doc.ignored === true,
      donation: doc.source === "donation",
      donorName: textOf(doc.donor_name),
      hqUpgraded: doc.hq_upgraded === true,
      hqModel: textOf(doc.hq_model),
      hasAngleViews: doc.has_angle_views === true,
      transform: record(doc.transform),
    });
  }
  return out;
}

/** The id of the item in the hand, or null. */
export function visibleId(state: StateDocument | undefined): ItemId | null {
  return itemIdText(state?.visible);
}

// ---------------------------------------------------------------- filters

export type LibraryFilter = "all" | "hq" | "pad" | "donations" | "hidden";

export const filterButtons: ReadonlyArray<readonly [LibraryFilter, string]> = [
  ["all", "все"],
  ["hq", "HQ"],
  ["pad", "пэды"],
  ["donations", "донаты"],
  ["hidden", "скрытые"],
];

export function padOf(pads: readonly PadBinding[], id: ItemId): PadBinding | undefined {
  return pads.find((pad) => sameItemId(pad.item_id, id));
}

/** The pad's number (its place in the list, 1 to 4), or null. */
export function padNumber(pads: readonly PadBinding[], id: ItemId): number | null {
  const index = pads.slice(0, 4).findIndex((pad) => sameItemId(pad.item_id, id));
  return index < 0 ? null : index + 1;
}

export function filterItems(items: readonly LibraryItem[], filter: LibraryFilter, pads: readonly PadBinding[]): LibraryItem[] {
  if (filter === "hidden") return items.filter((item) => item.ignored);
  const active = items.filter((item) => !item.ignored);
  switch (filter) {
    case "hq":
      return active.filter((item) => item.hqUpgraded);
    case "pad":
      return active.filter((item) => padOf(pads, item.id) !== undefined);
    case "donations":
      return active.filter((item) => item.donation);
    default:
      return active.filter((item) => !item.donation);
  }
}

/** The filter buttons shown, each with its list's length; "скрытые" only while something is hidden. */
export function filterBar(
  items: readonly LibraryItem[],
  pads: readonly PadBinding[],
): Array<{ filter: LibraryFilter; text: string; count: number }> {
  const hidden = items.some((item) => item.ignored);
  return filterButtons
    .filter(([filter]) => filter !== "hidden" || hidden)
    .map(([filter, text]) => ({ filter, text, count: filterItems(items, filter, pads).length }));
}

export function emptyText(
  filter: LibraryFilter,
  scanKey: string,
): { title: string; text: string } {
  switch (filter) {
    case "hq":
      return { title: "HQ-предметов пока нет", text: `Покажите предмет камере и нажмите ${scanKey}.` };
    case "pad":
      return { title: "Пэды не назначены", text: "Выберите предмет и назначьте клавишу в строке «пэд» справа." };
    case "donations":
      return {
        title: "Предметов из донатов пока нет",
        text: "3D-предметы, которые зрители создают через DonationAlerts, появляются здесь и сохраняются в библиотеке.",
      };
    default:
      return { title: "Библиотека пуста", text: `Покажите предмет камере и нажмите ${scanKey}.` };
  }
}

// ---------------------------------------------------------------- selection

export const NARROW_WIDTH = 780;

/** What to select when the tab shows or the filtered list's length changes; null keeps the selection. */
export function autoSelection(selected: ItemId | null, filtered: readonly LibraryItem[], innerWidth: number): ItemId | null {
  if (selected !== null || innerWidth <= NARROW_WIDTH) return null;
  return filtered[0]?.id ?? null;
}

/**
 * The selection after the items changed: kept while the item is still there, else the first
 * of the filtered list, else nothing. `undefined` means "leave it as it is".
 */
export function reselection(
  selected: ItemId | null,
  items: readonly LibraryItem[],
  filtered: readonly LibraryItem[],
): ItemId | null | undefined {
  if (selected === null || items.some((item) => item.id === selected)) return undefined;
  return filtered[0]?.id ?? null;
}

// ---------------------------------------------------------------- HQ

export interface HqJob {
  status: string;
  message: string;
}

/** The last HQ job of the item, or null. */
export function itemJob(state: StateDocument | undefined, id: ItemId): HqJob | null {
  const jobs = state?.hq_jobs;
  if (!Array.isArray(jobs)) return null;
  let found: HqJob | null = null;
  for (const entry of jobs) {
    const job = record(entry);
    if (job && sameItemId(job.item_id, id)) found = { status: textOf(job.status), message: textOf(job.message) };
  }
  return found;
}

export function isHqJobActive(job: HqJob | null | undefined): boolean {
  return Boolean(job) && (job!.status === "searching" || job!.status === "generating");
}

// ---------------------------------------------------------------- scale

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const round2 = (value: number) => Math.round(value * 100) / 100;

export function scaleToSlider(scale: number): number {
  const s = clamp(scale, SCALE_MIN, SCALE_MAX);
  return s <= 1 ? ((s - 0.2) / 0.8) * 0.5 : 0.5 + ((s - 1) / 3) * 0.5;
}

export function sliderToScale(position: number): number {
  const p = clamp(position, 0, 1);
  return round2(p <= 0.5 ? 0.2 + (p / 0.5) * 0.8 : 1 + ((p - 0.5) / 0.5) * 3);
}

export function itemScale(item: LibraryItem): number {
  const scale = item.transform?.scale;
  return typeof scale === "number" && Number.isFinite(scale) ? scale : 1;
}

// ---------------------------------------------------------------- pads

export const MAX_PADS = 4;

export function padsWithout(pads: readonly PadBinding[], id: ItemId): PadBinding[] {
  return pads.filter((pad) => !sameItemId(pad.item_id, id));
}

/**
 * The pad the menu entry adds without a capture: the first free default key, when there is
 * one and fewer than four pads exist; null means a capture starts instead.
 */
export function menuPadCombo(pads: readonly PadBinding[], scanKey: string, clearKey: string): string | null {
  if (pads.length >= MAX_PADS) return null;
  return firstFreePadCombo([scanKey, clearKey, ...pads.map((pad) => pad.key)]);
}

/** What a captured key does: ignored (null), or the new pad list with this item's pad last. */
export function padsAfterCapture(
  pads: readonly PadBinding[],
  id: ItemId,
  combo: string,
  scanKey: string,
  clearKey: string,
): PadBinding[] | null {
  const form = normalizeCombo(combo);
  if (form === normalizeCombo(scanKey) || form === normalizeCombo(clearKey)) return null;
  const others = pads.filter((pad) => !sameItemId(pad.item_id, id) && normalizeCombo(pad.key) !== form).slice(0, MAX_PADS - 1);
  return [...others, { item_id: id, key: combo }];
}

/** The item a digit key 1 to 4 names through its pad, when that item is active. */
export function padDigitItem(digit: string, pads: readonly PadBinding[], items: readonly LibraryItem[]): LibraryItem | null {
  if (!/^[1-4]$/.test(digit)) return null;
  const pad = pads[Number(digit) - 1];
  if (!pad) return null;
  const item = items.find((entry) => sameItemId(entry.id, pad.item_id));
  return item && !item.ignored ? item : null;
}

// ---------------------------------------------------------------- texts

export function cellTitle(item: LibraryItem, inHand: boolean): string {
  if (item.ignored) return item.name;
  return `${item.name} · двойной клик — ${inHand ? "убрать" : "в руку"}`;
}

/** The trimmed name to post, or null when the typed text changes nothing. */
export function renameTarget(typed: string | undefined, stored: string): string | null {
  if (typed === undefined) return null;
  const trimmed = typed.trim();
  return trimmed !== "" && trimmed !== stored ? trimmed : null;
}

// ---------------------------------------------------------------- focus

/**
 * The grid cell that takes the focus when the inspector of `id` closes holding it: the item's
 * own cell, or when the item is leaving the list shown (deleted, hidden or restored) the cell
 * that takes its place (the next, or the previous after the last). Null when there is none.
 * `shown` are the ids of the grid's cells in order.
 */
export function cellAfterClosing(shown: readonly ItemId[], id: ItemId, leaving: boolean): ItemId | null {
  const index = shown.indexOf(id);
  if (index < 0) return null;
  if (!leaving) return id;
  return shown[index + 1] ?? shown[index - 1] ?? null;
}

/**
 * The menu entry the focus moves to on `key`, from entry `current` (-1 when none has it) of
 * `count`: the arrows step and wrap around, Home and End go to the ends. Null for other keys.
 */
export function menuEntryAfter(key: string, current: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return current < 0 ? 0 : (current + 1) % count;
    case "ArrowUp":
      return current < 0 ? count - 1 : (current - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}
