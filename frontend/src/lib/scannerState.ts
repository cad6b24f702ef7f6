// Readers of the scanner's state document that several parts of the page share: the item in
// hand, the running HQ job, the scanner's busy label, the offer, names and the item ids.
import { itemIdText, sameItemId } from "./itemId";
import { record } from "./record";
import type { ItemId, StateDocument } from "./types";

export const scannerStatusLabels: Readonly<Record<string, string>> = {
  capturing: "захват кадра…",
  judging: "распознавание…",
  generating: "генерация 3D…",
  adding_views: "сбор ракурсов…",
  draft_ready: "уточнение…",
};

function items(state: StateDocument | undefined): unknown[] | null {
  const list = state?.items;
  return Array.isArray(list) ? list : null;
}

/** The item whose id is the state's `visible`. */
export function itemInHand(state: StateDocument | undefined): Record<string, unknown> | null {
  if (!state || state.visible === undefined || state.visible === null) return null;
  for (const entry of items(state) ?? []) {
    const item = record(entry);
    if (item && sameItemId(item.id, state.visible)) return item;
  }
  return null;
}

/** The first HQ job that is searching or generating. */
export function runningHqJob(state: StateDocument | undefined): Record<string, unknown> | null {
  const jobs = state?.hq_jobs;
  if (!Array.isArray(jobs)) return null;
  for (const entry of jobs) {
    const job = record(entry);
    if (job && (job.status === "searching" || job.status === "generating")) return job;
  }
  return null;
}

export function busyLabel(state: StateDocument | undefined): string | null {
  const status = state?.status;
  return typeof status === "string" && Object.hasOwn(scannerStatusLabels, status) ? (scannerStatusLabels[status] ?? null) : null;
}

export function hasHqOffer(state: StateDocument | undefined): boolean {
  const offer = state?.hq_offer;
  return offer !== undefined && offer !== null && offer !== false;
}

/** Text of a value from a document, for places that show a name. */
export function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "bigint") return String(value);
  return "";
}

/** The ids of the state's items as decimal texts; null when the document has no usable list. */
export function stateItemIds(state: StateDocument | undefined): Set<ItemId> | null {
  const list = items(state);
  if (!list) return null;
  const ids = new Set<ItemId>();
  for (const entry of list) {
    const id = itemIdText(record(entry)?.id);
    if (id !== null) ids.add(id);
  }
  return ids;
}
