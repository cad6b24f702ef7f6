// Step 3 of the wizard: the first test scan, then the shader style, the hand and the scale of
// the new item, and the sound that says a scan went to generation.
import { useRef, type ReactNode } from "react";
import {
  Button,
  ScannerImage,
  Switch,
  backendCommand,
  itemIdText,
  postAction,
  postItemAction,
  sameItemId,
  type StateDocument,
} from "../../lib";
import { Power, ScanLine, Volume2 } from "../../lib/icons";
import { StyleCards } from "../common/CardArt";
import { usePendingScale } from "../common/usePendingScale";
import { busyLabel } from "../../lib/scannerState";
import type { RunTask } from "../../state/taskRunner";
import { MiniBar } from "./parts";
import { SCALE_SLIDER_MAX, SCALE_SLIDER_MIN, activeStateItems, playChime, scaleStep, scaleText, sliderScale } from "./wizard";

export interface ScanStepProps {
  state: StateDocument | undefined;
  stopped: boolean;
  item: Record<string, unknown> | null;
  scanKey: string;
  busy: boolean;
  task: RunTask;
}

const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

/** Start the scanner, or the auto-scan switch and the scan key. */
export function ScanControls({ state, stopped, scanKey, busy, task }: Omit<ScanStepProps, "item">) {
  const label = busyLabel(state);
  if (stopped) {
    return (
      <div className="ob-scan-ctl">
        <Button type="button" className="key primary" disabled={busy} onClick={() => void task(() => backendCommand("start"), { blocking: true })}>
          <Power size={14} /> Запустить сканер
        </Button>
      </div>
    );
  }
  const auto = state?.auto_scan_enabled === true;
  return (
    <div className="ob-scan-ctl">
      <span className="ob-auto">
        Автоскан
        <Switch
          label="Автоскан"
          checked={auto}
          disabled={busy || !state}
          onChange={() => void task(() => postAction("/preview/autoscan", { enabled: !auto }), { blocking: false })}
        />
      </span>
      <Button
        type="button"
        className="key primary"
        disabled={busy || !state || label !== null}
        onClick={() => void task(() => postAction("/preview/scan-now"), { blocking: false })}
      >
        <ScanLine size={14} /> {label ?? "Скан"} <kbd>{scanKey}</kbd>
      </Button>
    </div>
  );
}

export function ScanStep({ state, stopped, item, scanKey, busy, task }: ScanStepProps) {
  const label = busyLabel(state);
  const controls = <ScanControls state={state} stopped={stopped} scanKey={scanKey} busy={busy} task={task} />;
  const replay = () => {
    if (state) postAction("/preview/play-sound").catch(() => playChime());
    else playChime();
  };

  return (
    <div className="ob-center wide">
      <h1 className="ob-h1">{item ? textOf(item.name) : "Отсканируй первый предмет"}</h1>
      <p className="ob-lead">
        {item
          ? "Предмет в библиотеке — проверь шейдер, масштаб и как он сидит в руке на превью Warudo."
          : `Подержи предмет перед камерой — он отсканируется сам (или нажми ${scanKey}). Открой превью персонажа в Warudo, чтобы сразу увидеть модель в руке.`}
      </p>
      {item ? (
        <div className="ob-scan-cols">
          <div className="ob-scan-left">
            <div className="ob-style-grid" role="group" aria-label="Шейдер в Warudo">
              <StyleCards
                chosen={typeof state?.prop_style === "string" ? state.prop_style : "realistic"}
                disabled={busy || !state}
                onChoose={(style) =>
                  void task(() => postAction("/preview/style", { style, custom_style: textOf(state?.prop_style_custom) }), { blocking: false })
                }
              />
            </div>
            {controls}
            {label !== null && <MiniBar />}
          </div>
          <ResultCard state={state} item={item} task={task} />
        </div>
      ) : (
        <Waiting state={state} scanKey={scanKey} controls={controls} />
      )}
      <div className="ob-sound">
        <Volume2 size={14} aria-hidden="true" />
        <span>Этот звук будет проигрываться, когда фото предмета отправлено на генерацию</span>
        <button type="button" className="key ghost sm" onClick={replay}>
          повторить
        </button>
      </div>
    </div>
  );
}

