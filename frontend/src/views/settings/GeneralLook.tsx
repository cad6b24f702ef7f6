// The look parts of the general settings page: the page's theme, and the shader style of the
// 3-D models with the anime outline's thickness.
import { Section, SliderRow, ThemePreview, postAction, type StateDocument, type Theme } from "../../lib";
import { Check, Moon, Palette, Sun, SunMoon } from "../../lib/icons";
import { postGestureSettings, scannerGestures } from "../../lib/gestures";
import type { RunTask } from "../../state/taskRunner";
import { StyleCards } from "../common/CardArt";
import { usePendingValue } from "../common/usePendingValue";
import { OUTLINE_DEFAULT, OUTLINE_MAX, outlinePercent, outlineResettable } from "./general";
import { gestureNumber, numberShown } from "./gestures";

const themeCards = [
  { mode: "light", title: "Светлая", icon: Sun },
  { mode: "dark", title: "Тёмная", icon: Moon },
] as const;

export function ThemeSection({ theme, setTheme }: { theme: Theme; setTheme: (theme: Theme) => void }) {
  return (
    <Section title="Тема" icon={SunMoon} bare>
      <div className="theme-grid" role="radiogroup" aria-label="Тема оформления">
        {themeCards.map(({ mode, title, icon: Icon }) => {
          const on = theme === mode;
          return (
            <button
              key={mode}
              type="button"
              role="radio"
              aria-checked={on}
              className={on ? "theme-card on" : "theme-card"}
              onClick={() => setTheme(mode)}
            >
              <ThemePreview mode={mode} />
              <span className="card-title">
                <Icon size={14} aria-hidden="true" /> {title}
                {on && <Check className="theme-check" size={14} aria-hidden="true" />}
              </span>
            </button>
          );
        })}
      </div>
    </Section>
  );
}

export function ShaderSection({ state, busy, task }: { state: StateDocument | undefined; busy: boolean; task: RunTask }) {
  const chosenStyle = typeof state?.prop_style === "string" ? state.prop_style : "realistic";
  const chooseStyle = (style: string) => {
    if (style === state?.prop_style) return;
    void task(() => postAction("/preview/style", { style, custom_style: "" }), { blocking: false, success: "Шейдер применён в Warudo." });
  };

  const {
    shown: outline,
    move: moveOutline,
    commit: commitOutline,
  } = usePendingValue(gestureNumber(scannerGestures(state), "shader_outline"), numberShown, (value) =>
    task(() => postGestureSettings({ ...scannerGestures(state), shader_outline: value }), { blocking: false }),
  );

  return (
    <Section title="Шейдер 3D-моделей" icon={Palette} bare>
      {state ? (
        <>
          <div className="style-grid" role="group" aria-label="Шейдер в Warudo">
            <StyleCards chosen={chosenStyle} disabled={busy} onChoose={chooseStyle} />
          </div>
          {chosenStyle === "anime" && (
            <div className="card">
              <SliderRow
                label="Толщина контура"
                hint="0% — чистый MToon без обводки"
                value={outline}
                min={0}
                max={OUTLINE_MAX}
                step={0.05}
                format={outlinePercent}
                bounds={["без контура", "чёткий"]}
                onChange={moveOutline}
                onCommit={commitOutline}
                onReset={outlineResettable(outline) ? () => commitOutline(OUTLINE_DEFAULT) : undefined}
              />
            </div>
          )}
        </>
      ) : (
        <p className="note">Запустите сканер, чтобы переключать шейдер моделей.</p>
      )}
    </Section>
  );
}
