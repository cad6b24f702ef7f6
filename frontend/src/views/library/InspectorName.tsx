// The inspector's name field. Enter commits once and leaves the field, Escape drops what was
// typed and leaves it without a request, leaving the field in any other way commits. Enter and
// Escape hand the focus back to where it came from, else `onLeft` places it.
import { useRef, useState, type RefObject } from "react";
import { postItemAction, type ItemId } from "../../lib";
import { rescueFocus } from "../common/focusReturn";
import { renameTarget } from "./library";
import { useStudioActions } from "../../state/studioContext";

export interface InspectorNameProps {
  id: ItemId;
  name: string;
  field: RefObject<HTMLInputElement | null>;
  /** Called after Enter or Escape left the field, to place the focus if it has nowhere to go. */
  onLeft: () => void;
}

export function InspectorName({ id, name, field, onLeft }: InspectorNameProps) {
  const { task } = useStudioActions();
  const [typed, setTyped] = useState<string | undefined>();
  // Set while Enter or Escape take the focus away, so that the blur does not commit again.
  const leaving = useRef(false);
  // What had the focus before the field.
  const cameFrom = useRef<HTMLElement | null>(null);

  const commit = () => {
    const next = renameTarget(typed, name);
    if (next === null) {
      setTyped(undefined);
      return;
    }
    void task(() => postItemAction(id, "name", { name: next }), { blocking: false, success: "Имя сохранено." }).then((ok) => {
      if (ok) setTyped(undefined);
    });
  };

  const leave = () => {
    leaving.current = true;
    field.current?.blur();
    leaving.current = false;
    rescueFocus(null, cameFrom.current);
    onLeft();
  };

  return (
    <input
      ref={field}
      className="input-area insp-name"
      aria-label="Имя предмета"
      spellCheck={false}
      value={typed ?? name}
      onChange={(event) => setTyped(event.target.value)}
      onFocus={(event) => {
        cameFrom.current = event.relatedTarget instanceof HTMLElement ? event.relatedTarget : null;
      }}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          commit();
          leave();
        } else if (event.key === "Escape") {
          event.preventDefault();
          setTyped(undefined);
          leave();
        }
      }}
      onBlur={() => {
        if (!leaving.current) commit();
      }}
    />
  );
}
