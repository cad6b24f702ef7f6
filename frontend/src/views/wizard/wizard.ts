// Decisions of the first-run wizard that need no DOM: the steps and their labels, which item
// is the test item, the privacy preview's texts, the scale buttons, the pads after a capture,
// and the chime.
import { itemIdText, sameItemId, type PadBinding, type StateDocument } from "../../lib";
import { firstFreePadCombo, normalizeCombo } from "../../lib/keyCombo";

export interface OnboardingStep {
  id: number;
  code: string;
  label: string;
}

export const onboardingSteps: readonly OnboardingStep[] = [
  { id: 0, code: "01", label: "старт" },
  { id: 1, code: "02", label: "первые настройки" },
  { id: 2, code: "03", label: "камера" },
  { id: 3, code: "04", label: "модель" },
  { id: 4, code: "05", label: "hq" },
  { id: 5, code: "06", label: "эффекты" },
  { id: 6, code: "07", label: "пэды" },
];

export const LAST_STEP = onboardingSteps.length - 1;

const record = (value: unknown): Record<string, unknown> | null =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

/** The scanner's items that are not hidden, in its order. */
export function activeStateItems(state: StateDocument | undefined): Array<Record<string, unknown>> {
  const items = Array.isArray(state?.items) ? state.items : [];
  return items.map(record).filter((item): item is Record<string, unknown> => item !== null && item.ignored !== true && itemIdText(item.id) !== null);
}

/** The ids of every item of a state document, as text: what the wizard found on first sight. */
export function knownItemIds(state: StateDocument): Set<string> {
  const items = Array.isArray(state.items) ? state.items : [];
  const ids = new Set<string>();
  for (const item of items) {
    const id = itemIdText(record(item)?.id);
    if (id !== null) ids.add(id);
  }
  return ids;
}

/** The first item of a later state that was not there at first sight, or null. */
export function newTestItemId(state: StateDocument, known: ReadonlySet<string>): string | null {
  for (const item of activeStateItems(state)) {
    const id = itemIdText(item.id);
    if (id !== null && !known.has(id)) return id;
  }
  return null;
}

/**
 * The test item: the detected one while it is not hidden; without one, on steps 4 to 6 only,
 * the first item that is not hidden.
 */
export function testItem(state: StateDocument | undefined, testId: string | null, step: number): Record<string, unknown> | null {
  const items = activeStateItems(state);
  if (testId !== null) return items.find((item) => sameItemId(item.id, testId)) ?? null;
  return step >= 4 ? (items[0] ?? null) : null;
}

export const pluginCurrent = (plugin: Record<string, unknown> | undefined): boolean =>
  plugin?.status === "up_to_date" || plugin?.status === "installed";

export const BLENDER_AGENT = "blender-agent/codex";

/** The ids of the scanner's 3-D engines (`model_3d_options` entries start with the id). */
export function modelOptionIds(state: StateDocument | undefined): string[] {
  const options = Array.isArray(state?.model_3d_options) ? state.model_3d_options : [];
  return options.map((option) => (Array.isArray(option) ? option[0] : option)).filter((id): id is string => typeof id === "string");
}

export function blenderReady(state: StateDocument | undefined): boolean {
  const status = record(state?.blender_status);
  if (status) return status.installed === true;
  return modelOptionIds(state).includes(BLENDER_AGENT);
}

/** The footer's forward key on steps 1 to 6. */
export function forwardLabel(step: number, warudoConnected: boolean, hasTestItem: boolean): string {
  if (step === LAST_STEP) return "Открыть Pelmox →";
  if (step === 1 && !warudoConnected) return "Настрою позже →";
  if (step === 3 && !hasTestItem) return "Пропустить скан →";
  return "Далее →";
}

/** A step counts as finished when it lies behind, or its own goal is reached. */
export function stepDone(id: number, current: number, goals: { warudoReady: boolean; hasTestItem: boolean }): boolean {
  if (id < current) return true;
  if (id === 1) return goals.warudoReady;
  if (id === 3) return goals.hasTestItem;
  return false;
}

// ---------------------------------------------------------------- privacy preview

export const PRIVACY_FAILED = "Не удалось получить статус проверки приватности.";
const DEFAULT_NOTE = "Поднесите любой предмет в руке — вырежем фон, лицо и руки локально.";

export interface PrivacyView {
  pill: string;
  led: "ok" | "tally" | "sb" | null;
  /** The approved picture, or null when the stage shows the title and note instead. */
  image: string | null;
  title: string;
  note: string;
  border: "ok" | "tally" | null;
}

const privacyTexts: Record<string, { pill: string; title: string }> = {
  rejected: { pill: "кадр заблокирован локально", title: "Кадр не прошёл проверку" },
  no_object: { pill: "рука видна · ищем предмет", title: "Рука видна — ищем предмет" },
  no_hand: { pill: "ожидание руки в кадре", title: "Предмет пока не виден" },
  loading: { pill: "загрузка моделей приватности", title: "Готовим локальные модели…" },
  busy: { pill: "идёт сканирование", title: "Идёт сканирование" },
  unavailable: { pill: "только в боевом режиме", title: "Доступно в обычном режиме" },
};

