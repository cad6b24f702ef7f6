// The HQ engines the scanner may upgrade an item with, as the library and the wizard offer them,
// and the body of the "upgrade-hq" action.
import type { StateDocument } from "./types";
import { textOf } from "./scannerState";

export interface HqEngine {
  id: string;
  name: string;
  price: string;
}

export const BLENDER_ENGINE = "blender-agent/codex";

export const hqEngines: readonly HqEngine[] = [
  { id: BLENDER_ENGINE, name: "Didezev Uredu", price: "~$0.08–$0.19" },
  { id: "fal-ai/hyper3d/rodin/v2.5/fast", name: "Rodin v2.5 Fast", price: "~$0.14" },
  { id: "tripo3d/tripo/v2.5/image-to-3d", name: "Tripo v2.5", price: "~$0.34" },
];

export type BlenderEffort = "auto" | "low" | "medium";

export const blenderEfforts: ReadonlyArray<{ id: BlenderEffort; label: string; price: string }> = [
  { id: "auto", label: "авто", price: "~$0.08–$0.19" },
  { id: "low", label: "быстро", price: "~$0.08" },
  { id: "medium", label: "макс", price: "~$0.19" },
];

export function engineLabel(id: string | undefined | null): string {
  if (!id) return "HQ";
  if (id.includes("rodin")) return "Rodin v2.5";
  if (id.includes("tripo")) return "Tripo v2.5";
  if (id.includes("blender")) return "Didezev Uredu";
  return id;
}

/** The engine ids the scanner accepts: the first element of each `model_3d_options` entry. */
export function engineOptionIds(state: StateDocument | undefined): string[] {
  const options = state?.model_3d_options;
  if (!Array.isArray(options)) return [];
  const ids: string[] = [];
  for (const entry of options) {
    const first = Array.isArray(entry) ? entry[0] : undefined;
    if (typeof first === "string") ids.push(first);
  }
  return ids;
}

export interface EngineChoice {
  /** The rows of `hqEngines` the scanner offers, in the table's order. */
  available: HqEngine[];
  /** The engine id a click would use. */
  inUse: string;
  /** Whether the scanner accepts `inUse`. */
  accepted: boolean;
  /** The price shown, or null. */
  price: string | null;
  /** The engine's name, or its id when it is not in the table. */
  name: string;
}

export function engineChoice(
  state: StateDocument | undefined,
  chosen: string | undefined,
  effort: BlenderEffort,
): EngineChoice {
  const ids = engineOptionIds(state);
  const available = hqEngines.filter((engine) => ids.includes(engine.id));
  const defaultHq = textOf(state?.default_hq_model_3d);
  const fallback =
    available.find((engine) => engine.id === defaultHq)?.id ?? available[0]?.id ?? (defaultHq || textOf(state?.default_model_3d));
  const inUse = chosen !== undefined && ids.includes(chosen) ? chosen : fallback;
  const row = hqEngines.find((engine) => engine.id === inUse);
  const effortPrice = blenderEfforts.find((entry) => entry.id === effort)?.price ?? null;
  return {
    available,
    inUse,
    accepted: ids.includes(inUse),
    price: row ? (row.id === BLENDER_ENGINE ? effortPrice : row.price) : null,
    name: row ? row.name : inUse,
  };
}

/** The body of "upgrade-hq"; the effort goes along only for the Didezev Uredu engine. */
export function upgradeBody(engine: string, effort: BlenderEffort): Record<string, unknown> {
  const body: Record<string, unknown> = { model_3d: engine, use_web_refs: true };
  if (engine === BLENDER_ENGINE) body.blender_effort = effort;
  return body;
}
