// The wizard's test item: the first item that was not there when the wizard first saw the
// scanner's state, shown from the model step on.
import { useEffect, useRef, useState } from "react";
import type { StateDocument } from "../../lib";
import { knownItemIds, newTestItemId, testItem } from "./wizard";

export function useTestItem(state: StateDocument | undefined, step: number) {
  const known = useRef<Set<string> | null>(null);
  const [testId, setTestId] = useState<string | null>(null);
  useEffect(() => {
    if (!state) return;
    if (known.current === null) {
      known.current = knownItemIds(state);
      return;
    }
    const id = newTestItemId(state, known.current);
    if (id !== null) setTestId(id);
  }, [state]);
  return { testId, item: testItem(state, testId, step) };
}