export function privacyView(result: Record<string, unknown> | null, loading: boolean, scannerPresent: boolean): PrivacyView {
  if (!scannerPresent) {
    return {
      pill: "сканер запускается",
      led: "sb",
      image: null,
      title: "Сканер ещё запускается",
      note: "Как только сканер запустится, покажи предмет камере — здесь появится ровно то изображение, которое отправится в 3D.",
      border: null,
    };
  }
  const status = typeof result?.status === "string" ? result.status : "";
  const message = typeof result?.message === "string" && result.message !== "" ? result.message : DEFAULT_NOTE;
  const image = typeof result?.image === "string" && result.image !== "" ? result.image : null;
  const waiting = loading ? "проверяем кадр…" : "ожидание кадра";
  const led: PrivacyView["led"] =
    status === "approved" ? "ok" : status === "rejected" || status === "error" ? "tally" : status === "no_hand" || status === "unavailable" ? null : "sb";
  if (status === "approved") {
    return { pill: "кадр одобрен · именно это уйдёт в сеть", led, image, title: "Проверяем кадр с камеры…", note: message, border: "ok" };
  }
  const known = privacyTexts[status];
  if (known) return { pill: known.pill, led, image: null, title: known.title, note: message, border: status === "rejected" ? "tally" : null };
  if (status === "error") return { pill: waiting, led, image: null, title: "Ошибка проверки", note: message, border: null };
  return { pill: waiting, led, image: null, title: "Проверяем кадр с камеры…", note: message, border: null };
}

// ---------------------------------------------------------------- scale

export const SCALE_MIN = 0.2;
export const SCALE_MAX = 4;
export const SCALE_SLIDER_MIN = 0.4;
export const SCALE_SLIDER_MAX = 2;

/** The "−" and "+" keys: 0.05 a step, within 0.2 … 4, two decimals. */
export function scaleStep(scale: number, direction: -1 | 1): number {
  const next = Math.min(SCALE_MAX, Math.max(SCALE_MIN, scale + direction * 0.05));
  return Math.round(next * 100) / 100;
}

export const sliderScale = (scale: number): number => Math.min(SCALE_SLIDER_MAX, Math.max(SCALE_SLIDER_MIN, scale));

export const scaleText = (scale: number): string => `${scale.toFixed(2)}×`;

// ---------------------------------------------------------------- pads

/** The free combination the pin key offers, or null when it must capture one instead. */
export function pinCombo(pads: readonly PadBinding[], scanKey: string, clearKey: string): string | null {
  if (pads.length >= 4) return null;
  return firstFreePadCombo([scanKey, clearKey, ...pads.map((pad) => pad.key)]);
}

/** A captured combination the wizard refuses silently: one of the two global keys. */
export function isGlobalCombo(combo: string, scanKey: string, clearKey: string): boolean {
  const form = normalizeCombo(combo);
  return form === normalizeCombo(scanKey) || form === normalizeCombo(clearKey);
}

/**
 * The pads after a capture for the test item: the others without its binding and without the
 * same combination, the first three of them, then the new binding.
 */
export function padsWithCapture(pads: readonly PadBinding[], itemId: string, combo: string): PadBinding[] {
  const form = normalizeCombo(combo);
  const others = pads.filter((pad) => !sameItemId(pad.item_id, itemId) && normalizeCombo(pad.key) !== form);
  return [...others.slice(0, 3), { item_id: itemId, key: combo }];
}

// ---------------------------------------------------------------- chime

interface ToneContext {
  currentTime: number;
  destination: AudioNode;
  createOscillator(): OscillatorNode;
  createGain(): GainNode;
  close(): Promise<void>;
}

/**
 * Two sine tones that confirm a scan. Without an audio context nothing happens, and any
 * failure of the audio facility is ignored.
 */
export function playChime(makeContext: () => ToneContext | null = defaultAudioContext): void {
  try {
    const context = makeContext();
    if (!context) return;
    const now = context.currentTime;
    for (const [frequency, offset, peak] of [
      [659.25, 0.01, 0.22],
      [987.77, 0.09, 0.28],
    ] as const) {
      const start = now + offset;
      const oscillator = context.createOscillator();
      const gain = context.createGain();
      oscillator.type = "sine";
      oscillator.frequency.setValueAtTime(frequency, start);
      gain.gain.setValueAtTime(0.0001, start);
      gain.gain.linearRampToValueAtTime(peak, start + 0.008);
      gain.gain.exponentialRampToValueAtTime(0.0001, start + 0.26);
      oscillator.connect(gain);
      gain.connect(context.destination);
      oscillator.start(start);
      oscillator.stop(start + 0.28);
    }
    setTimeout(() => {
      context.close().catch(() => {});
    }, 500);
  } catch {
    // No sound is no failure.
  }
}

