// The drawings and pictures of the settings cards: line drawings of the holding modes and
// gestures, the effect previews (one picture per theme) and the shader style pictures. The
// wizard shows the same cards.
import type { ReactNode } from "react";
import { Button, styleArtImages, vfxArtImages, type StyleId, type VfxPreset } from "../../lib";

export interface PropStyle {
  id: StyleId;
  title: string;
  subtitle: string;
}

export const propStyles: readonly PropStyle[] = [
  { id: "realistic", title: "Реализм", subtitle: "Стандартный PBR" },
  { id: "anime", title: "Аниме", subtitle: "MToon и контур" },
  { id: "stylized_3d", title: "Игрушка", subtitle: "Мягкий винил" },
  { id: "cozy", title: "Уютный", subtitle: "Тёплый свет" },
];

export interface VfxPresetCard {
  id: VfxPreset;
  title: string;
  subtitle: string;
}

export const vfxPresets: readonly VfxPresetCard[] = [
  { id: "arcane", title: "Аркана", subtitle: "Руны и золото" },
  { id: "psionic", title: "Псионика", subtitle: "Волны и кольца" },
  { id: "lightning", title: "Молнии", subtitle: "Искры и разряды" },
  { id: "subtle", title: "Мягкий", subtitle: "Лёгкое свечение" },
];

export type HandPoseName = "palm_up" | "grip" | "open" | "point" | "fist";

// Outlines of one hand on a 24 x 20 box, wrist at the bottom left.
const handPoses: Record<HandPoseName, string> = {
  palm_up: "M2 12c3 0 5 1 7 2h9c2 0 3-1 4-2M2 12v5h8l9-2c2-.5 3-2 3-3M9 14l4-3",
  grip: "M4 18v-6c0-2 1-3 3-3h8c2 0 3 1 3 3v2M7 9V6M11 9V5M15 9V6M4 18h10l3-4",
  open: "M5 19v-7L3 8M5 12V4M9 11V2M13 11V3M17 12V6M5 19h10c2 0 3-2 3-4v-3",
  point: "M6 19v-8M10 11V1M10 11h4c2 0 3 1 3 3v2c0 2-1 3-3 3H6M6 11h4",
  fist: "M4 18v-7c0-2 1-3 3-3h9c2 0 3 1 3 3v3c0 2-1 4-3 4H4M7 8v4h12M11 8v4M15 8v4",
};

function HandPose({ pose, transform }: { pose: HandPoseName; transform: string }) {
  return <path d={handPoses[pose]} transform={transform} />;
}

/** A small cube, 14 wide and 16 high, centred on (x, y); the active one in the live colour. */
function ItemGlyph({ x, y, active = false }: { x: number; y: number; active?: boolean }) {
  const hex = `M${x} ${y - 8}l7 4v8l-7 4-7-4v-8z`;
  const edges = `M${x - 7} ${y - 4}l7 4 7-4M${x} ${y}v8`;
  return (
    <g stroke={active ? "var(--live)" : undefined} fill={active ? "var(--live-soft)" : "none"}>
      <path d={hex} />
      <path d={edges} fill="none" />
    </g>
  );
}

