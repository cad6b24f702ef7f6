// Placeholder root view until the main shell lands: shows the shared widgets on the page's
// frame so that the style sheet can be looked at in both themes.
import { useEffect, useState } from "react";
import {
  BrandMark,
  Row,
  Section,
  Segmented,
  SliderRow,
  Switch,
  ThemePreview,
  readTheme,
  styleArtImages,
  vfxArtImages,
  writeTheme,
  type Theme,
} from "../lib";
import { Cpu, Power, Sparkles, X } from "../lib/icons";

export default function App() {
  const [theme, setTheme] = useState<Theme>(readTheme);
  const [on, setOn] = useState(true);
  const [aura, setAura] = useState(0.85);
  useEffect(() => {
    document.documentElement.dataset.theme = theme;
  }, [theme]);

  return (
    <div className="app-shell">
      <header className="top">
        <span className="brand">
          <BrandMark /> Pelmox
        </span>
        <nav className="nav" aria-label="Разделы">
          <button type="button" className="on" aria-current="page">библиотека</button>
          <button type="button">зона скана</button>
          <button type="button">настройки<span className="update-dot" /></button>
        </nav>
        <div className="top-r">
          <span className="stat tally" title="Превью камеры открыто">
            <span className="led tally" /> камера открыта
          </span>
        </div>
      </header>
      <main className="body set">
        <div className="stack" style={{ flex: 1 }}>
          <Section title="Оформление" icon={Sparkles}>
            <Row label="Тема" hint="Светлая или тёмная">
              <Segmented
                label="Тема"
                value={theme}
                options={[["light", "светлая"], ["dark", "тёмная"]]}
                onChange={(t) => {
                  writeTheme(t);
                  setTheme(t);
                }}
              />
            </Row>
            <Row label="VFX-эффекты" hint="Подсветка руки и предмета">
              <Switch label="VFX-эффекты" checked={on} onChange={() => setOn((v) => !v)} />
            </Row>
            <SliderRow label="Аура предмета" value={aura} min={0} max={1.5} step={0.05}
              format={(v) => `${Math.round(v * 100)}%`} bounds={["0%", "150%"]}
              onChange={setAura} onCommit={() => {}} onReset={() => setAura(0.85)} />
          </Section>
          <Section title="Сканер" icon={Cpu} bare>
            <div className="row">
              <button type="button" className="key primary sm"><Power size={13} /> Запустить</button>
              <button type="button" className="key sm">Перезапустить</button>
              <button type="button" className="key tally sm">Удалить</button>
              <button type="button" className="key ghost sm"><X size={14} /></button>
              <span className="led ok" /><span className="led sb" /><span className="led live" />
              <kbd>Ctrl+1</kbd><kbd className="is-warn">F8</kbd>
            </div>
          </Section>
        </div>
        <div className="stack" style={{ width: 320 }}>
          <div className="style-grid" style={{ gridTemplateColumns: "1fr 1fr" }}>
            <ThemePreview mode="light" />
            <ThemePreview mode="dark" />
            <img className="style-art" src={styleArtImages.anime} alt="" draggable={false} />
            <span>
              <img className="vfx-art vfx-art-light" src={vfxArtImages.arcane.light} alt="" draggable={false} />
              <img className="vfx-art vfx-art-dark" src={vfxArtImages.arcane.dark} alt="" draggable={false} />
            </span>
          </div>
          <div hidden>
            {Object.values(styleArtImages).map((src) => <img key={src} src={src} alt="" />)}
            {Object.values(vfxArtImages).map(({ light, dark }) => [light, dark].map((src) => <img key={src} src={src} alt="" />))}
          </div>
        </div>
      </main>
      <footer className="console">
        <div className="handslot empty">
          <span className="hs-paper">∅</span>
          <span className="hs-txt"><span className="lbl">рука пуста</span><b>дабл-клик по предмету или Enter</b></span>
        </div>
        <div className="console-right">
          <button type="button" className="strip" title="Открыть журнал">
            <span className="msg"><span className="led sb" /> распознавание…</span>
            <span className="r">журнал ▴</span>
          </button>
        </div>
      </footer>
      <div className="toast" role="status">Журнал скопирован.<button type="button" aria-label="Закрыть сообщение"><X size={13} /></button></div>
    </div>
  );
}
