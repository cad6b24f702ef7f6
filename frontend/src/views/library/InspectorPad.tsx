// The inspector's pad: the item's global key that puts it into the hand. The key button
// captures a combination (Escape cancels; Backspace or Delete, with or without modifiers,
// removes the pad); the menu entry takes the first free default key or starts a capture.
import { Button, type ItemId } from "../../lib";
import { menuPadCombo, padOf, padsAfterCapture, padsWithout } from "./library";
import { useStudio, useStudioActions } from "../../state/studioContext";
import { resumeHotkeys, useKeyCapture } from "../common/useKeyCapture";

/** Whether a captured combination asks to remove the pad: Backspace or Delete as the main key. */
export function removesPad(combo: string): boolean {
  const main = combo.slice(combo.lastIndexOf("+") + 1);
  return main === "Backspace" || main === "Delete";
}

/** The item's pad, its capture, and the two ways to change it (the key button and the menu). */
export function useItemPad(id: ItemId) {
  const { pads, scanKey, clearKey } = useStudio("pads", "scanKey", "clearKey");
  const { onSavePads } = useStudioActions();
  const pad = padOf(pads, id);
  const capture = useKeyCapture<"pad">(
    (_target, combo) => {
      const next = removesPad(combo) ? padsWithout(pads, id) : padsAfterCapture(pads, id, combo, scanKey, clearKey);
      if (next === null) return void resumeHotkeys();
      void onSavePads(next).finally(() => void resumeHotkeys());
    },
    (combo) => removesPad(combo) || padsAfterCapture(pads, id, combo, scanKey, clearKey) !== null,
    removesPad,
  );

  const remove = () => {
    capture.stop();
    void onSavePads(padsWithout(pads, id));
  };

  const fromMenu = () => {
    if (pad) return remove();
    const combo = menuPadCombo(pads, scanKey, clearKey);
    if (combo !== null) void onSavePads([...pads, { item_id: id, key: combo }]);
    else if (capture.target === null) capture.toggle("pad");
  };

  return { pad, capturing: capture.target !== null, hint: capture.hint, toggleCapture: () => capture.toggle("pad"), remove, fromMenu };
}

export type ItemPad = ReturnType<typeof useItemPad>;

export function InspectorPad({ pad: { pad, capturing, toggleCapture, remove }, disabled }: { pad: ItemPad; disabled: boolean }) {
  return (
    <dd className="insp-pad">
      <Button
        type="button"
        className={`hk-btn${capturing ? " on" : ""}${!capturing && !pad ? " mute" : ""}`}
        title="Клик — назначить горячую клавишу"
        disabled={disabled}
        onClick={toggleCapture}
      >
        {capturing ? "нажми клавишу…" : pad ? pad.key : "назначить"}
      </Button>
      {pad && !capturing && (
        <button type="button" className="key ghost sm" title="Снять с пэда" onClick={remove}>
          ✕
        </button>
      )}
    </dd>
  );
}
