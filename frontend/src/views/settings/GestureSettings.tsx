// The gestures and effects page: how the avatar holds the item, the second hand's gestures
// and the telekinesis effects, all one object that the page posts whole.
import { useEffect, useRef } from "react";
import { Row, Section, SliderRow, Switch, type GestureSettings as Gestures } from "../../lib";
import { Hand, Sparkles, WandSparkles } from "../../lib/icons";
import { useStudio, useStudioActions } from "../../state/studioContext";
import { AttachmentIllustration, ChoiceCard, GestureIllustration, VfxPresetCards, type GestureKind } from "../common/CardArt";
import { usePendingValue } from "../common/usePendingValue";
import { gestureNumber, gesturesShown, percentText } from "./gestures";
import { postGestureSettings, scannerGestures } from "../../lib/gestures";

type BoolField = "second_hand_gestures" | "gesture_spin" | "gesture_resize" | "gesture_fist" | "telekinesis_vfx" | "vfx_hand_light";

const gestureRows: ReadonlyArray<{ kind: GestureKind; title: string; hint: string; field: BoolField }> = [
  {
    kind: "spin",
    title: "Вращение",
    hint: "Поднимите указательный палец вверх и поверните кистью, чтобы крутить предмет",
    field: "gesture_spin",
  },
  {
    kind: "resize",
    title: "Масштаб двумя руками",
    hint: "Разведите ладони в стороны, чтобы увеличить, или сведите, чтобы уменьшить",
    field: "gesture_resize",
  },
  {
    kind: "freeze_in_air",
    title: "Заморозить в воздухе",
    hint: "Сожмите свободную руку в кулак — предмет замрёт на месте",
    field: "gesture_fist",
  },
];

const effectSliders = [
  ["vfx_intensity", "Интенсивность лучей"],
  ["vfx_object_aura", "Аура предмета"],
] as const;

const modeCards = [
  { mode: "telekinesis", title: "Телекинез", subtitle: "Парит над ладонью с жестами и VFX" },
  { mode: "hand_grip", title: "Хват в руке", subtitle: "Классический хват в ладони" },
] as const;

export function GestureSettings() {
  const { state, busy } = useStudio("state", "busy");
  const { task } = useStudioActions();
  // The working copy: the scanner's object, or one that a slider holds or a post carries until
  // the scanner's object shows it (a failed post gives the scanner's back).
  const {
    shown: working,
    move: hold,
    commit: send,
  } = usePendingValue(scannerGestures(state), gesturesShown, (next) => task(() => postGestureSettings(next), { blocking: false }));
  // The newest working copy, for a change made before the last one has been drawn; written in
  // handlers and after each drawing, never while drawing.
  const latest = useRef(working);
  useEffect(() => {
    latest.current = working;
  });

  const change = <K extends keyof Gestures>(field: K, value: Gestures[K]) => {
    const next = { ...latest.current, [field]: value };
    latest.current = next;
    send(next);
  };

  const move = (field: "vfx_intensity" | "vfx_object_aura", value: number) => {
    const next = { ...latest.current, [field]: value };
    latest.current = next;
    hold(next);
  };

  const disabled = busy || !state;
  const toggle = (field: BoolField) => (
    <Switch label={rowTitle(field)} checked={working[field] === true} disabled={disabled} onChange={() => change(field, !working[field])} />
  );

  return (
    <div className={state ? "stack" : "stack is-disabled"}>
      {!state && <p className="note">Запустите сканер, чтобы настраивать жесты и хват.</p>}
      <Section title="Удержание" icon={Hand} bare>
        <div className="mode-grid" role="group" aria-label="Способ удержания">
          {modeCards.map((card) => (
            <ChoiceCard
              key={card.mode}
              className="mode-card"
              on={working.attachment_mode === card.mode}
              disabled={disabled}
              onClick={() => change("attachment_mode", card.mode)}
              art={<AttachmentIllustration mode={card.mode} />}
              title={card.title}
              subtitle={card.subtitle}
            />
          ))}
        </div>
      </Section>
      {working.attachment_mode === "telekinesis" && (
        <>
          <Section title="Жесты второй руки" icon={WandSparkles} bare>
            <Row label="Жесты свободной рукой" hint="Управление парящим предметом второй рукой в кадре">
              {toggle("second_hand_gestures")}
            </Row>
            {working.second_hand_gestures === true &&
              gestureRows.map((row) => (
                <div key={row.kind} className={working[row.field] === true ? "gesture-row" : "gesture-row is-off"}>
                  <GestureIllustration kind={row.kind} />
                  <div className="row-copy">
                    <div className="row-label">{row.title}</div>
                    <small className="row-hint">{row.hint}</small>
                  </div>
                  <div className="row-control">{toggle(row.field)}</div>
                </div>
              ))}
          </Section>
          <Section title="Эффекты телекинеза" icon={Sparkles} bare>
            <Row label="VFX-эффекты" hint="Свечение, энергетические нити и аура вокруг предмета">
              {toggle("telekinesis_vfx")}
            </Row>
            {working.telekinesis_vfx === true && (
              <>
                <div className="card-block">
                  <div className="row-label">Стиль эффекта</div>
                  <div className="vfx-grid" role="group" aria-label="Стиль эффекта">
                    <VfxPresetCards chosen={working.vfx_preset} disabled={disabled} onChoose={(preset) => change("vfx_preset", preset)} />
                  </div>
                </div>
                {effectSliders.map(([field, label]) => (
                  <SliderRow
                    key={field}
                    label={label}
                    value={gestureNumber(working, field)}
                    min={0}
                    max={1.5}
                    step={0.05}
                    format={percentText}
                    bounds={["0%", "150%"]}
                    disabled={disabled}
                    onChange={(value) => move(field, value)}
                    onCommit={(value) => change(field, value)}
                  />
                ))}
                <Row label="Подсветка руки и предмета" hint="Точечный свет от энергии телекинеза на аватаре">
                  {toggle("vfx_hand_light")}
                </Row>
              </>
            )}
          </Section>
        </>
      )}
    </div>
  );
}

function rowTitle(field: BoolField): string {
  switch (field) {
    case "second_hand_gestures":
      return "Жесты свободной рукой";
    case "gesture_spin":
      return "Вращение";
    case "gesture_resize":
      return "Масштаб двумя руками";
    case "gesture_fist":
      return "Заморозить в воздухе";
    case "telekinesis_vfx":
      return "VFX-эффекты";
    case "vfx_hand_light":
      return "Подсветка руки и предмета";
  }
}
