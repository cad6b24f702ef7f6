// The scan zone on the viewfinder: the zone the scanner reports (or the one just sent, until it
// reports it), drawn, moved and resized with the pointer, and the layer that matches the
// camera picture's shape inside the viewfinder.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { postAction, type StateDocument } from "../../lib";
import type { RunTask } from "../../state/taskRunner";
import {
  clampPoint,
  dragRect,
  insideRect,
  normalizeDraw,
  pendingSeen,
  zoneLayer,
  type Drag,
  type Handle,
  type Point,
} from "./scanZone";
import { readZone, zoneBody, type Rect, type Zone } from "../../lib/zone";

type PointerHandler = (event: ReactPointerEvent<HTMLDivElement>) => void;

export interface ZoneEditing {
  /** The zone shown: the one being sent, else the one reported. */
  shown: Zone | null;
  /** The rectangle drawn: the one under the pointer, else the zone shown while it is on. */
  drawn: Rect | null;
  layer: ReturnType<typeof zoneLayer>;
  /** The viewfinder, whose shape the layer follows. */
  box: RefObject<HTMLDivElement | null>;
  /** The layer the pointer's points are measured against. */
  layerRef: RefObject<HTMLDivElement | null>;
  onAspect: (aspect: number | undefined) => void;
  /** Sends a zone; it shows at once and stays until the scanner reports it (or the post fails). */
  postZone: (rect: Rect, enabled: boolean) => void;
  pointer: { onPointerDown: PointerHandler; onPointerMove: PointerHandler; onPointerUp: PointerHandler; onPointerCancel: () => void };
}

/** `locked` while the privacy gate's dialog is up: the pointer edits nothing then. */
export function useZoneEditing(state: StateDocument | undefined, cameraOpen: boolean, locked: boolean, task: RunTask): ZoneEditing {
  const hasState = state !== undefined;
  const [pending, setPending] = useState<Zone | null>(null);
  const [live, setLive] = useState<Rect | null>(null);
  const [frameAspect, setFrameAspect] = useState<number | null>(null);
  const [boxAspect, setBoxAspect] = useState(16 / 9);
  const drag = useRef<Drag | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const layerRef = useRef<HTMLDivElement>(null);

  const reported = readZone(state);
  const shown = pending ?? reported;
  const drawn = live ?? (shown?.enabled ? shown : null);

  // The scanner now reports the zone that was sent: it is no longer pending.
  if (pending && pendingSeen(pending, reported)) setPending(null);

  const postZone = (rect: Rect, enabled: boolean) => {
    const body = zoneBody(rect, enabled, shown?.mode);
    setPending(body);
    void task(() => postAction("/preview/scan-zone", body), { blocking: false }).then((ok) => {
      if (!ok) setPending((current) => (current === body ? null : current));
    });
  };

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const observer = new ResizeObserver(() => {
      const { clientWidth: w, clientHeight: h } = element;
      if (w > 0 && h > 0) setBoxAspect(w / h);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const onAspect = useCallback((aspect: number | undefined) => setFrameAspect(aspect ?? null), []);

  const pointOf = (event: ReactPointerEvent): Point | null => {
    const bounds = layerRef.current?.getBoundingClientRect();
    if (!bounds || bounds.width <= 0 || bounds.height <= 0) return null;
    return { x: (event.clientX - bounds.left) / bounds.width, y: (event.clientY - bounds.top) / bounds.height };
  };

  const onPointerDown: PointerHandler = (event) => {
    if (!hasState || !shown || event.button !== 0 || locked) return;
    const target = event.target as Element;
    if (target.closest("button")) return;
    const raw = pointOf(event);
    if (!raw) return;
    const handle = (target.closest("[data-handle]") as HTMLElement | null)?.dataset.handle as Handle | undefined;
    const outside = raw.x < 0 || raw.x > 1 || raw.y < 0 || raw.y > 1;
    if (outside && !handle) return;
    const start = clampPoint(raw);
    if (handle && drawn) drag.current = { kind: "resize", start, zone: drawn, handle };
    else if (drawn && insideRect(start, drawn)) drag.current = { kind: "move", start, zone: drawn };
    else drag.current = { kind: "draw", start };
    setLive(dragRect(drag.current, start));
    event.currentTarget.setPointerCapture(event.pointerId);
  };

  const onPointerMove: PointerHandler = (event) => {
    const current = drag.current;
    const point = current && pointOf(event);
    if (current && point) setLive(dragRect(current, point));
  };

  const onPointerUp: PointerHandler = (event) => {
    const current = drag.current;
    if (!current) return;
    drag.current = null;
    const point = pointOf(event);
    const rect = point ? dragRect(current, point) : live;
    setLive(null);
    if (!rect) return;
    if (current.kind === "draw") {
      const normal = normalizeDraw(rect);
      if (normal) postZone(normal, true);
    } else {
      postZone(rect, true);
    }
  };

  const onPointerCancel = () => {
    drag.current = null;
    setLive(null);
  };

  return {
    shown,
    drawn,
    layer: zoneLayer(cameraOpen, frameAspect, boxAspect),
    box,
    layerRef,
    onAspect,
    postZone,
    pointer: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel },
  };
}
