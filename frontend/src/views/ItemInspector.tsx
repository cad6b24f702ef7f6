// The inspector of the selected item: rename, scale in the hand, pad key, hide or restore,
// delete, the 3-D viewer and an HQ regeneration. Made anew for every selected item, so
// everything typed or chosen here starts afresh when the selection changes.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import {
  ScannerImage,
  Segmented,
  apiDeleteItem,
  pauseHotkeys,
  postItemAction,
  type PadBinding,
} from "../lib";
import { comboFromKeyEvent } from "../lib/keyCombo";
import { Maximize2, X } from "../lib/icons";
import {
  SCALE_STEP,
  blenderEfforts,
  committedScale,
  engineChoice,
  engineLabel,
  isHqJobActive,
  itemScale,
  menuPadCombo,
  padOf,
  padsAfterCapture,
  padsWithout,
  renameTarget,
  scaleToSlider,
  sliderToScale,
  upgradeBody,
  visibleId,
  BLENDER_ENGINE,
  type BlenderEffort,
  type HqJob,
  type LibraryItem,
} from "./library";
import { ModelViewer } from "./ModelViewer";
import { useStudio } from "./studioContext";

export interface ItemInspectorProps {
  item: LibraryItem;
  /** The item's HQ job (its last one), as the grid cells take it. */
  job: HqJob | null;
  /** Clears the selection. */
  onClose: () => void;
}

const ignore = () => {};
const resumeHotkeys = () => void pauseHotkeys(false).catch(ignore);

type Confirm = "none" | "delete" | "replace";

/** A question under the actions, with its key and "отмена". */
function ConfirmCard({
  action,
  tone,
  busy,
  onConfirm,
  onCancel,
  children,
}: {
  action: string;
  tone: "primary" | "tally";
  busy: boolean;
  onConfirm: () => void;
  onCancel: () => void;
  children: ReactNode;
}) {
  return (
    <div className="insp-confirm card">
      <p className="note">{children}</p>
      <div className="insp-confirm-keys">
        <button type="button" className={`key ${tone} sm`} disabled={busy} onClick={onConfirm}>
          {action}
        </button>
        <button type="button" className="key ghost sm" onClick={onCancel}>
          отмена
        </button>
      </div>
    </div>
  );
}