function Waiting({ state, scanKey, controls }: { state: StateDocument | undefined; scanKey: string; controls: ReactNode }) {
  const label = busyLabel(state);
  const auto = state?.auto_scan_enabled === true;
  const notice = textOf(state?.notice);
  const inHand = activeStateItems(state).find((i) => sameItemId(i.id, state?.visible));
  let bold: string;
  if (label !== null) bold = label;
  else if (inHand) bold = `Узнан: ${textOf(inHand.name)}`;
  else bold = auto ? "Подержи предмет в кадре" : "Ждём предмет";
  let note: string;
  if (label !== null) note = notice || "Вырезаем маску и собираем 3D-модель…";
  else if (inHand) note = "Он уже есть в библиотеке — покажи новый предмет или нажми Скан для копии.";
  else if (notice) note = notice;
  else note = auto ? "Автоскан включён — подержи новый предмет 1–2 секунды" : `Покажи предмет камере и нажми ${scanKey}`;
  return (
    <>
      <div className={label !== null ? "ob-scan-wait active" : "ob-scan-wait"}>
        <ScanLine size={24} strokeWidth={1.5} aria-hidden="true" />
        <b>{bold}</b>
        <span className="note">{note}</span>
        {label !== null && <MiniBar />}
      </div>
      {controls}
    </>
  );
}

function ResultCard({ state, item, task }: { state: StateDocument | undefined; item: Record<string, unknown>; task: RunTask }) {
  const id = itemIdText(item.id) ?? "";
  const transform = item.transform !== null && typeof item.transform === "object" ? (item.transform as Record<string, unknown>) : {};
  const stored = typeof transform.scale === "number" ? transform.scale : 1;
  const { shown: scale, move, commit: post } = usePendingScale(id, transform, stored);
  const inHand = sameItemId(item.id, state?.visible);
  const refining = Array.isArray(state?.refining_ids) && state.refining_ids.some((r) => sameItemId(r, item.id));

  // The slider sends its value when the pointer or a key is released, once it has moved.
  const sliderMoved = useRef(false);
  const postSlider = (input: HTMLInputElement) => {
    if (!sliderMoved.current) return;
    sliderMoved.current = false;
    post(Number(input.value));
  };

  return (
    <div className="ob-result">
      <div className="ob-result-paper">
        <ScannerImage path={typeof item.clean === "string" ? item.clean : undefined} />
      </div>
      {refining && (
        <div className="ob-refining">
          <span>
            <span className="led sb" /> 1-я итерация готова — идёт 2-я (улучшаем детали)…
          </span>
          <MiniBar />
        </div>
      )}
      <div className="ob-result-row">
        <b className="ob-result-name" title={textOf(item.name)}>
          {textOf(item.name)}
        </b>
        {inHand ? (
          <button type="button" className="key sm" onClick={() => void task(() => postAction("/preview/clear"), { blocking: false })}>
            убрать
          </button>
        ) : (
          <button type="button" className="key primary sm" onClick={() => void task(() => postItemAction(id, "show"), { blocking: false })}>
            в руку
          </button>
        )}
      </div>
      <div className="ob-scale">
        <button type="button" className="key sm" aria-label="Уменьшить" onClick={() => post(scaleStep(scale, -1))}>
          −
        </button>
        <input
          type="range"
          className="slider"
          aria-label="Масштаб"
          min={SCALE_SLIDER_MIN}
          max={SCALE_SLIDER_MAX}
          step={0.05}
          value={sliderScale(scale)}
          onChange={(event) => {
            sliderMoved.current = true;
            move(Number(event.currentTarget.value));
          }}
          onPointerUp={(event) => postSlider(event.currentTarget)}
          onKeyUp={(event) => postSlider(event.currentTarget)}
        />
        <button type="button" className="key sm" aria-label="Увеличить" onClick={() => post(scaleStep(scale, 1))}>
          +
        </button>
        <button type="button" className="scale-out" title="Сбросить к 1.00×" onClick={() => post(1)}>
          {scaleText(scale)}
        </button>
      </div>
    </div>
  );
}
