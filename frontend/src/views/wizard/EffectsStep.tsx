// Step 5 of the wizard: the telekinesis effects and their style, applied at once in Warudo.
import { Row, Switch } from "../../lib";
import { VfxPresetCards } from "../common/CardArt";
import type { TestScanEffects } from "./useTestScanEffects";

export function EffectsStep({ effects, present, busy }: { effects: TestScanEffects; present: boolean; busy: boolean }) {
  const { effectsOn, gestures, sendEffects } = effects;
  const disabled = busy || !present;
  return (
    <div className="ob-center effects">
      <h1 className="ob-h1">
        Включи эффекты телекинеза <span className="ob-wip">в разработке</span>
      </h1>
      <p className="ob-lead">Выбери стиль свечения и ауры вокруг предмета — смотри на превью персонажа в Warudo, эффект применится сразу.</p>
      <div className="card">
        <Row label="VFX-эффекты телекинеза" hint="Свечение, энергетические нити и аура вокруг предмета в руке">
          <Switch
            label="VFX-эффекты телекинеза"
            checked={effectsOn}
            disabled={disabled}
            onChange={() =>
              sendEffects({ attachment_mode: effectsOn ? gestures.attachment_mode : "telekinesis", telekinesis_vfx: !effectsOn })
            }
          />
        </Row>
      </div>
      <div className="vfx-grid" role="group" aria-label="Стиль VFX">
        <VfxPresetCards
          chosen={effectsOn ? gestures.vfx_preset : null}
          disabled={disabled}
          onChoose={(preset) => sendEffects({ attachment_mode: "telekinesis", telekinesis_vfx: true, vfx_preset: preset })}
        />
      </div>
    </div>
  );
}
