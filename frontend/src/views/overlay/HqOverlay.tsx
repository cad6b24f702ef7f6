// The card in the overlay window: an offer to make an HQ model of the item just scanned.
// It polls the scanner's state on its own and hides its window when there is no offer; the
// main view is the one that shows the window.
import { useCallback, useEffect, useEffectEvent, useRef, useState } from "react";
import {
  ScannerImage,
  apiGetState,
  errorText,
  idForBody,
  idForPath,
  postAction,
  postItemAction,
  readTheme,
  record,
  setHqOverlay,
  type StateDocument,
} from "../../lib";
import { Sparkles } from "../../lib/icons";
import {
  COUNTDOWN_TICK_MS,
  OVERLAY_POLL_MS,
  UPGRADE_ERROR_MS,
  barShare,
  countdownRef,
  pollOutcome,
  remainingAt,
  timerText,
  type CountdownRef,
} from "./hqOverlay";
import { textOf } from "../../lib/scannerState";

const DISMISS_PATH = "/preview/hq-offer/dismiss";


const hide = () => setHqOverlay(false).then(
  () => {},
  () => {},
);
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function HqOverlay() {
  const [state, setState] = useState<StateDocument | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [reference, setReference] = useState<CountdownRef | null>(null);
  const [remaining, setRemaining] = useState(0);
  const busyNow = useRef(false);
  const upgrading = useRef(false);

  // The theme follows the main window through the shared local storage.
  useEffect(() => {
    const apply = () => {
      document.documentElement.dataset.theme = readTheme();
    };
    apply();
    window.addEventListener("storage", apply);
    return () => window.removeEventListener("storage", apply);
  }, []);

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
        .then(
          (doc) => {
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
              void hide();
            }
          },
          () => {},
        )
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
  }, []);

  useEffect(() => {
    if (!reference) return;
    const tick = setInterval(() => setRemaining(remainingAt(reference, Date.now())), COUNTDOWN_TICK_MS);
    return () => clearInterval(tick);
  }, [reference]);

  const offer = record(state?.hq_offer);

  const later = useCallback(async () => {
    if (busyNow.current || !offer) return;
    busyNow.current = true;
    setBusy(true);
    await postAction(DISMISS_PATH, { item_id: idForBody(offer.item_id) }).catch(() => {});
    await hide();
    busyNow.current = false;
    setBusy(false);
  }, [offer]);

  const upgrade = async () => {
    if (busyNow.current || upgrading.current || !offer) return;
    upgrading.current = true;
    busyNow.current = true;
    setBusy(true);
    try {
      await postItemAction(idForPath(offer.item_id), "upgrade-hq", {
        model_3d: state?.default_hq_model_3d,
        use_web_refs: true,
      });
    } catch (failure) {
      setError(errorText(failure));
      await sleep(UPGRADE_ERROR_MS);
      await postAction(DISMISS_PATH, { item_id: idForBody(offer.item_id) }).catch(() => {});
    }
    await hide();
    upgrading.current = false;
    setError(null);
    busyNow.current = false;
    setBusy(false);
  };

  // One listener for the page's life: it is in place before any card can show.
  const onEscape = useEffectEvent(() => void later());
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onEscape();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  if (!offer) return <div className="hq-overlay empty" />;

  const name = textOf(offer.name);
  const share = barShare(remaining, offer.total_seconds);
  return (
    <div className="hq-overlay" role="dialog" aria-label="Предложение улучшить до HQ 3D">
      <div className="hq-overlay-thumb">
        <ScannerImage path={typeof offer.clean === "string" ? offer.clean : undefined} className="hq-overlay-img" />
      </div>
      <div className="hq-overlay-main">
        <div className="hq-overlay-top">
          <Sparkles size={12} aria-hidden="true" /> HQ-модель
          <span className="hq-overlay-timer">{timerText(remaining)}</span>
        </div>
        <div className="hq-overlay-title" title={name}>
          {name}
        </div>
        {error !== null ? (
          <div className="hq-overlay-sub error" role="alert">
            {error}
          </div>
        ) : (
          <div className="hq-overlay-sub">Сделать качественную 3D-модель в фоне?</div>
        )}
        <div className="hq-overlay-actions">
          <button type="button" className="key primary sm" disabled={busy} onClick={() => void upgrade()}>
            Сделать HQ
          </button>
          <button type="button" className="key ghost sm" disabled={busy} onClick={() => void later()}>
            Позже
          </button>
        </div>
      </div>
      <div className="hq-overlay-bar">
        <div className="hq-overlay-bar-fill" style={{ width: `${share * 100}%` }} />
      </div>
    </div>
  );
}
