// Small pieces of the wizard: the steps' navigation, and what the steps share: the numbered
// card, the done and waiting marks, the endless thin progress line.
import type { ReactNode } from "react";
import { Button, postAction } from "../../lib";
import { Check } from "../../lib/icons";
import type { RunTask } from "../../state/taskRunner";
import { onboardingSteps } from "./wizard";

export function DoneMark({ text }: { text: string }) {
  return (
    <span className="ob-done">
      <Check size={12} aria-hidden="true" />
      {text}
    </span>
  );
}

export function WaitMark({ text }: { text: string }) {
  return (
    <span className="ob-wait">
      <span className="led sb" />
      {text}
    </span>
  );
}

export function MiniBar() {
  return <div className="minibar indet" aria-hidden="true" />;
}

export interface ObCardProps {
  number: number;
  title: string;
  note?: ReactNode;
  /** The mark or key on the right. */
  side?: ReactNode;
  /** The number box aligned to the top (for a card with a list). */
  top?: boolean;
  children?: ReactNode;
  className?: string;
}

export function ObCard({ number, title, note, side, top = false, children, className }: ObCardProps) {
  return (
    <div className={className ? `ob-card ${className}` : "ob-card"}>
      <div className={top ? "ob-card-row top" : "ob-card-row"}>
        <span className="ob-step-num">{number}</span>
        <div className="ob-card-copy">
          <div className="ob-card-title">{title}</div>
          {note !== undefined && note !== null && note !== "" && <div className="ob-card-note">{note}</div>}
        </div>
        {side !== undefined && <div className="ob-card-side">{side}</div>}
      </div>
      {children}
    </div>
  );
}

/** Blender's installation: a waiting mark while the scanner installs it, else the key that asks it to. */
export function BlenderInstall({ installing, disabled, task }: { installing: boolean; disabled: boolean; task: RunTask }) {
  if (installing) return <WaitMark text=" установка" />;
  return (
    <Button type="button" className="key primary sm" disabled={disabled} onClick={() => void task(() => postAction("/preview/blender/install"), { blocking: false })}>
      Установить
    </Button>
  );
}

/**
 * The header's step keys: the current one marked, the ones done ticked. In a narrow window the
 * other steps show only their codes (the name stays as the key's label and tooltip).
 */
export function StepNav({ step, done, onGo }: { step: number; done: (id: number) => boolean; onGo: (id: number) => void }) {
  return (
    <nav className="ob-steps" aria-label="Шаги настройки">
      {onboardingSteps.map((s) => {
        const classes = ["ob-step"];
        if (s.id === step) classes.push("on");
        if (done(s.id)) classes.push("done");
        return (
          <button
            key={s.id}
            type="button"
            className={classes.join(" ")}
            aria-current={s.id === step ? "step" : undefined}
            aria-label={`${s.code} ${s.label}`}
            title={s.label}
            onClick={() => onGo(s.id)}
          >
            <span className="mono ob-step-code">{s.code}</span>
            <span className="ob-step-label"> {s.label}</span>
          </button>
        );
      })}
    </nav>
  );
}
