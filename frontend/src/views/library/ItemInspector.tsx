// The inspector of the selected item: rename, scale in the hand, pad key, hide or restore,
// delete, the 3-D viewer and an HQ regeneration. Made anew for every selected item, so
// everything typed or chosen here starts afresh when the selection changes. Its parts live
// beside it (InspectorHead, InspectorName, InspectorScale, InspectorPad, InspectorHq).
import { useCallback, useRef, useState } from "react";
import { Button, ScannerImage, apiDeleteItem, postItemAction } from "../../lib";
import { Maximize2 } from "../../lib/icons";
import { InspectorHead } from "./InspectorHead";
import { ConfirmCard, InspectorHq, type Confirm } from "./InspectorHq";
import { InspectorName } from "./InspectorName";
import { InspectorPad, useItemPad } from "./InspectorPad";
import { InspectorScale } from "./InspectorScale";
import { padsWithout, visibleId, type HqJob, type LibraryItem } from "./library";
import { engineLabel } from "../../lib/hqEngines";
import { ModelViewer } from "./viewer/ModelViewer";
import { useStudio, useStudioActions } from "../../state/studioContext";

export interface ItemInspectorProps {
  item: LibraryItem;
  /** The item's HQ job (its last one), as the grid cells take it. */
  job: HqJob | null;
  /** Clears the selection. */
  onClose: () => void;
  /**
   * Puts the focus on the grid when it is lost or inside `going`: on the item's cell, or when
   * the item is `leaving` the list shown, on the cell that takes its place.
   */
  focusGrid: (leaving: boolean, going: Element | null) => void;
}

export function ItemInspector({ item, job, onClose, focusGrid }: ItemInspectorProps) {
  const { state, pads, busy } = useStudio("state", "pads", "busy");
  const { onSavePads, task } = useStudioActions();
  const { id } = item;
  const inHand = visibleId(state) === id;
  const pad = useItemPad(id);
  const [confirm, setConfirm] = useState<Confirm>("none");
  const [viewerOpen, setViewerOpen] = useState(false);
  const nameField = useRef<HTMLInputElement>(null);
  const aside = useRef<HTMLElement>(null);

  // The inspector goes with the focus inside it (its close key, or the key of a finished hide,
  // restore or delete): the grid takes the focus rather than the page's body.
  const close = (leaving: boolean) => {
    focusGrid(leaving, aside.current);
    onClose();
  };

  const rename = () => {
    nameField.current?.focus();
    nameField.current?.select();
  };

  const setIgnored = (ignored: boolean, success?: string) => {
    void task(() => postItemAction(id, "ignored", { ignored }), { blocking: true, success }).then((ok) => {
      if (ok) close(true);
    });
  };

  const deleteItem = () => {
    const hadPad = pad.pad !== undefined;
    const rest = padsWithout(pads, id);
    void task(async () => {
      await apiDeleteItem(id);
      if (hadPad) await onSavePads(rest);
    }, "Предмет удалён.").then((ok) => {
      if (ok) close(true);
    });
  };

  const closeViewer = useCallback(() => setViewerOpen(false), []);

  return (
    <aside ref={aside} className="insp" aria-label="Инспектор предмета">
      <InspectorHead
        item={item}
        hasPad={pad.pad !== undefined}
        inHand={inHand}
        onRename={rename}
        onOpenViewer={() => setViewerOpen(true)}
        onPad={pad.fromMenu}
        onToggleIgnored={() => setIgnored(!item.ignored)}
        onDelete={() => setConfirm("delete")}
        onClose={() => close(false)}
      />

      <div className="insp-body">
        <div className="insp-img">
          <ScannerImage path={item.clean} />
          <button
            type="button"
            className="key ghost sm insp-expand"
            title="Открыть 3D-просмотрщик"
            aria-label="Открыть 3D-модель"
            onClick={() => setViewerOpen(true)}
          >
            <Maximize2 size={14} aria-hidden="true" />
          </button>
        </div>

        <InspectorName id={id} name={item.name} field={nameField} onLeft={() => focusGrid(false, null)} />

        <dl className="insp-kv">
          <dt>качество</dt>
          <dd>{item.hqUpgraded ? `HQ · ${engineLabel(item.hqModel)}` : "обычная"}</dd>
          <dt>пэд</dt>
          <InspectorPad pad={pad} disabled={busy || item.ignored} />
        </dl>
        {pad.hint !== null && (
          <p className="note sm capture-hint" role="status">
            {pad.hint}
          </p>
        )}

        <InspectorScale item={item} />

        <InspectorHq item={item} job={job} confirm={confirm} setConfirm={setConfirm} />

        {confirm === "delete" && (
          <ConfirmCard action="удалить" tone="tally" busy={busy} onConfirm={deleteItem} onCancel={() => setConfirm("none")}>
            Удалить «{item.name}» навсегда?
          </ConfirmCard>
        )}

        {item.ignored && (
          <Button type="button" className="key primary wide" disabled={busy} onClick={() => setIgnored(false, "Предмет возвращён в активные.")}>
            вернуть в активные
          </Button>
        )}
      </div>

      {viewerOpen && (
        <ModelViewer item={{ id, name: item.name, hqUpgraded: item.hqUpgraded, hqModel: item.hqModel }} onClose={closeViewer} />
      )}
    </aside>
  );
}
