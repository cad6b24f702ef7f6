// The inspector's scale in the hand: "−", a slider, "+" and a read-out that resets to 1.00×.
// The slider moves the shown value only; releasing the pointer or a key sends it.
import { useRef, useState } from "react";
import { postItemAction } from "../lib";
import { SCALE_STEP, committedScale, itemScale, scaleToSlider, sliderToScale, type LibraryItem } from "./library";
import { useStudio } from "./studioContext";

/** The scale shown while a change is on its way, and the function that sends one. */
function usePendingScale(item: LibraryItem) {
  const { task } = useStudio();
  const [pending, setPending] = useState<number | undefined>();
  const commit = (scale: number) => {
    const next = committedScale(scale);
    setPending(next);
    const body = { ...(item.transform ?? {}), scale: next };
    void task(() => postItemAction(item.id, "transform", body), { blocking: false }).finally(() => setPending(undefined));
  };
  return { shown: pending ?? itemScale(item), move: setPending, commit };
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
