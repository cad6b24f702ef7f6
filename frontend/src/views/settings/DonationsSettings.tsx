// The donations page: the DonationAlerts account with the cloud balance, the rules by which a
// donation puts an item into the avatar's hand, and the last donations. Everything lives in
// the scanner; the page forwards and shows. Donor texts are shown as text only.
import { useState, type KeyboardEvent } from "react";
import { Button, Input, Select, Row, Section, Switch, itemIdText, type StateDocument } from "../../lib";
import { Gift, Play, Plus, Sparkles, Trash } from "../../lib/icons";
import { useStudio, useStudioActions } from "../../state/studioContext";
import type { RunTask } from "../../state/taskRunner";
import {
  AMOUNT_MAX,
  KEYWORD_MAX,
  TEST_TEXT_MAX,
  actionOptions,
  activeItems,
  amountFromText,
  donationObject,
  durationOptions,
  matchTypeOptions,
  newRule,
  newRuleId,
  fieldText,
  withAction,
  type DonationRule,
} from "./donations";
import { DonationAccount, RecentDonations } from "./DonationAccount";
import { useDonationRules, withRuleChanged } from "./useDonationRules";

type Field = "amount" | "keyword" | "test";

export function DonationsSettings() {
  const { state, busy } = useStudio("state", "busy");
  const { task } = useStudioActions();
  if (!state) {
    return (
      <div className="stack">
        <Section title="DonationAlerts и аккаунт Pelmox" icon={Gift}>
          <p className="note">Запустите сканер, чтобы подключить DonationAlerts и настроить правила донатов.</p>
        </Section>
      </div>
    );
  }
  return <DonationsPage state={state} busy={busy} task={task} />;
}

function DonationsPage({ state, busy, task }: { state: StateDocument; busy: boolean; task: RunTask }) {
  const da = donationObject(state) ?? {};
  const rules = useDonationRules(state, task);
  const [unsaved, setUnsaved] = useState<Record<string, string>>({});
  const items = activeItems(state);

  const fieldKey = (id: string, field: Field) => `${id}\u0000${field}`;
  const setField = (id: string, field: Field, value: string) => setUnsaved((all) => ({ ...all, [fieldKey(id, field)]: value }));
  const dropField = (id: string, field: Field) =>
    setUnsaved((all) => {
      const next = { ...all };
      delete next[fieldKey(id, field)];
      return next;
    });

  const changeRule = (id: string, fields: Partial<DonationRule>) => {
    const next = withRuleChanged(rules.latest(), id, fields);
    if (next) rules.save(next);
  };

  /** A left amount or keyword field: its text is dropped, and saved when it changes the rule. */
  const leaveField = (id: string, field: "amount" | "keyword", text: string | undefined) => {
    dropField(id, field);
    if (text === undefined) return;
    const rule = rules.latest().rules.find((r) => r.id === id);
    if (!rule) return;
    if (field === "keyword") {
      const keyword = text.trim();
      if (keyword !== rule.keyword) changeRule(id, { keyword });
    } else {
      const amount = amountFromText(text);
      if (amount !== rule.min_amount) changeRule(id, { min_amount: amount });
    }
  };

  const addRule = () => {
    const copy = rules.latest();
    rules.save({ ...copy, rules: [...copy.rules, newRule(newRuleId(), items[0]?.id)] }, "Правило добавлено.");
  };

  const deleteRule = (id: string) => {
    const copy = rules.latest();
    rules.save({ ...copy, rules: copy.rules.filter((rule) => rule.id !== id) });
  };

  const testRule = (rule: DonationRule) => {
    const message = rule.action === "generate_from_text" ? (unsaved[fieldKey(rule.id, "test")] ?? "") : undefined;
    rules.test(rule.id, message);
  };

  const { working } = rules;

  return (
    <div className="stack">
      <DonationAccount da={da} busy={busy} task={task} />

      <Section
        title="Правила донатов"
        icon={Sparkles}
        actions={
          <Button type="button" className="key ghost sm" disabled={busy} onClick={addRule}>
            <Plus size={13} /> Добавить правило
          </Button>
        }
      >
        <Row label="Реагировать на донаты" hint="Автоматически выдавать 3D-предмет в руку Warudo при новом донате">
          <Switch
            label="Реагировать на донаты"
            checked={working.enabled}
            disabled={busy}
            onChange={() => {
              const copy = rules.latest();
              rules.save({ ...copy, enabled: !copy.enabled });
            }}
          />
        </Row>
        {working.rules.length === 0 ? (
          <p className="note">Правил пока нет. Нажмите «Добавить правило», чтобы связать сумму или слово в донате с предметом из библиотеки.</p>
        ) : (
          working.rules.map((rule) => (
            <RuleBlock
              key={rule.id}
              rule={rule}
              items={items}
              busy={busy}
              unsaved={(field) => unsaved[fieldKey(rule.id, field)]}
              onType={(field, value) => setField(rule.id, field, value)}
              onLeave={(field) => leaveField(rule.id, field, unsaved[fieldKey(rule.id, field)])}
              onChange={(fields) => changeRule(rule.id, fields)}
              onTest={() => testRule(rule)}
              onDelete={() => deleteRule(rule.id)}
            />
          ))
        )}
      </Section>

      <RecentDonations events={da.recent_events} />
    </div>
  );
}

