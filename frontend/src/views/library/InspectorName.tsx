// The inspector's name field. Enter commits once and leaves the field, Escape drops what was
// typed and leaves it without a request, leaving the field in any other way commits.
import { useRef, useState, type RefObject } from "react";
import { postItemAction, type ItemId } from "../../lib";
import { renameTarget } from "./library";
import { useStudioActions } from "../../state/studioContext";

export function InspectorName({ id, name, field }: { id: ItemId; name: string; field: RefObject<HTMLInputElement | null> }) {
  const { task } = useStudioActions();
  const [typed, setTyped] = useState<string | undefined>();
  // Set while Enter or Escape take the focus away, so that the blur does not commit again.
  const leaving = useRef(false);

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
  };

  return (
    <input
      ref={field}
      className="input-area insp-name"
      aria-label="Имя предмета"
      spellCheck={false}
      value={typed ?? name}
      onChange={(event) => setTyped(event.target.value)}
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
