// The log drawer above the footer: the scanner's log with an errors filter, copy and refresh.
import { useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import { Button, Segmented } from "../lib";
import { Copy, RefreshCw, X } from "../lib/icons";
import { isFilteredLine, lineClass, splitTime } from "../state/log";
import type { RunTask } from "../state/taskRunner";
import { useEscapeToClose } from "./common/useEscapeToClose";
import { useFocusReturn } from "./common/focusReturn";

type Filter = "all" | "errors";
const filters: ReadonlyArray<readonly [Filter, string]> = [
  ["all", "все"],
  ["errors", "ошибки"],
];

/** Closer than this to the bottom counts as following the end. */
const FOLLOW_SLACK_PX = 28;

export interface LogDrawerProps {
  lines: string[];
  onRefresh: () => void;
  onClose: () => void;
  task: RunTask;
  /** Takes the focus when the drawer closes with it and what opened the drawer is gone. */
  returnFocus?: RefObject<HTMLElement | null>;
}

function LogLine({ line }: { line: string }) {
  const timed = splitTime(line);
  const cls = lineClass(line);
  return (
    <div className={cls ? `log-line ${cls}` : "log-line"}>
      {timed ? (
        <>
          <span className="log-ts">{timed.time}</span>
          {timed.rest}
        </>
      ) : (
        line
      )}
    </div>
  );
}

export function LogDrawer({ lines, onRefresh, onClose, task, returnFocus }: LogDrawerProps) {
  const drawer = useRef<HTMLDivElement>(null);
  const [filter, setFilter] = useState<Filter>("all");
  const shown = useMemo(() => (filter === "errors" ? lines.filter(isFilteredLine) : lines), [lines, filter]);
  const list = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);

  useLayoutEffect(() => {
    const node = list.current;
    if (node && atBottom.current) node.scrollTop = node.scrollHeight;
  }, [shown]);

  useEscapeToClose(onClose);
  useFocusReturn(drawer, returnFocus);

  const copy = () =>
    task(() => navigator.clipboard.writeText(shown.join("\r\n")), { success: "Журнал скопирован.", blocking: false });

  return (
    <div ref={drawer} className="logs-drawer" role="dialog" aria-label="Журнал">
      <div className="logs-hd">
        <h3>журнал</h3>
        <Segmented label="Фильтр журнала" value={filter} options={filters} onChange={setFilter} />
        <span className="sp" />
        <button type="button" className="key ghost sm" title="Обновить" onClick={onRefresh}>
          <RefreshCw size={13} />
        </button>
        <Button type="button" className="key ghost sm" disabled={shown.length === 0} onClick={copy}>
          <Copy size={13} /> копировать
        </Button>
        <button type="button" className="key ghost sm" title="Закрыть" aria-label="Закрыть журнал" onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <div
        className="logs-list"
        ref={list}
        onScroll={(event) => {
          const node = event.currentTarget;
          atBottom.current = node.scrollHeight - node.scrollTop - node.clientHeight < FOLLOW_SLACK_PX;
        }}
      >
        {shown.length === 0 ? (
          <div className="logs-empty">{filter === "errors" ? "Ошибок и предупреждений нет." : "Журнал пока пуст."}</div>
        ) : (
          shown.map((line, i) => <LogLine key={i} line={line} />)
        )}
      </div>
    </div>
  );
}
