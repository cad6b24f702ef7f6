// The donation rules as the page edits them: a working copy shown at once, the copy the
// scanner last confirmed, and one chain through which every save and every test runs in the
// order of the clicks. A state document that still shows the rules from before a save never
// brings them back: the page waits for the scanner to report what it confirmed.
import { useEffect, useEffectEvent, useRef, useState } from "react";
import { postActionResult, type StateDocument } from "../../lib";
import type { RunTask } from "../../state/taskRunner";
import {
  LAST_SAVE_FAILED,
  RULES_NOT_CONFIRMED,
  donationObject,
  readRules,
  rulesText,
  testOutcome,
  type DonationRule,
  type RulesCopy,
} from "./donations";

const EMPTY: RulesCopy = { enabled: true, rules: [] };

export interface DonationRules {
  working: RulesCopy;
  /** Saves a new working copy; `success` is the toast of a confirmed save. */
  save: (next: RulesCopy, success?: string) => void;
  /** Tests a rule after every save clicked before it; `message` only for a text rule. */
  test: (ruleId: string, message: string | undefined) => void;
  /** The newest working copy, also when it has not been drawn yet. */
  latest: () => RulesCopy;
}

export function useDonationRules(state: StateDocument | undefined, task: RunTask): DonationRules {
  const scanner = readRules(donationObject(state));
  const scannerKey = scanner ? rulesText(scanner) : null;

  const [working, setWorking] = useState<RulesCopy>(() => scanner ?? EMPTY);
  // Everything below changes in event handlers and answers, never while drawing.
  const latest = useRef<RulesCopy>(working);
  const confirmed = useRef<RulesCopy>(working);
  const awaitedEcho = useRef<string | null>(null);
  const runningSaves = useRef(0);
  const changes = useRef(0);
  const chain = useRef<Promise<boolean>>(Promise.resolve(true));

  const show = (copy: RulesCopy) => {
    latest.current = copy;
    setWorking(copy);
  };

  // The scanner's rules of the newest state document, as text.
  const reported = useRef<string | null>(scannerKey);

  /** Takes the scanner's rules, unless a save of ours runs or its answer is not reported yet. */
  const follow = () => {
    const key = reported.current;
    if (key === null || runningSaves.current > 0) return;
    if (awaitedEcho.current !== null && awaitedEcho.current !== key) return;
    awaitedEcho.current = null;
    const copy = JSON.parse(key) as RulesCopy;
    confirmed.current = copy;
    if (rulesText(latest.current) !== key) show(copy);
  };

  const onReported = useEffectEvent((key: string | null) => {
    reported.current = key;
    follow();
  });
  useEffect(() => onReported(scannerKey), [scannerKey]);

  const save = (next: RulesCopy, success?: string) => {
    show(next);
    runningSaves.current += 1;
    const change = ++changes.current;
    chain.current = chain.current.then(async () => {
      const ok = await task(
        async () => {
          const answer = readRules(await postActionResult("/preview/da/rules", next));
          if (!answer) throw RULES_NOT_CONFIRMED;
          confirmed.current = answer;
          awaitedEcho.current = rulesText(answer);
        },
        { blocking: false, success },
      );
      runningSaves.current -= 1;
      // A newer change saves its own copy; only the last one puts the confirmed copy on show.
      if (change === changes.current) show(confirmed.current);
      // A document that reported the confirmed rules while the save ran still counts.
      follow();
      return ok;
    });
  };

  const test = (ruleId: string, message: string | undefined) => {
    const saveRunning = runningSaves.current > 0;
    chain.current = chain.current.then(async (lastSaveOk) => {
      await task(
        async () => {
          if (saveRunning && !lastSaveOk) throw LAST_SAVE_FAILED;
          const body = message === undefined ? { rule_id: ruleId } : { rule_id: ruleId, message };
          return testOutcome(await postActionResult("/preview/da/test", body));
        },
        { blocking: false, success: (outcome) => outcome },
      );
      return lastSaveOk;
    });
  };

  return { working, save, test, latest: () => latest.current };
}

/** The working copy with one rule's fields replaced (nothing when the rule is gone). */
export function withRuleChanged(copy: RulesCopy, id: string, fields: Partial<DonationRule>): RulesCopy | null {
  if (!copy.rules.some((rule) => rule.id === id)) return null;
  return { ...copy, rules: copy.rules.map((rule) => (rule.id === id ? { ...rule, ...fields } : rule)) };
}