function defaultAudioContext(): ToneContext | null {
  const Context = (window as unknown as { AudioContext?: new () => ToneContext }).AudioContext;
  return Context ? new Context() : null;
}

// ---------------------------------------------------------------- scan zone

export interface ZoneRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface ScanZone extends ZoneRect {
  enabled: boolean;
  mode: string;
}

export const fullFrame: ZoneRect = { x: 0, y: 0, w: 1, h: 1 };

export const zonePresets: ReadonlyArray<{ label: string; rect: ZoneRect; enabled: boolean }> = [
  { label: "лево", rect: { x: 0.03, y: 0.15, w: 0.45, h: 0.7 }, enabled: true },
  { label: "центр", rect: { x: 0.25, y: 0.15, w: 0.5, h: 0.7 }, enabled: true },
  { label: "право", rect: { x: 0.52, y: 0.15, w: 0.45, h: 0.7 }, enabled: true },
  { label: "весь кадр", rect: fullFrame, enabled: false },
];

const finite = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

/** The scanner's zone, or null when its state has none (or one of another shape). */
export function readZone(state: StateDocument | undefined): ScanZone | null {
  const zone = record(state?.scan_zone);
  if (!zone) return null;
  const [x, y, w, h] = [finite(zone.x), finite(zone.y), finite(zone.w), finite(zone.h)];
  if (x === null || y === null || w === null || h === null) return null;
  return { x, y, w, h, enabled: zone.enabled !== false, mode: typeof zone.mode === "string" && zone.mode !== "" ? zone.mode : "new_only" };
}

/** Two rectangles are the same when each side differs by less than 0.01. */
export const sameRect = (a: ZoneRect, b: ZoneRect): boolean =>
  Math.abs(a.x - b.x) < 0.01 && Math.abs(a.y - b.y) < 0.01 && Math.abs(a.w - b.w) < 0.01 && Math.abs(a.h - b.h) < 0.01;

export function presetMatches(preset: (typeof zonePresets)[number], zone: ScanZone): boolean {
  if (!preset.enabled) return !zone.enabled || sameRect(zone, fullFrame);
  return zone.enabled && sameRect(zone, preset.rect);
}

/** How the viewfinder draws the zone: the whole-frame zone dashed at a fixed inset. */
export function zoneBox(zone: ScanZone): { rect: ZoneRect; dashed: boolean; tag: string } {
  const whole = !zone.enabled || sameRect(zone, fullFrame);
  const tag = zonePresets.find((preset) => presetMatches(preset, zone))?.label ?? "зона скана";
  return whole ? { rect: { x: 0.04, y: 0.06, w: 0.92, h: 0.88 }, dashed: true, tag } : { rect: zone, dashed: false, tag };
}

// ---------------------------------------------------------------- HQ engines

export interface WizardEngine {
  id: string;
  name: string;
  price: string;
  description: string;
  recommended: boolean;
}

/** The HQ engines the wizard offers, in the library's order, with the wizard's own words. */
export const wizardEngines: readonly WizardEngine[] = [
  { id: BLENDER_AGENT, name: "Didezev Uredu", price: "~$0.08–$0.19", description: "Стекло, чёткие надписи и точная форма", recommended: true },
  { id: "fal-ai/hyper3d/rodin/v2.5/fast", name: "Rodin v2.5 Fast", price: "~$0.14", description: "Быстрый универсальный PBR", recommended: false },
  { id: "tripo3d/tripo/v2.5/image-to-3d", name: "Tripo v2.5", price: "~$0.34", description: "Сложные детали и органика", recommended: false },
];

export type BlenderEffort = "auto" | "low" | "medium";

export const blenderEffortRows: ReadonlyArray<{ id: BlenderEffort; label: string; price: string; hint: string }> = [
  { id: "auto", label: "авто", price: "~$0.08–$0.19", hint: "Само определяет сложность предмета и подбирает нужный режим" },
  { id: "low", label: "быстро", price: "~$0.08", hint: "Ускоренная генерация по сниженной цене" },
  { id: "medium", label: "макс", price: "~$0.19", hint: "Максимальная точность силуэта и мелких деталей" },
];

/** The engines offered: the Didezev Uredu always, the others when the scanner lists them (or lists none). */
export function offeredEngines(state: StateDocument | undefined): WizardEngine[] {
  const ids = modelOptionIds(state);
  return wizardEngines.filter((engine) => engine.id === BLENDER_AGENT || ids.length === 0 || ids.includes(engine.id));
}

/** The body of the test item's "upgrade-hq": the effort only for the Didezev Uredu. */
export function upgradeRequest(engine: string, effort: BlenderEffort): Record<string, unknown> {
  return engine === BLENDER_AGENT ? { model_3d: engine, use_web_refs: true, blender_effort: effort } : { model_3d: engine, use_web_refs: true };
}
