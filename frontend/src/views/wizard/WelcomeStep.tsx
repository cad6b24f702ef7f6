// Step 1 of the wizard: the welcome, with the theme's two keys and the start.
import type { Theme } from "../../lib";
import { BrandMark } from "../../lib";
import { Moon, Sun } from "../../lib/icons";

const themeKeys = [
  { mode: "light", label: "Светлая тема", icon: Sun },
  { mode: "dark", label: "Тёмная тема", icon: Moon },
] as const;

export function WelcomeStep({ theme, setTheme, onStart }: { theme: Theme; setTheme: (theme: Theme) => void; onStart: () => void }) {
  return (
    <div className="ob-hero">
      <div className="ob-brand">
        <BrandMark size={42} />
        <span>pelmox</span>
      </div>
      <h1 className="ob-hero-title">Если стало скучно махать руками</h1>
      <div className="fseg" role="group" aria-label="Тема оформления">
        {themeKeys.map(({ mode, label, icon: Icon }) => (
          <button
            key={mode}
            type="button"
            className={theme === mode ? "on" : undefined}
            aria-pressed={theme === mode}
            aria-label={label}
            title={label}
            onClick={() => setTheme(mode)}
          >
            <Icon size={15} aria-hidden="true" />
          </button>
        ))}
      </div>
      <button type="button" className="key primary ob-start" onClick={onStart}>
        Старт
      </button>
    </div>
  );
}
