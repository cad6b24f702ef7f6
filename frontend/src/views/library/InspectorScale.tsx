// The inspector's scale in the hand: "−", a slider, "+" and a read-out that resets to 1.00×.
// The slider moves the shown value only; releasing the pointer or a key sends it.
import { useRef } from "react";
import { SCALE_STEP } from "../../lib/itemScale";
import { usePendingScale } from "../common/usePendingScale";
import { itemScale, scaleToSlider, sliderToScale, type LibraryItem } from "./library";

export function InspectorScale({ item }: { item: LibraryItem }) {
  const { shown, move, commit } = usePendingScale(item.id, item.transform, itemScale(item));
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