interface RuleBlockProps {
  rule: DonationRule;
  items: Array<{ id: unknown; key: string; name: string }>;
  busy: boolean;
  unsaved: (field: Field) => string | undefined;
  onType: (field: Field, value: string) => void;
  onLeave: (field: "amount" | "keyword") => void;
  onChange: (fields: Partial<DonationRule>) => void;
  onTest: () => void;
  onDelete: () => void;
}

function RuleBlock({ rule, items, busy, unsaved, onType, onLeave, onChange, onTest, onDelete }: RuleBlockProps) {
  const match = fieldText(rule.match_type);
  const action = fieldText(rule.action);
  const amount = typeof rule.min_amount === "number" ? rule.min_amount : 0;
  const withAmount = match === "min_amount" || match === "exact_amount" || match === "keyword";
  const ruleItem = itemIdText(rule.item_id);
  const shownItem = ruleItem !== null && items.some((item) => item.key === ruleItem) ? ruleItem : "";
  const blurOnEnter = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") event.currentTarget.blur();
  };

  return (
    <div className="da-rule">
      <div className="da-rule-line">
        <Select
          className="select-box"
          aria-label="Условие доната"
          value={match}
          disabled={busy}
          onChange={(event) => onChange({ match_type: event.currentTarget.value })}
        >
          {matchTypeOptions.map(([value, text]) => (
            <option key={value} value={value}>
              {text}
            </option>
          ))}
        </Select>
        {withAmount && (
          <>
            {match === "keyword" && <span className="note sm">от ₽</span>}
            <Input
              className="select-box da-amount"
              type="number"
              min={0}
              max={AMOUNT_MAX}
              aria-label={match === "keyword" ? "От ₽ (необязательно)" : "Сумма в рублях"}
              value={unsaved("amount") ?? (match === "keyword" && amount === 0 ? "" : String(amount))}
              disabled={busy}
              onChange={(event) => onType("amount", event.currentTarget.value)}
              onBlur={() => onLeave("amount")}
              onKeyDown={blurOnEnter}
            />
          </>
        )}
        {match === "keyword" && (
          <Input
            className="select-box da-keyword"
            type="text"
            maxLength={KEYWORD_MAX}
            placeholder="слово, например: утка"
            aria-label="Ключевое слово"
            value={unsaved("keyword") ?? fieldText(rule.keyword)}
            disabled={busy}
            onChange={(event) => onType("keyword", event.currentTarget.value)}
            onBlur={() => onLeave("keyword")}
            onKeyDown={blurOnEnter}
          />
        )}
        <Select
          className="select-box"
          aria-label="Действие"
          value={action}
          disabled={busy}
          onChange={(event) => onChange(withAction(rule, event.currentTarget.value))}
        >
          {actionOptions.map(([value, text]) => (
            <option key={value} value={value}>
              {text}
            </option>
          ))}
        </Select>
      </div>
      <div className="da-rule-line">
        {action === "show_item" && (
          <Select
            className="select-box"
            aria-label="Предмет из библиотеки"
            value={shownItem}
            disabled={busy || items.length === 0}
            onChange={(event) => {
              const key = event.currentTarget.value;
              onChange({ item_id: key === "" ? null : (items.find((item) => item.key === key)?.id ?? null) });
            }}
          >
            <option value="">Выберите предмет…</option>
            {items.map((item) => (
              <option key={item.key} value={item.key}>
                {item.name}
              </option>
            ))}
          </Select>
        )}
        {action !== "clear_hand" && (
          <Select
            className="select-box da-duration"
            aria-label="Длительность показа"
            value={String(rule.duration_sec)}
            disabled={busy}
            onChange={(event) => onChange({ duration_sec: Number(event.currentTarget.value) })}
          >
            {durationOptions.map(([value, text]) => (
              <option key={value} value={String(value)}>
                {text}
              </option>
            ))}
          </Select>
        )}
        {action === "generate_from_text" && (
          <Input
            className="select-box da-test-text"
            type="text"
            maxLength={TEST_TEXT_MAX}
            placeholder="Напр.: держи золотой банан в очках"
            aria-label="Текст тестового доната"
            value={unsaved("test") ?? ""}
            disabled={busy}
            onChange={(event) => onType("test", event.currentTarget.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") onTest();
            }}
          />
        )}
        <span className="sp" />
        <Button type="button" className="key sm" title="Проверить правило прямо сейчас в Warudo" disabled={busy} onClick={onTest}>
          <Play size={13} /> Тест
        </Button>
        <Button type="button" className="key ghost sm" aria-label="Удалить правило" disabled={busy} onClick={onDelete}>
          <Trash size={13} />
        </Button>
      </div>
      {action === "generate_from_text" && <p className="note sm">ИИ проверяет текст → фото → итерации 1–2 → Didezev Uredu HQ</p>}
    </div>
  );
}
