// The rounds of the privacy preview ("what would leave the machine") while its dialog is open
// and the scanner is there: 420 ms apart, never two at once.
import { useEffect, useState } from "react";
import { apiGetPrivacyPreview } from "../../lib";
import { PRIVACY_FAILED } from "./wizard";

export const PRIVACY_GAP_MS = 420;

// The privacy request of an earlier round (or an earlier opening of the dialog) still out:
// the next round waits for it, so two never run at once.
let privacyInFlight: Promise<unknown> = Promise.resolve();

export function usePrivacyPreview(present: boolean): { result: Record<string, unknown> | null; loading: boolean } {
  const [result, setResult] = useState<Record<string, unknown> | null>(null);
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    if (!present) return;
    let current = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const round = () => {
      setLoading(true);
      const request = privacyInFlight.then(() => apiGetPrivacyPreview());
      privacyInFlight = request.catch(() => {});
      request
        .then(
          (answer) => (answer !== null && typeof answer === "object" ? answer : { status: "error", message: PRIVACY_FAILED }),
          () => ({ status: "error", message: PRIVACY_FAILED }),
        )
        .then((next) => {
          if (!current) return;
          setResult(next);
          setLoading(false);
          timer = setTimeout(round, PRIVACY_GAP_MS);
        });
    };
    round();
    return () => {
      current = false;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [present]);

  return { result, loading };
}
