// Step 4 of the wizard: rebuilding the test item as an HQ model in the background.
import { useState } from "react";
import { Button, Row, itemIdText, postItemAction, sameItemId, record, type StateDocument } from "../../lib";
import { Check, Sparkles } from "../../lib/icons";
import type { RunTask } from "../../state/taskRunner";
import { BlenderInstall, MiniBar } from "./parts";
import { BLENDER_ENGINE, engineOptionIds, upgradeBody, type BlenderEffort } from "../../lib/hqEngines";
import { blenderEffortRows, blenderReady, offeredEngines } from "./wizard";

export interface HqStepProps {
  state: StateDocument | undefined;
  item: Record<string, unknown> | null;
  /** The item whose upgrade this wizard asked for, and its setter. */
  requestedFor: string | null;
  setRequestedFor: (id: string | null) => void;
  onNext: () => void;
  busy: boolean;
  task: RunTask;
}

export function HqStep({ state, item, requestedFor, setRequestedFor, onNext, busy, task }: HqStepProps) {
  const [chosen, setChosen] = useState(BLENDER_ENGINE);
  const [effort, setEffort] = useState<BlenderEffort>("auto");
  const present = state !== undefined;
  const engines = offeredEngines(state);
  const engine = engines.some((e) => e.id === chosen) ? chosen : (engines[0]?.id ?? BLENDER_ENGINE);
  const ready = blenderReady(state);
  const blenderMissing = engine === BLENDER_ENGINE && present && !ready;
  const itemId = item ? itemIdText(item.id) : null;

  const jobs = Array.isArray(state?.hq_jobs) ? state.hq_jobs.map(record) : [];
  const job = itemId !== null ? jobs.find((j) => j !== null && sameItemId(j.item_id, itemId) && (j.status === "searching" || j.status === "generating")) : undefined;
  const started = job !== undefined || (itemId !== null && requestedFor === itemId);
  const done = item?.hq_upgraded === true;
  const blender = record(state?.blender_status);
  const installing = blender?.installing === true;
  const effortRow = blenderEffortRows.find((row) => row.id === effort);

  const upgrade = () => {
    if (itemId === null) return;
    setRequestedFor(itemId);
    void task(() => postItemAction(itemId, "upgrade-hq", upgradeBody(engine, effort)), { blocking: false }).then((ok) => {
      if (!ok) setRequestedFor(null);
    });
  };

  return (
    <div className="ob-center">
      <h1 className="ob-h1">Улучшай сложные вещи в фоне</h1>
      <p className="ob-lead">Обычный скан готов за секунды — но стекло, надписи и сложную геометрию можно пересобрать в HQ.</p>
      <div className="ob-engines" role="radiogroup" aria-label="Движок HQ">
        {engines.map((e) => {
          const on = e.id === engine;
          return (
            <button key={e.id} type="button" role="radio" aria-checked={on} className={on ? "ob-engine on" : "ob-engine"} onClick={() => setChosen(e.id)}>
              <span className="ob-engine-copy">
                <span className="ob-engine-name">
                  <b>{e.name}</b>
                  {e.recommended && <span className="ob-pill ok">рекомендуется</span>}
                  {e.id === BLENDER_ENGINE && present && !ready && <span className="ob-pill sb">нужен Blender</span>}
                </span>
                <span className="note sm">{e.description}</span>
              </span>
              <span className="mono ob-engine-price">{e.id === BLENDER_ENGINE ? effortRow?.price : e.price}</span>
            </button>
          );
        })}
      </div>
      {engine === BLENDER_ENGINE && !blenderMissing && !started && (
        <div className="card">
          <Row label="Качество геометрии" hint={effortRow?.hint}>
            <div className="fseg" role="group" aria-label="Качество Didezev Uredu">
              {blenderEffortRows.map((row) => (
                <button key={row.id} type="button" className={row.id === effort ? "on" : undefined} aria-pressed={row.id === effort} onClick={() => setEffort(row.id)}>
                  {row.label}
                </button>
              ))}
            </div>
          </Row>
        </div>
      )}
      {blenderMissing && (
        <div className="card ob-blender">
          <Row
            label={installing ? "Устанавливаем Blender…" : "Установи бесплатный Blender"}
            hint={typeof blender?.message === "string" && blender.message !== "" ? blender.message : "Нужен только для локальной сборки Didezev Uredu"}
          >
            <BlenderInstall installing={installing} disabled={busy || !present} task={task} />
          </Row>
          {installing && <MiniBar />}
        </div>
      )}
      {started && !done && (
        <div className="ob-started">
          <b>
            <span className="led sb" /> HQ-модель генерируется в фоне
          </b>
          <span className="note">Можешь продолжить настройку — обновлённую модель увидишь уже в библиотеке после окончания онбординга.</span>
          {typeof job?.message === "string" && job.message !== "" && <span className="mono note sm">{job.message}</span>}
          <MiniBar />
        </div>
      )}
      {started && done && (
        <div className="ob-started done">
          <b>
            <Check size={14} aria-hidden="true" /> HQ-модель готова — уже в библиотеке
          </b>
        </div>
      )}
      <div className="ob-hq-acts">
        {item && present && !started && !blenderMissing && (
          <Button type="button" className="key primary" disabled={busy || !engineOptionIds(state).includes(engine)} onClick={upgrade}>
            <Sparkles size={14} /> Улучшить в фоне
          </Button>
        )}
        <button type="button" className={started ? "key primary" : "key"} onClick={onNext}>
          {started ? "Далее к эффектам →" : "оставить обычную →"}
        </button>
      </div>
    </div>
  );
}
