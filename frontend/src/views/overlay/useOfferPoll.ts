// The overlay card's own poll of the scanner's state and the countdown it draws. The poll asks
// every OVERLAY_POLL_MS after the previous answer, hides the window on every answer without an
// offer, and leaves the card alone while an upgrade runs; the countdown moves between answers.
import { useEffect, useState, type RefObject } from "react";
import { apiGetState, record, setHqOverlay, type StateDocument } from "../../lib";
import { COUNTDOWN_TICK_MS, OVERLAY_POLL_MS, countdownRef, pollOutcome, remainingAt, type CountdownRef } from "./hqOverlay";

const ignore = () => {};

/** Hides the overlay window; its failure is ignored (the next poll without an offer asks again). */
export const hideOverlay = () => setHqOverlay(false).then(ignore, ignore);

export interface OfferPoll {
  /** The last state accepted, or null before the first. */
  state: StateDocument | null;
  /** The seconds left of the offer, as the countdown shows them. */
  remaining: number;
}

/** Polls for the offer while the page lives; `upgrading` true keeps the accepted state as it is. */
export function useOfferPoll(upgrading: RefObject<boolean>): OfferPoll {
  const [state, setState] = useState<StateDocument | null>(null);
  const [reference, setReference] = useState<CountdownRef | null>(null);
  const [remaining, setRemaining] = useState(0);

  useEffect(() => {
    let alive = true;
    let chain = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let started = 0;
    let shownAfter = 0;

    const poll = (myChain: number) => {
      timer = undefined;
      const number = ++started;
      apiGetState()
        .then((doc) => {
          if (!alive) return;
          const offer = record(doc?.hq_offer);
          const outcome = pollOutcome(number, shownAfter, upgrading.current, offer !== null);
          if (outcome === "ignore") return;
          setState(doc);
          if (offer) {
            const ref = countdownRef(offer.remaining_seconds, Date.now());
            setReference(ref);
            setRemaining(ref.seconds);
          } else {
            setReference(null);
            void hideOverlay();
          }
        }, ignore)
        .finally(() => {
          if (alive && myChain === chain) timer = setTimeout(() => poll(myChain), OVERLAY_POLL_MS);
        });
    };

    // The main view has just shown the window for a fresh offer: a poll already on its way
    // may have read the state from before the offer, so it must not hide the window; ask
    // again at once instead.
    const onVisibility = () => {
      if (document.visibilityState !== "visible") return;
      shownAfter = started;
      chain++;
      if (timer !== undefined) clearTimeout(timer);
      poll(chain);
    };

    poll(chain);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      alive = false;
      if (timer !== undefined) clearTimeout(timer);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [upgrading]);

  useEffect(() => {
    if (!reference) return;
    const tick = setInterval(() => setRemaining(remainingAt(reference, Date.now())), COUNTDOWN_TICK_MS);
    return () => clearInterval(tick);
  }, [reference]);

  return { state, remaining };
}
