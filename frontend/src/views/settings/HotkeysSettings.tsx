// The hotkeys page: the global scan and clear keys (captured from the physical key and saved
// by the native side, which refuses what it cannot register) and the list of pad keys.
import { Button, Section, itemIdText, saveHotkeys, type StateDocument } from "../../lib";
import { Keyboard, RotateCcw } from "../../lib/icons";
import { useStudio, useStudioActions } from "../../state/studioContext";
import { resumeHotkeys, useKeyCapture } from "../common/useKeyCapture";

type Action = "scan" | "clear";

export const DEFAULT_SCAN_KEY = "F8";
export const DEFAULT_CLEAR_KEY = "F9";

/** The name a pad line shows: the item's name, or "P-" and its id when the item is not known. */
export function padItemName(state: StateDocument | undefined, itemId: string): string {
  const items = Array.isArray(state?.items) ? state.items : [];
  for (const entry of items) {
    const item = entry as Record<string, unknown> | null;
    if (item && typeof item === "object" && itemIdText(item.id) === itemId && typeof item.name === "string") return item.name;
  }
  return `P-${itemId}`;
}

export function HotkeysSettings() {
  const { state, backend, hotkeys, busy } = useStudio("state", "backend", "hotkeys", "busy");
  const { updateHotkeys, task } = useStudioActions();
  const scanKey = hotkeys?.scan_key ?? DEFAULT_SCAN_KEY;
  const clearKey = hotkeys?.clear_key ?? DEFAULT_CLEAR_KEY;
  const atDefaults = scanKey === DEFAULT_SCAN_KEY && clearKey === DEFAULT_CLEAR_KEY;
  const external = backend?.state === "running" && backend.managed === false;

  const capture = useKeyCapture<Action>((action, combo) => {
    const [scan, clear] = action === "scan" ? [combo, clearKey] : [scanKey, combo];
    let started = false;
    const save = async () => {
      started = true;
      try {
        updateHotkeys(await saveHotkeys(scan, clear));
      } finally {
        // Resumed before any toast: after a refused key the old keys are registered again.
        await resumeHotkeys();
      }
    };
    void task(save, `Горячая клавиша сохранена: ${combo}`).then(() => {
      // Another blocking action was running and the save was refused: resume all the same.
      if (!started) void resumeHotkeys();
    });
  });

  const resetKeys = () =>
    void task(async () => updateHotkeys(await saveHotkeys(DEFAULT_SCAN_KEY, DEFAULT_CLEAR_KEY)), "Клавиши сброшены на F8 и F9.");

  const keyRow = (action: Action, label: string, hint: string, key: string) => {
    const capturing = capture.target === action;
    const taken = hotkeys !== undefined && !external && hotkeys[action] === false;
    return (
      <div className="row krow">
        <div className="row-copy">
          <div className="row-label">{label}</div>
          <small className="row-hint">{hint}</small>
          {capturing && capture.hint !== null && (
            <small className="row-hint capture-hint" role="status">
              {capture.hint}
            </small>
          )}
        </div>
        <div className="row-control">
          {taken && <kbd className="is-warn">занята</kbd>}
          <Button
            type="button"
            className={capturing ? "key sm primary hk-capture" : "key sm hk-capture"}
            aria-pressed={capturing}
            disabled={busy || external}
            onClick={() => capture.toggle(action)}
          >
            {capturing ? "нажми клавишу…" : key}
          </Button>
        </div>
      </div>
    );
  };

  const pads = Array.isArray(hotkeys?.pads) ? hotkeys.pads : [];
  return (
    <div className="stack">
      <Section
        title="Глобальные — работают поверх игры и OBS"
        icon={Keyboard}
        actions={
          !atDefaults &&
          !external && (
            <Button type="button" className="key ghost sm" disabled={busy} onClick={resetKeys}>
              <RotateCcw size={13} /> По умолчанию
            </Button>
          )
        }
      >
        {keyRow("scan", "Сканировать предмет в руке", "Мгновенный захват без ожидания удержания", scanKey)}
        {keyRow("clear", "Убрать предмет из руки", "Скрывает текущий 3D-проп в Warudo", clearKey)}
      </Section>
      <Section title="Пэды быстрого вызова (назначаются в инспекторе предмета)" bare>
        {pads.length === 0 ? (
          <p className="note">Пока не назначено ни одного пэда. Выбери предмет в библиотеке и кликни по строке «пэд».</p>
        ) : (
          <ul className="pad-list">
            {pads.map((pad) => (
              <li key={`${pad.item_id}:${pad.key}`} className="pad-line">
                <span>{padItemName(state, pad.item_id)}</span>
                <kbd>{pad.key}</kbd>
              </li>
            ))}
          </ul>
        )}
      </Section>
      <p className="note sm">
        {external
          ? "Сканер запущен отдельно — клавиши обрабатываются в его окне."
          : "Нажмите на клавишу, затем нужную кнопку или комбинацию (например, Ctrl+F8). Esc — отмена."}
      </p>
    </div>
  );
}
