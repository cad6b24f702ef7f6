// Decisions of the donations page that need no DOM: reading the scanner's donation object and
// its answers, new rules, the clamps of the rule fields, the account texts.
import type { StateDocument } from "../../lib";
import { itemIdText, record } from "../../lib";

/** A field of a donation document as text: nothing for a missing one. */
export const fieldText = (value: unknown): string => (typeof value === "string" ? value : value === null || value === undefined ? "" : String(value));

export type MatchType = "min_amount" | "exact_amount" | "keyword" | "any";
export type RuleAction = "show_item" | "random_item" | "generate_from_text" | "clear_hand";

/** A donation rule; fields the page does not know travel back to the scanner unchanged. */
export interface DonationRule {
  id: string;
  enabled: boolean;
  match_type: MatchType | string;
  min_amount: number;
  keyword: string;
  action: RuleAction | string;
  item_id: unknown;
  duration_sec: number;
  [field: string]: unknown;
}

/** What a rule save sends and what the scanner confirms. */
export interface RulesCopy {
  enabled: boolean;
  rules: DonationRule[];
}

export const matchTypeOptions: ReadonlyArray<readonly [MatchType, string]> = [
  ["min_amount", "от суммы ₽"],
  ["exact_amount", "точная сумма ₽"],
  ["keyword", "слово в тексте"],
  ["any", "любой донат"],
];

export const actionOptions: ReadonlyArray<readonly [RuleAction, string]> = [
  ["show_item", "предмет в руку"],
  ["random_item", "случайный предмет"],
  ["generate_from_text", "создать 3D из текста"],
  ["clear_hand", "убрать из руки"],
];

export const durationOptions: ReadonlyArray<readonly [number, string]> = [
  [0, "держать"],
  [10, "10 сек"],
  [20, "20 сек"],
  [30, "30 сек"],
  [60, "60 сек"],
];

export const AMOUNT_MAX = 1_000_000;
export const KEYWORD_MAX = 80;
export const TEST_TEXT_MAX = 2000;

export const RULES_NOT_CONFIRMED = "Сканер не подтвердил сохранение правил.";
export const TEST_NO_OUTCOME = "Сканер не вернул результат теста.";
export const LAST_SAVE_FAILED = "Последнее изменение правила не сохранилось.";

/** The state document's donation object, or null when it has none. */
export function donationObject(state: StateDocument | undefined): Record<string, unknown> | null {
  return record(state?.donationalerts);
}

/**
 * `enabled` and `rules` of a scanner document (the state's donation object or the answer of a
 * rule save), or null when it is not of that shape. Rules that are not objects with a text
 * id cannot be edited or tested and are refused with the rest.
 */
export function readRules(value: unknown): RulesCopy | null {
  const doc = record(value);
  if (!doc || typeof doc.enabled !== "boolean" || !Array.isArray(doc.rules)) return null;
  const rules: DonationRule[] = [];
  for (const entry of doc.rules) {
    const rule = record(entry);
    if (!rule || typeof rule.id !== "string") return null;
    rules.push(rule as DonationRule);
  }
  return { enabled: doc.enabled, rules };
}

/** The text form two copies are compared by. */
export const rulesText = (copy: RulesCopy): string => JSON.stringify({ enabled: copy.enabled, rules: copy.rules });

/** "r_" and seven random base-36 characters, from the page's cryptographic random source. */
export function newRuleId(fill: (bytes: Uint8Array) => Uint8Array = (bytes) => crypto.getRandomValues(bytes)): string {
  const alphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
  let id = "";
  while (id.length < 7) {
    for (const byte of fill(new Uint8Array(16))) {
      // 252 = 7 × 36: bytes above it would favour the first characters.
      if (byte < 252 && id.length < 7) id += alphabet[byte % 36];
    }
  }
  return `r_${id}`;
}

/** The active (not hidden) library items of the state document, in its order. */
export function activeItems(state: StateDocument | undefined): Array<{ id: unknown; key: string; name: string }> {
  const items = Array.isArray(state?.items) ? state.items : [];
  const active: Array<{ id: unknown; key: string; name: string }> = [];
  for (const entry of items) {
    const item = record(entry);
    if (!item || item.ignored === true) continue;
    const key = itemIdText(item.id);
    if (key === null) continue;
    active.push({ id: item.id, key, name: typeof item.name === "string" ? item.name : key });
  }
  return active;
}

/** A new rule: from 100 ₽, the first active item in the hand for 20 s, or a random one. */
export function newRule(id: string, firstActiveItem: unknown | undefined): DonationRule {
  const withItem = firstActiveItem !== undefined;
  return {
    id,
    enabled: true,
    match_type: "min_amount",
    min_amount: 100,
    keyword: "",
    action: withItem ? "show_item" : "random_item",
    item_id: withItem ? firstActiveItem : null,
    duration_sec: 20,
  };
}

/** The amount a left amount field saves: empty or not a number is 0; fractions stay. */
export function amountFromText(input: string): number {
  const value = Number(input.trim());
  if (!Number.isFinite(value)) return 0;
  return Math.min(AMOUNT_MAX, Math.max(0, value));
}

/** The fields a change of the action brings: an item only for "show_item". */
export function withAction(rule: DonationRule, action: string): Partial<DonationRule> {
  return { action, item_id: action === "show_item" ? rule.item_id : null };
}

/** The answer of a rule test: its outcome as text, or a failure when it has none. */
export function testOutcome(answer: unknown): string {
  const doc = record(answer);
  if (!doc || !("outcome" in doc) || doc.outcome === null || doc.outcome === undefined) throw TEST_NO_OUTCOME;
  return typeof doc.outcome === "string" ? doc.outcome : JSON.stringify(doc.outcome);
}

// ---------------------------------------------------------------- account

const money = (value: unknown): string => (typeof value === "number" && Number.isFinite(value) ? value.toFixed(2) : "—");

/** The fixed prefix every cloud key starts with, shown when the scanner sends no hint. */
export const CLOUD_KEY_PREFIX = "pm-";

export function keyHintText(account: Record<string, unknown>): string {
  const hint = typeof account.key_hint === "string" ? account.key_hint : "";
  return `Ключ ${hint || `${CLOUD_KEY_PREFIX}…`}`;
}

export const balanceLabel = (account: Record<string, unknown>): string => `Баланс: $${money(account.balance_usd)}`;

/** The cloud services that have keys on the server, in the order they are named. */
export function readyServices(account: Record<string, unknown>): string[] {
  const services: string[] = [];
  if (account.openai_ready === true) services.push("OpenAI");
  else if (account.chat_ready === true) services.push("Chat AI");
  if (account.ziz_ready === true) services.push("Ziz Vision");
  if (account.fal_ready === true) services.push("fal.ai");
  return services;
}

export function balanceHint(account: Record<string, unknown>): string {
  const spent = `Потрачено $${money(account.spent_usd)} из $${money(account.limit_usd)}`;
  const services = readyServices(account);
  return services.length > 0 ? `${spent} · ${services.join(" + ")}` : `${spent} · ключи на сервере пока не заданы`;
}

/**
 * The sign-in address, only when it is an https address: anything else (a script address,
 * a local file, plain http) is never offered as a link.
 */
export function safeAuthUrl(value: unknown): string | null {
  if (typeof value !== "string" || value === "") return null;
  try {
    const url = new URL(value);
    return url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}
