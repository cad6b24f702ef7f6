// The inspector's head: the item's id and marks, the actions menu and the close key. The menu
// closes on a mouse press anywhere outside it and its button, on Escape, and after every
// entry; Escape and the entries hand the focus back to its button, since the entry that had
// it is gone (so closing the viewer opened from the menu lands there too).
import { useEffect, useRef, useState, type RefObject } from "react";
import { X } from "../../lib/icons";
import { useEscapeToClose } from "../common/useEscapeToClose";
import type { LibraryItem } from "./library";

/** Calls `onOutside` for a mouse press outside every element of `inside`, while `active`. */
function useMouseDownOutside(active: boolean, inside: ReadonlyArray<RefObject<HTMLElement | null>>, onOutside: () => void): void {
  const latest = useRef({ inside, onOutside });
  useEffect(() => {
    latest.current = { inside, onOutside };
  });
  useEffect(() => {
    if (!active) return;
    const onDown = (event: MouseEvent) => {
      const target = event.target as Node;
      if (latest.current.inside.some((ref) => ref.current?.contains(target))) return;
      latest.current.onOutside();
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [active]);
}

export interface InspectorHeadProps {
  item: LibraryItem;
  hasPad: boolean;
  inHand: boolean;
  onRename: () => void;
  onOpenViewer: () => void;
  onPad: () => void;
  onToggleIgnored: () => void;
  onDelete: () => void;
  onClose: () => void;
}

export function InspectorHead({ item, hasPad, inHand, onRename, onOpenViewer, onPad, onToggleIgnored, onDelete, onClose }: InspectorHeadProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);
  const menuButton = useRef<HTMLButtonElement>(null);
  useMouseDownOutside(menuOpen, [menuRef, menuButton], () => setMenuOpen(false));
  const closeMenu = () => {
    setMenuOpen(false);
    menuButton.current?.focus();
  };
  useEscapeToClose(closeMenu, menuOpen);

  const entry = (action: () => void) => () => {
    closeMenu();
    action();
  };

  return (
    <div className="insp-head">
      <span className="mono mute">P-{item.id}</span>
      {item.hqUpgraded && <span className="badge">HQ</span>}
      {item.donation && item.donorName && <span className="insp-donor mute">от {item.donorName}</span>}
      <span className="sp" />
      <span className="rel">
        <button
          ref={menuButton}
          type="button"
          className="key ghost"
          title="Ещё"
          aria-label="Действия с предметом"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((open) => !open)}
        >
          ⋯
        </button>
        {menuOpen && (
          <div className="menu insp-menu" ref={menuRef} role="menu">
            <button type="button" role="menuitem" onClick={entry(onRename)}>
              переименовать <span className="sp" />
              <kbd>F2</kbd>
            </button>
            <button type="button" role="menuitem" onClick={entry(onOpenViewer)}>
              открыть 3D-превью
            </button>
            <button type="button" role="menuitem" onClick={entry(onPad)}>
              {hasPad ? "снять с пэда" : "закрепить на пэд"}
            </button>
            <button type="button" role="menuitem" onClick={entry(onToggleIgnored)}>
              {item.ignored ? "вернуть в активные" : "скрыть предмет"}
            </button>
            <hr />
            <button type="button" role="menuitem" className="danger" disabled={inHand} onClick={entry(onDelete)}>
              удалить
              {inHand && <span className="note sm">в руке</span>}
            </button>
          </div>
        )}
      </span>
      <button type="button" className="key ghost" title="Закрыть" aria-label="Закрыть инспектор" onClick={onClose}>
        <X size={14} aria-hidden="true" />
      </button>
    </div>
  );
}
