// The row of zone presets shared by the scan-zone tab and the wizard's camera step: the
// preset the scanner reports is marked, and nothing can be picked while no zone is known.
import { Button } from "../../lib";
import { presetMarked, zonePresets, type Zone, type ZonePreset } from "../../lib/zone";

export interface ZonePresetsProps {
  label: string;
  className: string;
  /** The zone shown, or null while the scanner reports none. */
  shown: Zone | null;
  onPick: (preset: ZonePreset) => void;
}

export function ZonePresets({ label, className, shown, onPick }: ZonePresetsProps) {
  return (
    <div className={className} role="group" aria-label={label}>
      {zonePresets.map((preset) => {
        const on = presetMarked(preset, shown);
        return (
          <Button key={preset.label} type="button" className={on ? "on" : undefined} aria-pressed={on} disabled={shown === null} onClick={() => onPick(preset)}>
            {preset.label}
          </Button>
        );
      })}
    </div>
  );
}
