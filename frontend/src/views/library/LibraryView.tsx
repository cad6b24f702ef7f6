// The library tab: the scanner's items as a grid of pictures with filters, the hand toggle,
// a new scan, keyboard shortcuts, and the inspector of the selected item beside the grid.
import { useEffect, useEffectEvent, useMemo, useRef, useState } from "react";
import {
  Button,
  ScannerImage,
  Segmented,
  postAction,
  postItemAction,
  type ItemId,
  type PadBinding,
  type StateDocument,
} from "../../lib";
import { Box, Plus, Power } from "../../lib/icons";
import { ItemInspector } from "./ItemInspector";
import {
  autoSelection,
  cellAfterClosing,
  cellTitle,
  emptyText,
  filterBar,
  filterItems,
  isHqJobActive,
  itemJob,
  libraryItems,
  padDigitItem,
  padNumber,
  padOf,
  reselection,
  visibleId,
  type LibraryFilter,
  type LibraryItem,
} from "./library";
import { rescueFocus } from "../common/focusReturn";
import { engineLabel } from "../../lib/hqEngines";
import { useStudio, useStudioActions } from "../../state/studioContext";
import "./library.css";

/** Whether a key event comes from a text field, where typing must not trigger shortcuts. */
function inField(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest("input, textarea, select") !== null;
}

/** Enter is left to buttons, links and dialogs; an item's own grid cell is the exception. */
function enterBelongsElsewhere(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest('[role="dialog"]')) return true;
  if (target.matches(".cell[data-item]")) return false;
  return target.closest('button, a, [role="button"]') !== null;
}

export function LibraryView() {
  const { state, selected, pads, scanKey, stopped, busy } = useStudio("state", "selected", "pads", "scanKey", "stopped", "busy");
  const { setSelected, onStartScanner, onScanNow, task } = useStudioActions();
  const [filter, setFilter] = useState<LibraryFilter>("all");
  const items = useMemo(() => libraryItems(state), [state]);
  // The last hidden item is back (or gone): its filter button goes, and so does the filter,
  // rather than leaving no button marked over an empty list.
  if (filter === "hidden" && !items.some((item) => item.ignored)) setFilter("all");
  const filtered = useMemo(() => filterItems(items, filter, pads), [items, filter, pads]);
  const inHand = visibleId(state);
  const hasState = state !== undefined;

  // Select the first item on a wide window when the tab shows or the list's length changes
  // (not when the selection is cleared: closing the inspector keeps it closed).
  const countSeen = useRef<number | null>(null);
  useEffect(() => {
    if (countSeen.current === filtered.length) return;
    countSeen.current = filtered.length;
    const next = autoSelection(selected, filtered, window.innerWidth);
    if (next !== null) setSelected(next);
  }, [filtered, selected, setSelected]);

  // The selected item went away: take the first of the list, or nothing.
  useEffect(() => {
    const next = reselection(selected, items, filtered);
    if (next !== undefined) setSelected(next);
  }, [items, filtered, selected, setSelected]);

  const toggleHand = (item: LibraryItem) => {
    if (item.ignored || !hasState) return;
    const action = item.id === inHand ? () => postAction("/preview/clear") : () => postItemAction(item.id, "show");
    void task(action, { blocking: false });
  };

  const selectedItem = selected === null ? undefined : items.find((item) => item.id === selected);

  // Enter shows the selected item, a digit toggles its pad's item; one listener for the tab's
  // life, reading what is current when a key comes.
  const onKey = useEffectEvent((event: KeyboardEvent) => {
    if (event.defaultPrevented || inField(event.target)) return;
    if (event.key === "Enter") {
      if (!selectedItem || selectedItem.ignored || !hasState) return;
      if (enterBelongsElsewhere(event.target)) return;
      if (selectedItem.id === inHand) return;
      event.preventDefault();
      void task(() => postItemAction(selectedItem.id, "show"), { blocking: false });
      return;
    }
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const item = padDigitItem(event.key, pads, items);
    if (!item) return;
    event.preventDefault();
    toggleHand(item);
  });
  useEffect(() => {
    const listener = (event: KeyboardEvent) => onKey(event);
    window.addEventListener("keydown", listener);
    return () => window.removeEventListener("keydown", listener);
  }, []);

  // The focus the inspector held goes to the grid: to the cell of the item, or of the item
  // that takes its place; without one to the new-scan cell, else to the filter bar.
  const bar = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const focusGrid = (id: ItemId, leaving: boolean, going: Element | null) => {
    const cells = [...(grid.current?.querySelectorAll<HTMLElement>(".cell[data-item]") ?? [])];
    const target = cellAfterClosing(cells.map((cell) => cell.dataset.item ?? ""), id, leaving);
    rescueFocus(
      going,
      cells.find((cell) => cell.dataset.item === target),
      grid.current?.querySelector<HTMLElement>(".new-scan"),
      bar.current?.querySelector<HTMLElement>("button"),
    );
  };

  const showGrid = filtered.length > 0 || (hasState && filter === "all");
  const inspector =
    hasState && selectedItem ? (
      <ItemInspector
        key={selectedItem.id}
        item={selectedItem}
        job={itemJob(state, selectedItem.id)}
        onClose={() => setSelected(null)}
        focusGrid={(leaving, going) => focusGrid(selectedItem.id, leaving, going)}
      />
    ) : null;

  return (
    <div className="body lib" data-focus-region>
      <div className="lib-main">
        {hasState && (
          <div ref={bar} className="lib-bar">
            <Segmented
              label="Фильтр предметов"
              value={filter}
              home={!filtered.some((item) => item.id === selected)}
              options={filterBar(items, pads).map(({ filter: id, text, count: n }) => [id, `${text} ${n}`] as const)}
              onChange={setFilter}
            />
          </div>
        )}
        {showGrid ? (
          <div ref={grid} className="grid">
            {filtered.map((item) => (
              <ItemCell
                key={item.id}
                item={item}
                state={state}
                pads={pads}
                selected={item.id === selected}
                inHand={item.id === inHand}
                onSelect={() => setSelected(item.id)}
                onToggle={() => toggleHand(item)}
              />
            ))}
            {hasState && filter === "all" && (
              <div
                className="cell new-scan"
                role="button"
                tabIndex={0}
                onClick={onScanNow}
                onKeyDown={(event) => {
                  if (event.key !== "Enter" && event.key !== " ") return;
                  event.preventDefault();
                  onScanNow();
                }}
              >
                <Plus className="new-scan-plus" size={26} strokeWidth={1.6} aria-hidden="true" />
                <span>новый скан</span>
                <kbd>{scanKey}</kbd>
              </div>
            )}
          </div>
        ) : (
          <EmptyState filter={filter} hasState={hasState} stopped={stopped} scanKey={scanKey} busy={busy} onStartScanner={onStartScanner} />
        )}
      </div>
      {inspector}
    </div>
  );
}