/** A 52 x 40 line drawing in the ink colour, hidden from assistive technology. */
function CardIllustration({ children }: { children: ReactNode }) {
  return (
    <svg
      className="card-illustration"
      viewBox="0 0 52 40"
      fill="none"
      stroke="var(--ink)"
      strokeWidth={1.75}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

export function AttachmentIllustration({ mode }: { mode: "telekinesis" | "hand_grip" }) {
  if (mode === "telekinesis") {
    return (
      <CardIllustration>
        <ItemGlyph x={26} y={13} active />
        <path d="M26 24v4" stroke="var(--mute)" strokeDasharray="0.5 3" />
        <HandPose pose="palm_up" transform="translate(12 24) scale(1.15 0.75)" />
      </CardIllustration>
    );
  }
  return (
    <CardIllustration>
      <ItemGlyph x={26} y={16} />
      <HandPose pose="grip" transform="translate(10 21) scale(1.3 0.9)" />
      <path d="M33 27l3-2" stroke="var(--live)" />
    </CardIllustration>
  );
}

export type GestureKind = "spin" | "resize" | "freeze_in_air";

export function GestureIllustration({ kind }: { kind: GestureKind }) {
  if (kind === "spin") {
    return (
      <CardIllustration>
        <path d="M14 8c6-6 18-6 24 0" stroke="var(--mute)" strokeDasharray="2 3" />
        <HandPose pose="point" transform="translate(17 13) scale(0.92)" />
        <path d="M12 34c8 5 20 5 28 0M40 34l-3-3M40 34l-4 1" stroke="var(--live)" />
      </CardIllustration>
    );
  }
  if (kind === "resize") {
    return (
      <CardIllustration>
        <HandPose pose="open" transform="translate(3 16) scale(0.73)" />
        <HandPose pose="open" transform="translate(49 16) scale(-0.73 0.73)" />
        <ItemGlyph x={26} y={25} />
        <path d="M20 8h-6M14 8l2-2M14 8l2 2M32 8h6M38 8l-2-2M38 8l-2 2" stroke="var(--live)" />
      </CardIllustration>
    );
  }
  return (
    <CardIllustration>
      <HandPose pose="fist" transform="translate(7 19) scale(0.8)" />
      <ItemGlyph x={36} y={19} active />
      <path d="M36 30v4" stroke="var(--mute)" strokeDasharray="0.5 3" />
      <path d="M32 6l-1-3M40 6l1-3" stroke="var(--live)" />
    </CardIllustration>
  );
}

/** Both pictures of an effect preset; the style sheet shows the one of the current theme. */
export function VfxArt({ preset }: { preset: VfxPreset }) {
  const art = vfxArtImages[preset];
  return (
    <>
      <img className="vfx-art vfx-art-light" src={art.light} alt="" draggable={false} />
      <img className="vfx-art vfx-art-dark" src={art.dark} alt="" draggable={false} />
    </>
  );
}

export function StyleArt({ style }: { style: StyleId }) {
  return <img className="style-art" src={styleArtImages[style]} alt="" draggable={false} />;
}

export interface ChoiceCardProps {
  /** "mode-card" or "preview-card". */
  className: string;
  on: boolean;
  disabled?: boolean;
  onClick: () => void;
  art: ReactNode;
  title: string;
  subtitle: string;
}

/** One card of a group of choices, marked and pressed when it is the chosen one. */
export function ChoiceCard({ className, on, disabled, onClick, art, title, subtitle }: ChoiceCardProps) {
  return (
    <Button type="button" className={on ? `${className} on` : className} aria-pressed={on} disabled={disabled} onClick={onClick}>
      {art}
      <span className="card-title">{title}</span>
      <span className="card-sub">{subtitle}</span>
    </Button>
  );
}

/** The four effect presets as cards; `chosen` is marked (none while the effects are off). */
export function VfxPresetCards({ chosen, disabled, onChoose }: { chosen: VfxPreset | null; disabled: boolean; onChoose: (preset: VfxPreset) => void }) {
  return vfxPresets.map((preset) => (
    <ChoiceCard
      key={preset.id}
      className="preview-card"
      on={chosen === preset.id}
      disabled={disabled}
      onClick={() => onChoose(preset.id)}
      art={
        <span className="preview-art">
          <VfxArt preset={preset.id} />
        </span>
      }
      title={preset.title}
      subtitle={preset.subtitle}
    />
  ));
}

/** The four shader styles as cards. */
export function StyleCards({ chosen, disabled, onChoose }: { chosen: string; disabled: boolean; onChoose: (style: StyleId) => void }) {
  return propStyles.map((style) => (
    <ChoiceCard
      key={style.id}
      className="preview-card"
      on={chosen === style.id}
      disabled={disabled}
      onClick={() => onChoose(style.id)}
      art={
        <span className="preview-art">
          <StyleArt style={style.id} />
        </span>
      }
      title={style.title}
      subtitle={style.subtitle}
    />
  ));
}
