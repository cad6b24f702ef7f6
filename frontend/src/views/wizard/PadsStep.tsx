// Step 6 of the wizard: the first quick pad, a global key that puts the test item into the hand.
import { ScannerImage, itemIdText, sameItemId, type PadBinding, type StateDocument } from "../../lib";
import { resumeHotkeys, useKeyCapture } from "../common/useKeyCapture";
import { DoneMark } from "./parts";
import { activeStateItems, isGlobalCombo, padsWithCapture, pinCombo } from "./wizard";

export interface PadsStepProps {
  state: StateDocument | undefined;
  item: Record<string, unknown> | null;
  pads: PadBinding[];
  onSavePads: (pads: PadBinding[]) => Promise<boolean>;
  scanKey: string;
  clearKey: string;
}

const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

export function PadsStep({ state, item, pads, onSavePads, scanKey, clearKey }: PadsStepProps) {
  const items = activeStateItems(state);
  const itemId = item ? itemIdText(item.id) : null;
  const binding = itemId !== null ? pads.find((pad) => sameItemId(pad.item_id, itemId)) : undefined;
  const free = pinCombo(pads, scanKey, clearKey);

  const capture = useKeyCapture<"pad">(
    (_target, combo) => {
      if (itemId === null) return void resumeHotkeys();
      void onSavePads(padsWithCapture(pads, itemId, combo)).finally(() => void resumeHotkeys());
    },
    (combo) => !isGlobalCombo(combo, scanKey, clearKey),
  );
  const capturing = capture.target !== null;

  const pin = () => {
    if (itemId === null) return;
    if (free !== null) void onSavePads([...pads, { item_id: itemId, key: free }]);
    else if (!capturing) capture.toggle("pad");
  };

  const previews = [0, 1, 2, 3].map((n) => {
    const pad = pads[n];
    const shown = pad ? items.find((i) => sameItemId(i.id, pad.item_id)) : n === 0 ? (item ?? undefined) : undefined;
    return { n, shown };
  });

  return (
    <div className="ob-center">
      <h1 className="ob-h1">Быстрые слоты на стрим</h1>
      <p className="ob-lead">Закрепи до 4 любимых вещей — доставай их одной клавишей поверх игры.</p>
      <div className="ob-pads">
        {previews.map(({ n, shown }) => (
          <div key={n} className={shown ? "ob-pad" : "ob-pad empty"}>
            <span className="ob-pad-num mono">{n + 1}</span>
            <span className="ob-pad-paper">{shown && <ScannerImage path={typeof shown.clean === "string" ? shown.clean : undefined} />}</span>
            <span className={shown ? "ob-pad-name" : "ob-pad-name mute"}>{shown ? textOf(shown.name) : "пусто"}</span>
          </div>
        ))}
      </div>
      {item && (
        <div className="ob-card ob-pad-row">
          <b className="ob-result-name">{textOf(item.name)}</b>
          <span className="sp" />
          {binding ? (
            <DoneMark text={` ${binding.key}`} />
          ) : (
            <button type="button" className="key primary sm" onClick={pin}>
              {free !== null ? `закрепить на ${free}` : "назначить клавишу"}
            </button>
          )}
          <button type="button" className={capturing ? "hk-btn rec" : "hk-btn"} onClick={() => capture.toggle("pad")}>
            {capturing ? "нажми клавишу…" : "клавиша"}
          </button>
        </div>
      )}
      {capture.hint !== null && (
        <p className="note sm capture-hint" role="status">
          {capture.hint}
        </p>
      )}
      <p className="note ob-keys">
        <span>
          <kbd>{scanKey}</kbd> скан
        </span>
        <span>
          <kbd>{clearKey}</kbd> убрать
        </span>
      </p>
    </div>
  );
}
