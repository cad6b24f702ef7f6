// The page's small shared widgets. Their look is the style sheet's ("sw", "fseg", "section",
// "row", "slider-row", "brand-svg", "theme-preview"; a tab button is marked "on").
import { useLayoutEffect, useRef, type ReactNode } from "react";
import { Button, Input } from "./controls";
import type { LucideIcon } from "./icons";

export interface SwitchProps {
  label: string;
  checked: boolean;
  disabled?: boolean;
  onChange: () => void;
}

/** A switch without content; a click asks the owner to flip its own value. */
export function Switch({ label, checked, disabled, onChange }: SwitchProps) {
  return (
    <Button
      type="button"
      role="switch"
      aria-label={label}
      aria-checked={checked}
      className={checked ? "sw on" : "sw"}
      disabled={disabled}
      onClick={() => onChange()}
    />
  );
}

export interface SegmentedProps<V extends string> {
  label: string;
  value: V;
  options: ReadonlyArray<readonly [V, string]>;
  disabled?: boolean;
  /** Marks the current option as its keyboard region's stable control (`data-focus-home`). */
  home?: boolean;
  onChange: (value: V) => void;
}

export function Segmented<V extends string>({ label, value, options, disabled, home = false, onChange }: SegmentedProps<V>) {
  return (
    <div className="fseg" role="group" aria-label={label}>
      {options.map(([option, text]) => (
        <Button
          key={option}
          type="button"
          className={option === value ? "on" : undefined}
          aria-pressed={option === value}
          data-focus-home={home && option === value ? "" : undefined}
          disabled={disabled}
          onClick={() => {
            if (option !== value) onChange(option);
          }}
        >
          {text}
        </Button>
      ))}
    </div>
  );
}

export interface TabButtonProps {
  /** Whether this tab is the open one: marked "on" and as the current page. */
  on: boolean;
  /** Marks the open tab as its keyboard region's stable control (`data-focus-home`). */
  home?: boolean;
  onClick: () => void;
  children: ReactNode;
}

/** One button of a tab list (the header's sections, the settings pages). */
export function TabButton({ on, home = false, onClick, children }: TabButtonProps) {
  return (
    <button
      type="button"
      className={on ? "on" : undefined}
      aria-current={on ? "page" : undefined}
      data-focus-home={home && on ? "" : undefined}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export interface SectionProps {
  title: ReactNode;
  icon?: LucideIcon;
  actions?: ReactNode;
  bare?: boolean;
  children?: ReactNode;
}

export function Section({ title, icon: Icon, actions, bare = false, children }: SectionProps) {
  return (
    <section className="section">
      <div className="section-head">
        <h3>
          {Icon && <Icon size={14} strokeWidth={1.9} aria-hidden="true" />}
          {title}
        </h3>
        {actions}
      </div>
      {bare ? children : <div className="section-card">{children}</div>}
    </section>
  );
}

function RowCopy({ label, hint }: { label: ReactNode; hint?: ReactNode }) {
  return (
    <div className="row-copy">
      <div className="row-label">{label}</div>
      {hint !== undefined && hint !== null && hint !== "" && <small className="row-hint">{hint}</small>}
    </div>
  );
}

export interface RowProps {
  label: ReactNode;
  hint?: ReactNode;
  children?: ReactNode;
}

export function Row({ label, hint, children }: RowProps) {
  const hasControl = children !== undefined && children !== null && children !== false;
  return (
    <div className="row">
      <RowCopy label={label} hint={hint} />
      {hasControl && <div className="row-control">{children}</div>}
    </div>
  );
}

export interface SliderRowProps {
  label: string;
  hint?: ReactNode;
  value: number;
  min: number;
  max: number;
  step: number;
  format: (value: number) => string;
  bounds?: readonly [string, string];
  disabled?: boolean;
  onChange: (value: number) => void;
  onCommit: (value: number) => void;
  onReset?: () => void;
  resetTitle?: string;
}

/**
 * A slider whose every movement calls `onChange` and whose end of a gesture (pointer-up,
 * key-up, loss of focus) calls `onCommit` once, only if it moved. The pending value follows
 * the value the view passes in, so a commit after a reset carries the view's value.
 */
export function SliderRow({
  label,
  hint,
  value,
  min,
  max,
  step,
  format,
  bounds,
  disabled,
  onChange,
  onCommit,
  onReset,
  resetTitle,
}: SliderRowProps) {
  const pending = useRef(value);
  const changed = useRef(false);
  // Every redraw takes the view's value, so a commit after a reset carries it.
  useLayoutEffect(() => {
    pending.current = value;
  });

  const commit = () => {
    if (!changed.current) return;
    changed.current = false;
    onCommit(pending.current);
  };

  return (
    <div className="slider-row">
      <div className="slider-head">
        <RowCopy label={label} hint={hint} />
        {onReset ? (
          <Button type="button" className="scale-out" title={resetTitle ?? "Сбросить значение"} disabled={disabled} onClick={() => onReset()}>
            {format(value)}
          </Button>
        ) : (
          <output className="slider-value">{format(value)}</output>
        )}
      </div>
      <Input
        type="range"
        className="slider"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={value}
        disabled={disabled}
        onChange={(event) => {
          const next = Number(event.currentTarget.value);
          pending.current = next;
          changed.current = true;
          onChange(next);
        }}
        onPointerUp={commit}
        onKeyUp={commit}
        onBlur={commit}
        onDoubleClick={() => {
          if (onReset && !disabled) onReset();
        }}
      />
      {bounds && (
        <div className="slider-bounds">
          <span>{bounds[0]}</span>
          <span>{bounds[1]}</span>
        </div>
      )}
    </div>
  );
}

/** The brand mark: a bold initial with the accent rhombus over its lower right. */
export function BrandMark({ size = 20 }: { size?: number }) {
  return (
    <svg className="brand-svg" width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" focusable="false">
      <path
        d="M6 4h10.5C22.3 4 26 7.4 26 12.6S22.3 21.2 16.5 21.2H12.4V28H6V4Zm6.4 5.4v6.4h3.7c2.2 0 3.5-1.2 3.5-3.2s-1.3-3.2-3.5-3.2h-3.7Z"
        fill="var(--ink)"
      />
      <path d="M24 17.5l6 6-6 6-6-6 6-6Z" fill="var(--live)" />
      <path d="M18 23.5h12l-6 6-6-6Z" fill="var(--live-deep)" />
    </svg>
  );
}

/** A miniature of the main window in one theme, drawn entirely by the style sheet. */
export function ThemePreview({ mode }: { mode: "light" | "dark" }) {
  return (
    <div className={`theme-preview is-${mode}`} aria-hidden="true">
      <div className="tp-head">
        <i className="tp-nav on" />
        <i className="tp-nav" />
        <i className="tp-nav" />
      </div>
      <div className="tp-body">
        <div className="tp-grid">
          <i className="tp-tile is-live" />
          <i className="tp-tile" />
          <i className="tp-tile" />
          <i className="tp-tile" />
        </div>
        <div className="tp-insp">
          <i className="tp-big" />
          <i className="tp-line on" />
          <i className="tp-line" />
        </div>
      </div>
      <div className="tp-foot">
        <i className="tp-left" />
        <i className="tp-right" />
      </div>
    </div>
  );
}
