// The telekinesis effects around the wizard's test scan. Step 3 switches them off while the
// first item is scanned (they would cover the camera's view of it) and must put them back
// before the wizard moves on; step 5 switches them and picks their style.
import { useEffect, useEffectEvent, useRef, useState } from "react";
import { errorText, postAction, type GestureSettings, type StateDocument } from "../../lib";
import { postGestureSettings, scannerGestures } from "../../lib/gestures";
import type { RunTask } from "../../state/taskRunner";

export const RESTORE_FAILED = "Не удалось восстановить эффекты телекинеза. ";

const ignore = () => {};

interface EffectRecord {
  /** The effects flag when step 3 switched them off. */
  initial: boolean;
  disabling: Promise<unknown>;
  restoring: Promise<boolean> | null;
  restored: boolean;
}

export interface TestScanEffects {
  /** The effects flag shown: the override until the scanner agrees, else the scanner's. */
  effectsOn: boolean;
  gestures: GestureSettings;
  /** The footer's text after a failed restore. */
  restoreError: string | null;
  /** Puts the effects back as they were before step 3; false keeps the wizard where it is. */
  restoreEffects: () => Promise<boolean>;
  /** Step 5: posts the gesture settings with `change` laid over them. */
  sendEffects: (change: Partial<GestureSettings>) => void;
}

export function useTestScanEffects(state: StateDocument | undefined, step: number, testId: string | null, task: RunTask): TestScanEffects {
  const gestures = scannerGestures(state);
  const [override, setOverride] = useState<boolean | null>(null);
  const [restoreError, setRestoreError] = useState<string | null>(null);
  const scannerFlag = gestures.telekinesis_vfx === true;
  // The override holds only until the scanner reports the same (compared during render).
  if (override !== null && scannerFlag === override) setOverride(null);
  const effectsOn = override ?? scannerFlag;

  // Written in effects and handlers only.
  const newest = useRef(gestures);
  const effect = useRef<EffectRecord | null>(null);
  const visited = useRef(false);

  useEffect(() => {
    newest.current = scannerGestures(state);
  }, [state]);


  const onStepOrState = useEffectEvent(() => {
    if (step !== 3) {
      visited.current = false;
      effect.current = null;
      return;
    }
    if (!state) return;
    if (!visited.current) {
      visited.current = true;
      if (state.auto_scan_enabled !== true) postAction("/preview/autoscan", { enabled: true }).catch(ignore);
    }
    if (testId === null && effect.current === null) {
      const initial = effectsOn;
      const disabling = initial ? postGestureSettings({ ...scannerGestures(state), telekinesis_vfx: false }).catch(ignore) : Promise.resolve();
      effect.current = { initial, disabling, restoring: null, restored: false };
      setOverride(null);
    }
  });
  // On entering step 3 and on every new state while it is shown.
  useEffect(() => onStepOrState(), [step, state, testId]);

  const restoreEffects = (): Promise<boolean> => {
    const record = effect.current;
    if (!record || !record.initial || record.restored) return Promise.resolve(true);
    if (record.restoring) return record.restoring;
    record.restoring = (async () => {
      const ok = await task(
        async () => {
          setRestoreError(null);
          await record.disabling;
          try {
            await postGestureSettings({ ...newest.current, telekinesis_vfx: record.initial });
          } catch (failure) {
            setRestoreError(RESTORE_FAILED + errorText(failure));
            throw failure;
          }
          setOverride(record.initial);
        },
        { blocking: false },
      );
      // A failed restore is forgotten, so the next move tries again.
      record.restoring = null;
      record.restored = ok;
      return ok;
    })();
    return record.restoring;
  };

  const sendEffects = (change: Partial<GestureSettings>) => {
    setOverride(null);
    void task(() => postGestureSettings({ ...newest.current, ...change }), { blocking: false });
  };

  return { effectsOn, gestures, restoreError, restoreEffects, sendEffects };
}
