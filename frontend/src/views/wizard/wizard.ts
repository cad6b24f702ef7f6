// Decisions of the first-run wizard that need no DOM: the steps and their labels, which item
// is the test item, the privacy preview's texts, the scale buttons, the pads after a capture,
// and the chime.
import { itemIdText, sameItemId, record, type PadBinding, type StateDocument } from "../../lib";
import { SCALE_STEP, committedScale } from "../../lib/itemScale";
import { firstFreePadCombo, normalizeCombo } from "../../lib/keyCombo";
import {
  BLENDER_ENGINE,
  blenderEfforts,
  engineOptionIds,
  hqEngines,
  type BlenderEffort,
  type HqEngine,
} from "../../lib/hqEngines";
import { fullFrame, presetMarked, sameRect, zonePresets, type Rect, type Zone } from "../../lib/zone";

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

export function blenderReady(state: StateDocument | undefined): boolean {
  const status = record(state?.blender_status);
  if (status) return status.installed === true;
  return engineOptionIds(state).includes(BLENDER_ENGINE);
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

export const SCALE_SLIDER_MIN = 0.4;
export const SCALE_SLIDER_MAX = 2;

/** The "−" and "+" keys: 0.05 a step, within 0.2 … 4, two decimals. */
export function scaleStep(scale: number, direction: -1 | 1): number {
  return committedScale(scale + direction * SCALE_STEP);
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

/** How the viewfinder draws the zone: the whole-frame zone dashed at a fixed inset. */
export function zoneBox(zone: Zone): { rect: Rect; dashed: boolean; tag: string } {
  const whole = !zone.enabled || sameRect(zone, fullFrame);
  const tag = zonePresets.find((preset) => presetMarked(preset, zone))?.label ?? "зона скана";
  return whole ? { rect: { x: 0.04, y: 0.06, w: 0.92, h: 0.88 }, dashed: true, tag } : { rect: zone, dashed: false, tag };
}

// ---------------------------------------------------------------- HQ engines

export interface WizardEngine extends HqEngine {
  description: string;
  recommended: boolean;
}

/** The wizard's own words for the library's engines. */
const engineWords: Readonly<Record<string, Pick<WizardEngine, "description" | "recommended">>> = {
  [BLENDER_ENGINE]: { description: "Стекло, чёткие надписи и точная форма", recommended: true },
  "fal-ai/hyper3d/rodin/v2.5/fast": { description: "Быстрый универсальный PBR", recommended: false },
  "tripo3d/tripo/v2.5/image-to-3d": { description: "Сложные детали и органика", recommended: false },
};

/** The HQ engines the wizard offers, in the library's order, with the wizard's own words. */
export const wizardEngines: readonly WizardEngine[] = hqEngines.map((engine) => ({
  ...engine,
  ...(engineWords[engine.id] ?? { description: "", recommended: false }),
}));

const effortHints: Readonly<Record<BlenderEffort, string>> = {
  auto: "Само определяет сложность предмета и подбирает нужный режим",
  low: "Ускоренная генерация по сниженной цене",
  medium: "Максимальная точность силуэта и мелких деталей",
};

/** The library's Didezev Uredu efforts, each with the hint the wizard shows under them. */
export const blenderEffortRows: ReadonlyArray<(typeof blenderEfforts)[number] & { hint: string }> = blenderEfforts.map((row) => ({
  ...row,
  hint: effortHints[row.id],
}));

/** The engines offered: the Didezev Uredu always, the others when the scanner lists them (or lists none). */
export function offeredEngines(state: StateDocument | undefined): WizardEngine[] {
  const ids = engineOptionIds(state);
  return wizardEngines.filter((engine) => engine.id === BLENDER_ENGINE || ids.length === 0 || ids.includes(engine.id));
}

/** Whether an installation answer reports the virtual camera "ready"; anything else, a missing status included, is a failure. */
export function virtualCameraReady(answer: unknown): boolean {
  const camera = record(record(answer)?.virtual_camera);
  return camera?.status === "ready";
}
