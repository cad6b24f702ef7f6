// The inspector's head: the item's id and marks, the actions menu and the close key. The menu
// takes the focus on its first entry when it opens; the arrows, Home and End move it between
// the entries. It closes on a mouse press anywhere outside it and its button, on Escape, on
// Tab, and after every entry; Escape, Shift+Tab and the entries hand the focus back to its
// button, since the entry that had it is gone (so closing the viewer opened from the menu
// lands there too), and Tab passes on to the key after the button. A mouse press inside the
// menu leaves the focus where it is: on what cannot take it (the disabled "удалить", which
// lets the press through to the menu, the separator) it would fall to the page's body, out of
// reach of the menu's keys.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type RefObject } from "react";
import { Button } from "../../lib";
import { X } from "../../lib/icons";
import { useEscapeToClose } from "../common/useEscapeToClose";
import { menuEntryAfter, type LibraryItem } from "./library";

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

/** The menu's entries that take the focus, in order. */
const menuEntries = (menu: HTMLElement | null) => [...(menu?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]:not(:disabled)') ?? [])];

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

  useEffect(() => {
    if (menuOpen) menuEntries(menuRef.current)[0]?.focus();
  }, [menuOpen]);

  const onMenuKey = (event: ReactKeyboardEvent) => {
    if (event.key === "Tab") {
      // The entries are out of the tab order: from the button, Tab goes on to the next key.
      if (event.shiftKey) event.preventDefault();
      closeMenu();
      return;
    }
    const list = menuEntries(menuRef.current);
    const next = menuEntryAfter(event.key, list.indexOf(document.activeElement as HTMLButtonElement), list.length);
    if (next === null) return;
    event.preventDefault();
    list[next]?.focus();
  };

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
          <div className="menu insp-menu" ref={menuRef} role="menu" onKeyDown={onMenuKey} onMouseDown={(event) => event.preventDefault()}>
            <button type="button" role="menuitem" tabIndex={-1} onClick={entry(onRename)}>
              переименовать <span className="sp" />
              <kbd>F2</kbd>
            </button>
            <button type="button" role="menuitem" tabIndex={-1} onClick={entry(onOpenViewer)}>
              открыть 3D-превью
            </button>
            <button type="button" role="menuitem" tabIndex={-1} onClick={entry(onPad)}>
              {hasPad ? "снять с пэда" : "закрепить на пэд"}
            </button>
            <button type="button" role="menuitem" tabIndex={-1} onClick={entry(onToggleIgnored)}>
              {item.ignored ? "вернуть в активные" : "скрыть предмет"}
            </button>
            <hr />
            <Button type="button" role="menuitem" tabIndex={-1} className="danger" disabled={inHand} onClick={entry(onDelete)}>
              удалить
              {inHand && <span className="note sm">в руке</span>}
            </Button>
          </div>
        )}
      </span>
      <button type="button" className="key ghost" title="Закрыть" aria-label="Закрыть инспектор" onClick={onClose}>
        <X size={14} aria-hidden="true" />
      </button>
    </div>
  );
}
