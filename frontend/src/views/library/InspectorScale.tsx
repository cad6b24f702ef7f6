// The inspector's scale in the hand: "−", a slider, "+" and a read-out that resets to 1.00×.
// The slider moves the shown value only; releasing the pointer or a key sends it.
import { useRef, useState } from "react";
import { postItemAction } from "../../lib";
import { SCALE_STEP, committedScale, itemScale, scaleShown, scaleToSlider, sliderToScale, type LibraryItem } from "./library";
import { useStudioActions } from "../../state/studioContext";

/**
 * The scale shown while a change is on its way, and the function that sends one. A sent scale
 * stays shown until the scanner's state shows it (or its request failed): dropping it when the
 * request ends would show the old scale until the next state, and a quick second "+" would
 * step from there.
 */
function usePendingScale(item: LibraryItem) {
  const { task } = useStudioActions();
  // `sent` numbers the request that carries the value; 0 while the slider only moves.
  const [pending, setPending] = useState<{ value: number; sent: number } | undefined>();
  const requests = useRef(0);
  const stored = itemScale(item);
  if (pending !== undefined && pending.sent > 0 && scaleShown(stored, pending.value)) setPending(undefined);

  const commit = (scale: number) => {
    const value = committedScale(scale);
    const sent = ++requests.current;
    setPending({ value, sent });
    const body = { ...(item.transform ?? {}), scale: value };
    void task(() => postItemAction(item.id, "transform", body), { blocking: false }).then((ok) => {
      if (!ok) setPending((current) => (current?.sent === sent ? undefined : current));
    });
  };
  const move = (value: number) => setPending({ value, sent: 0 });
  return { shown: pending?.value ?? stored, move, commit };
}

export function InspectorScale({ item }: { item: LibraryItem }) {
  const { shown, move, commit } = usePendingScale(item);
  const sliderMoved = useRef(false);
  const commitSlider = (input: HTMLInputElement) => {
    if (!sliderMoved.current) return;
    sliderMoved.current = false;
    commit(sliderToScale(Number(input.value)));
  };

  return (
    <div className="insp-block">
      <div className="insp-block-head">масштаб в руке</div>
      <div className="insp-scale">
        <button type="button" className="key sm" title="−0.05" onClick={() => commit(shown - SCALE_STEP)}>
          −
        </button>
        <input
          type="range"
          className="slider"
          aria-label="Масштаб в руке"
          min={0}
          max={1}
          step={0.005}
          value={scaleToSlider(shown)}
          onChange={(event) => {
            sliderMoved.current = true;
            move(sliderToScale(Number(event.target.value)));
          }}
          onPointerUp={(event) => commitSlider(event.currentTarget)}
          onKeyUp={(event) => commitSlider(event.currentTarget)}
        />
        <button type="button" className="key sm" title="+0.05" onClick={() => commit(shown + SCALE_STEP)}>
          +
        </button>
        <button type="button" className="scale-out" title="Клик — вернуть 1.00×" onClick={() => commit(1)}>
          {shown.toFixed(2)}×
        </button>
      </div>
    </div>
  );
}
