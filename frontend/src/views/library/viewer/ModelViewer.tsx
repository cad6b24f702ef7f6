// The 3-D viewer: an item's glTF model in a modal window, turned, zoomed and moved with orbit
// controls. The scene (modelStage.ts, with three.js) is fetched when the first viewer opens, so
// the page neither parses nor keeps three.js until then. Everything it allocates on the GPU is
// freed when it closes, including a model that arrives after closing, so opening it again and
// again never piles up drawing contexts.
import { useCallback, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { apiGetItemModelGlb, errorText, type ItemId } from "../../../lib";
import { RotateCcw, RotateCw, X } from "../../../lib/icons";
import type { ModelStage } from "./modelStage";
import "./modelViewer.css";
import { useEscapeToClose } from "../../common/useEscapeToClose";
import { useFocusTrap } from "../../common/useFocusTrap";

export const VIEWER_START_FAILED = "Не удалось открыть 3D-просмотрщик. Проверьте поддержку WebGL 2.";
export const VIEWER_LOAD_FAILED = "Не удалось загрузить 3D-просмотрщик.";

/** The scene's code with three.js, a chunk of its own that the page fetches on the first opening. */
export const loadModelStage = () => import("./modelStage");

export interface ViewerItem {
  id: ItemId;
  name: string;
  hqUpgraded: boolean;
  hqModel: string;
}

export function ModelViewer({ item, onClose }: { item: ViewerItem; onClose: () => void }) {
  const stageRef = useRef<HTMLDivElement>(null);
  const view = useRef<ModelStage | null>(null);
  const { id, hqUpgraded, hqModel } = item;
  // Each opening (and each reload for a new HQ model) starts loading, without an error and
  // rotating; what a run reports is kept under its key, so a new run starts from scratch.
  const run = `${id}|${hqUpgraded}|${hqModel}`;
  const [outcome, setOutcome] = useState<{ run: string; error: string | null } | null>(null);
  const [rotation, setRotation] = useState({ run, on: true });
  const loading = outcome?.run !== run;
  const error = loading ? null : outcome.error;
  const autoRotate = rotation.run === run ? rotation.on : true;
  const setAutoRotate = useCallback((on: boolean) => setRotation({ run, on }), [run]);
  // What a scene built after its code has arrived starts with (the user may have turned
  // rotation off meanwhile).
  const rotating = useRef(autoRotate);

  useEffect(() => {
    const host = stageRef.current;
    if (!host) return;
    let alive = true;
    let stage: ModelStage | null = null;
    const finish = (failure: string | null) => {
      if (alive) setOutcome({ run, error: failure });
    };

    loadModelStage().then(
      ({ createModelStage }) => {
        if (!alive) return;
        try {
          stage = createModelStage(host, rotating.current, () => setAutoRotate(false));
        } catch (failure) {
          console.warn("Не удалось запустить 3D-просмотрщик.", failure);
          finish(VIEWER_START_FAILED);
          return;
        }
        view.current = stage;
        const shown = stage;
        apiGetItemModelGlb(id).then(
          (bytes) => {
            if (alive) void shown.show(bytes).then(finish);
          },
          (failure) => finish(errorText(failure)),
        );
      },
      (failure) => {
        console.warn(VIEWER_LOAD_FAILED, failure);
        finish(VIEWER_LOAD_FAILED);
      },
    );

    return () => {
      alive = false;
      view.current = null;
      stage?.dispose();
    };
  }, [id, run, setAutoRotate]);

  useEffect(() => {
    rotating.current = autoRotate;
    view.current?.setAutoRotate(autoRotate);
  }, [autoRotate]);

  useEscapeToClose(onClose);
  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog);

  const resetView = () => view.current?.resetView();

  return createPortal(
    <div
      className="mv-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div ref={dialog} tabIndex={-1} className="mv-dialog" role="dialog" aria-modal="true" aria-label={`3D-модель: ${item.name}`}>
        <div className="mv-head">
          <span className="mv-id mono mute">P-{id}</span>
          {hqUpgraded && <span className="badge">HQ</span>}
          <b className="mv-name">{item.name}</b>
          <span className="sp" />
          <button
            type="button"
            className="key ghost"
            aria-label="Автовращение"
            title={autoRotate ? "Остановить вращение" : "Автовращение"}
            aria-pressed={autoRotate}
            onClick={() => setAutoRotate(!autoRotate)}
          >
            <RotateCw size={15} aria-hidden="true" />
          </button>
          <button type="button" className="key ghost" aria-label="Сбросить ракурс" title="Сбросить ракурс" onClick={resetView}>
            <RotateCcw size={15} aria-hidden="true" />
          </button>
          <button type="button" className="key ghost" aria-label="Закрыть просмотрщик" title="Закрыть (Esc)" onClick={onClose}>
            <X size={15} aria-hidden="true" />
          </button>
        </div>
        <div className="mv-stage" ref={stageRef}>
          {loading && (
            <div className="mv-overlay">
              <span>Загрузка 3D-модели…</span>
              <span className="indet mv-bar" />
            </div>
          )}
          {!loading && error && (
            <div className="mv-overlay error" role="alert">
              {error}
            </div>
          )}
        </div>
        <div className="mv-foot">ЛКМ — вращать · Колесо — зум · ПКМ — сдвиг</div>
      </div>
    </div>,
    document.body,
  );
}
