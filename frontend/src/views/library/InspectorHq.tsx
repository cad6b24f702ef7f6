// The inspector's HQ block: the running job, or the engine list, the Didezev Uredu effort and
// the key that starts a (re)generation; for an HQ item it asks first. Also the confirmation
// card that the delete question shares.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Button, Input, Segmented, postItemAction } from "../../lib";
import { isHqJobActive, type HqJob, type LibraryItem } from "./library";
import { BLENDER_ENGINE, blenderEfforts, engineChoice, engineLabel, upgradeBody, type BlenderEffort } from "../../lib/hqEngines";
import { useStudio, useStudioActions } from "../../state/studioContext";
import { useEscapeToClose } from "../common/useEscapeToClose";
import { useFocusReturn } from "../common/focusReturn";

/**
 * A question under the actions, with its key and "отмена". It opens at the end of the
 * inspector's scrolling body, often below its visible part, so it brings itself into view and
 * takes the focus on "отмена", the choice that loses nothing; Escape is "отмена" too while it
 * is the layer opened last. It is drawn above the log drawer, which would otherwise cover it.
 * When it closes with the focus inside, the focus goes back to where it was before.
 */
export function ConfirmCard({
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
  const card = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  useFocusReturn(card);
  useEffect(() => {
    cancel.current?.focus({ preventScroll: true });
    card.current?.scrollIntoView({ block: "nearest" });
  }, []);
  useEscapeToClose(onCancel);

  return (
    <div ref={card} className="insp-confirm card">
      <p className="note">{children}</p>
      <div className="insp-confirm-keys">
        <Button type="button" className={`key ${tone} sm`} disabled={busy} onClick={onConfirm}>
          {action}
        </Button>
        <button ref={cancel} type="button" className="key ghost sm" onClick={onCancel}>
          отмена
        </button>
      </div>
    </div>
  );
}

/** The inspector's open question: one at a time, so opening one replaces the other. */
export type Confirm = "none" | "delete" | "replace";

export interface InspectorHqProps {
  item: LibraryItem;
  job: HqJob | null;
  confirm: Confirm;
  setConfirm: (confirm: Confirm) => void;
}

export function InspectorHq({ item, job, confirm, setConfirm }: InspectorHqProps) {
  const { state, busy } = useStudio("state", "busy");
  const { task } = useStudioActions();
  const [engine, setEngine] = useState<string | undefined>();
  const [effort, setEffort] = useState<BlenderEffort>("auto");
  const choice = engineChoice(state, engine, effort);

  const start = () => {
    setConfirm("none");
    void task(() => postItemAction(item.id, "upgrade-hq", upgradeBody(choice.inUse, effort)), "HQ-генерация запущена в фоне.");
  };

  return (
    <>
      <div className="insp-block">
        <div className="insp-block-head">
          hq-модель <span className="sp" />
          <span className="mute">{item.hqUpgraded ? engineLabel(item.hqModel) : "обычная"}</span>
        </div>
        {isHqJobActive(job) ? (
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
                    <Input
                      type="radio"
                      name={`hq-engine-${item.id}`}
                      checked={row.id === choice.inUse}
                      disabled={busy}
                      onChange={() => {
                        setEngine(row.id);
                        if (confirm === "replace") setConfirm("none");
                      }}
                    />
                    <span>{row.name}</span>
                    <span className="sp" />
                    <span className="mono mute">{row.id === BLENDER_ENGINE ? blenderEfforts.find((e) => e.id === effort)?.price : row.price}</span>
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
            <Button
              type="button"
              className="key wide"
              disabled={busy || !choice.accepted}
              onClick={() => (item.hqUpgraded ? setConfirm("replace") : start())}
            >
              {item.hqUpgraded ? "пересоздать HQ…" : "создать HQ"}
              {choice.price && <span className="mono mute"> {choice.price}</span>}
            </Button>
          </>
        )}
      </div>
      {confirm === "replace" && (
        <ConfirmCard action="пересоздать" tone="primary" busy={busy} onConfirm={start} onCancel={() => setConfirm("none")}>
          Текущая HQ-модель будет заменена ({choice.name}
          {choice.price ? `, ${choice.price}` : ""}).
        </ConfirmCard>
      )}
    </>
  );
}