export function ItemInspector({ item, job, onClose }: ItemInspectorProps) {
  const { state, pads, onSavePads, scanKey, clearKey, busy, task } = useStudio();
  const { id } = item;
  const inHand = visibleId(state) === id;
  const pad = padOf(pads, id);

  const [typed, setTyped] = useState<string | undefined>();
  const [pendingScale, setPendingScale] = useState<number | undefined>();
  const [engine, setEngine] = useState<string | undefined>();
  const [effort, setEffort] = useState<BlenderEffort>("auto");
  const [menuOpen, setMenuOpen] = useState(false);
  const [confirm, setConfirm] = useState<Confirm>("none");
  const [capturing, setCapturing] = useState(false);
  const [viewerOpen, setViewerOpen] = useState(false);

  const nameField = useRef<HTMLInputElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const menuButton = useRef<HTMLButtonElement>(null);
  const leavingField = useRef(false);
  const sliderMoved = useRef(false);

  // ------------------------------------------------------------ pad capture

  // What the capture's key listener reads; kept current without restarting the capture.
  const latest = useRef({ pads, scanKey, clearKey, onSavePads });
  useLayoutEffect(() => {
    latest.current = { pads, scanKey, clearKey, onSavePads };
  });

  useEffect(() => {
    if (!capturing) return;
    // Set when a key hands the resume to its save; every other end resumes here.
    let resumeAfterSave = false;
    void pauseHotkeys(true).catch(ignore);
    const finishWith = (next: PadBinding[]) => {
      resumeAfterSave = true;
      setCapturing(false);
      latest.current.onSavePads(next).finally(resumeHotkeys);
    };
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const { pads: current, scanKey: scan, clearKey: clear } = latest.current;
      if (event.key === "Escape" || event.code === "Escape") {
        setCapturing(false);
        return;
      }
      if (event.code === "Backspace" || event.code === "Delete") {
        finishWith(padsWithout(current, id));
        return;
      }
      const combo = comboFromKeyEvent(event);
      if (combo === null) return;
      const next = padsAfterCapture(current, id, combo, scan, clear);
      if (next) finishWith(next);
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      if (!resumeAfterSave) resumeHotkeys();
    };
  }, [capturing, id]);

  const removePad = () => {
    setCapturing(false);
    void onSavePads(padsWithout(pads, id));
  };

  const padFromMenu = () => {
    if (pad) return removePad();
    const combo = menuPadCombo(pads, scanKey, clearKey);
    if (combo !== null) void onSavePads([...pads, { item_id: id, key: combo }]);
    else setCapturing(true);
  };

  // ------------------------------------------------------------ menu

  useEffect(() => {
    if (!menuOpen) return;
    const onDown = (event: MouseEvent) => {
      const target = event.target as Node;
      if (menuRef.current?.contains(target) || menuButton.current?.contains(target)) return;
      setMenuOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [menuOpen]);

  const menuEntry = (action: () => void) => () => {
    setMenuOpen(false);
    action();
  };

  const renameFromMenu = () => {
    setMenuOpen(false);
    nameField.current?.focus();
    nameField.current?.select();
  };

  const setIgnored = (ignored: boolean, success?: string) => {
    void task(() => postItemAction(id, "ignored", { ignored }), { blocking: true, success }).then((ok) => {
      if (ok) onClose();
    });
  };

  // ------------------------------------------------------------ rename

  const commitName = () => {
    const name = renameTarget(typed, item.name);
    if (name === null) {
      setTyped(undefined);
      return;
    }
    void task(() => postItemAction(id, "name", { name }), { blocking: false, success: "Имя сохранено." }).then((ok) => {
      if (ok) setTyped(undefined);
    });
  };

  const leaveField = () => {
    leavingField.current = true;
    nameField.current?.blur();
    leavingField.current = false;
  };

  // ------------------------------------------------------------ scale

  const shownScale = pendingScale ?? itemScale(item);
  const commitScale = (scale: number) => {
    const next = committedScale(scale);
    setPendingScale(next);
    const body = { ...(item.transform ?? {}), scale: next };
    void task(() => postItemAction(id, "transform", body), { blocking: false }).finally(() => setPendingScale(undefined));
  };
  const commitSlider = (input: HTMLInputElement) => {
    if (!sliderMoved.current) return;
    sliderMoved.current = false;
    commitScale(sliderToScale(Number(input.value)));
  };

  // ------------------------------------------------------------ HQ and delete

  const choice = engineChoice(state, engine, effort);
  const jobActive = isHqJobActive(job);
  const startHq = () => {
    setConfirm("none");
    void task(() => postItemAction(id, "upgrade-hq", upgradeBody(choice.inUse, effort)), "HQ-генерация запущена в фоне.");
  };

  const deleteItem = () => {
    const hadPad = pad !== undefined;
    const rest = padsWithout(pads, id);
    void task(async () => {
      await apiDeleteItem(id);
      if (hadPad) await onSavePads(rest);
    }, "Предмет удалён.").then((ok) => {
      if (ok) onClose();
    });
  };

  const closeViewer = useCallback(() => setViewerOpen(false), []);

  return (
    <aside className="insp" aria-label="Инспектор предмета">
      <div className="insp-head">
        <span className="mono mute">P-{id}</span>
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
              <button
                type="button"
                role="menuitem"
                onClick={renameFromMenu}
              >
                переименовать <span className="sp" />
                <kbd>F2</kbd>
              </button>
              <button type="button" role="menuitem" onClick={menuEntry(() => setViewerOpen(true))}>
                открыть 3D-превью
              </button>
              <button type="button" role="menuitem" onClick={menuEntry(padFromMenu)}>
                {pad ? "снять с пэда" : "закрепить на пэд"}
              </button>
              <button type="button" role="menuitem" onClick={menuEntry(() => setIgnored(!item.ignored))}>
                {item.ignored ? "вернуть в активные" : "скрыть предмет"}
              </button>
              <hr />
              <button type="button" role="menuitem" className="danger" disabled={inHand} onClick={menuEntry(() => setConfirm("delete"))}>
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

        <input
          ref={nameField}
          className="select-box insp-name"
          aria-label="Имя предмета"
          spellCheck={false}
          value={typed ?? item.name}
          onChange={(event) => setTyped(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              commitName();
              leaveField();
            } else if (event.key === "Escape") {
              event.preventDefault();
              setTyped(undefined);
              leaveField();
            }
          }}
          onBlur={() => {
            if (!leavingField.current) commitName();
          }}
        />

        <dl className="insp-kv">
          <dt>качество</dt>
          <dd>{item.hqUpgraded ? `HQ · ${engineLabel(item.hqModel)}` : "обычная"}</dd>
          <dt>пэд</dt>
          <dd className="insp-pad">
            <button
              type="button"
              className={`hk-btn${capturing ? " on" : ""}${!capturing && !pad ? " mute" : ""}`}
              title="Клик — назначить горячую клавишу"
              disabled={busy || item.ignored}
              onClick={() => setCapturing((on) => !on)}
            >
              {capturing ? "нажми клавишу…" : pad ? pad.key : "назначить"}
            </button>
            {pad && !capturing && (
              <button type="button" className="key ghost sm" title="Снять с пэда" onClick={removePad}>
                ✕
              </button>
            )}
          </dd>
        </dl>

        <div className="insp-block">
          <div className="insp-block-head">масштаб в руке</div>
          <div className="insp-scale">
            <button type="button" className="key sm" title="−0.05" onClick={() => commitScale(shownScale - SCALE_STEP)}>
              −
            </button>
            <input
              type="range"
              className="slider"
              aria-label="Масштаб в руке"
              min={0}
              max={1}
              step={0.005}
              value={scaleToSlider(shownScale)}
              onChange={(event) => {
                sliderMoved.current = true;
                setPendingScale(sliderToScale(Number(event.target.value)));
              }}
              onPointerUp={(event) => commitSlider(event.currentTarget)}
              onKeyUp={(event) => commitSlider(event.currentTarget)}
            />
            <button type="button" className="key sm" title="+0.05" onClick={() => commitScale(shownScale + SCALE_STEP)}>
              +
            </button>
            <button type="button" className="scale-out" title="Клик — вернуть 1.00×" onClick={() => commitScale(1)}>
              {shownScale.toFixed(2)}×
            </button>
          </div>
        </div>

        <div className="insp-block">
          <div className="insp-block-head">
            hq-модель <span className="sp" />
            <span className="mute">{item.hqUpgraded ? engineLabel(item.hqModel) : "обычная"}</span>
          </div>
          {jobActive ? (
            <div className="insp-job">
              <span className="note">{job?.message || "Генерация HQ-модели в фоне…"}</span>
              <span className="indet insp-bar" />
            </div>
          ) : (
            <>
              {job?.status === "error" && <div className="insp-error note error">{job.message}</div>}
              {choice.available.length > 0 && (
                <div className="insp-engines" role="radiogroup" aria-label="HQ-движок">
                  {choice.available.map((row) => (
                    <label key={row.id} className={row.id === choice.inUse ? "on" : undefined}>
                      <input
                        type="radio"
                        name={`hq-engine-${id}`}
                        checked={row.id === choice.inUse}
                        disabled={busy}
                        onChange={() => {
                          setEngine(row.id);
                          if (confirm === "replace") setConfirm("none");
                        }}
                      />
                      <span>{row.name}</span>
                      <span className="sp" />
                      <span className="mono mute">
                        {row.id === BLENDER_ENGINE ? blenderEfforts.find((e) => e.id === effort)?.price : row.price}
                      </span>
                    </label>
                  ))}
                </div>
              )}
              {choice.inUse === BLENDER_ENGINE && (
                <Segmented
                  label="Качество Didezev Uredu"
                  value={effort}
                  options={blenderEfforts.map((e) => [e.id, e.label] as const)}
                  disabled={busy}
                  onChange={setEffort}
                />
              )}
              <button
                type="button"
                className="key wide"
                disabled={busy || !choice.accepted}
                onClick={() => (item.hqUpgraded ? setConfirm("replace") : startHq())}
              >
                {item.hqUpgraded ? "пересоздать HQ…" : "создать HQ"}
                {choice.price && <span className="mono mute"> {choice.price}</span>}
              </button>
            </>
          )}
        </div>

        {confirm === "replace" && (
          <ConfirmCard action="пересоздать" tone="primary" busy={busy} onConfirm={startHq} onCancel={() => setConfirm("none")}>
            Текущая HQ-модель будет заменена ({choice.name}
            {choice.price ? `, ${choice.price}` : ""}).
          </ConfirmCard>
        )}
        {confirm === "delete" && (
          <ConfirmCard action="удалить" tone="tally" busy={busy} onConfirm={deleteItem} onCancel={() => setConfirm("none")}>
            Удалить «{item.name}» навсегда?
          </ConfirmCard>
        )}

        {item.ignored && (
          <button type="button" className="key primary wide" disabled={busy} onClick={() => setIgnored(false, "Предмет возвращён в активные.")}>
            вернуть в активные
          </button>
        )}
      </div>

      {viewerOpen && (
        <ModelViewer item={{ id, name: item.name, hqUpgraded: item.hqUpgraded, hqModel: item.hqModel }} onClose={closeViewer} />
      )}
    </aside>
  );
}