function ItemCell({
  item,
  state,
  pads,
  selected,
  inHand,
  onSelect,
  onToggle,
}: {
  item: LibraryItem;
  state: StateDocument | undefined;
  pads: PadBinding[];
  selected: boolean;
  inHand: boolean;
  onSelect: () => void;
  onToggle: () => void;
}) {
  const job = itemJob(state, item.id);
  const active = isHqJobActive(job);
  const pad = padOf(pads, item.id);
  const number = padNumber(pads, item.id);
  let badge = null;
  if (active) badge = <span className="cell-hq">HQ…</span>;
  else if (job?.status === "error") badge = <span className="cell-hq error" title={job.message}>HQ !</span>;
  else if (item.hqUpgraded && !inHand) badge = <span className="cell-hq" title={`HQ (${engineLabel(item.hqModel)})`}>HQ</span>;

  return (
    <div
      className={`cell${selected ? " on" : ""}${inHand ? " live" : ""}`}
      data-item={item.id}
      role="button"
      tabIndex={0}
      aria-pressed={selected}
      data-focus-home={selected ? "" : undefined}
      title={cellTitle(item, inHand)}
      onClick={onSelect}
      onDoubleClick={onToggle}
      onKeyDown={(event) => {
        if (event.key !== " ") return;
        event.preventDefault();
        onSelect();
      }}
    >
      {selected && (
        <>
          <span className="corner tl" />
          <span className="corner tr" />
          <span className="corner bl" />
          <span className="corner br" />
        </>
      )}
      <div className="paper">
        <ScannerImage path={item.clean} lazy />
        {number !== null && pad && (
          <span className="cell-pad" title={pad.key}>
            {number}
          </span>
        )}
        {badge}
      </div>
      <div className="cell-name">{item.name}</div>
      {item.donation && item.donorName && (
        <div className="cell-donor" title={item.donorName}>
          от {item.donorName}
        </div>
      )}
      {active ? (
        <div className="cell-job">
          <span>{job?.message || "генерация HQ…"}</span>
          <span className="indet cell-bar" />
        </div>
      ) : (
        <div className="cell-id mono mute">
          P-{item.id}
          {item.hasAngleViews && " · 360°"}
        </div>
      )}
    </div>
  );
}

function EmptyState({
  filter,
  hasState,
  stopped,
  scanKey,
  busy,
  onStartScanner,
}: {
  filter: LibraryFilter;
  hasState: boolean;
  stopped: boolean;
  scanKey: string;
  busy: boolean;
  onStartScanner: () => void;
}) {
  let title: string;
  let text: string;
  if (hasState) ({ title, text } = emptyText(filter, scanKey));
  else if (stopped) {
    title = "Сканер остановлен";
    text = "Запустите сканер, чтобы открыть библиотеку предметов.";
  } else {
    title = "Запуск сканера…";
    text = "Ожидаем готовность сканера.";
  }
  return (
    <div className="lib-empty">
      <Box size={30} strokeWidth={1.5} aria-hidden="true" />
      <h2>{title}</h2>
      <p className="note">{text}</p>
      {!hasState && stopped && (
        <Button type="button" className="key primary" disabled={busy} onClick={onStartScanner}>
          <Power size={14} aria-hidden="true" /> Запустить сканер
        </Button>
      )}
    </div>
  );
}
