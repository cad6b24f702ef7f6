// The card in the overlay window: an offer to make an HQ model of the item just scanned.
// It polls the scanner's state on its own and hides its window when there is no offer; the
// main view is the one that shows the window.
import { useCallback, useEffect, useRef, useState } from "react";
import { Button, ScannerImage, errorText, idForBody, idForPath, postAction, postItemAction, readTheme, record } from "../../lib";
import { Sparkles } from "../../lib/icons";
import { UPGRADE_ERROR_MS, barShare, timerText } from "./hqOverlay";
import { hideOverlay, useOfferPoll } from "./useOfferPoll";
import { useEscapeToClose } from "../common/useEscapeToClose";
import { textOf } from "../../lib/scannerState";

const DISMISS_PATH = "/preview/hq-offer/dismiss";

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function HqOverlay() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const busyNow = useRef(false);
  const upgrading = useRef(false);
  const { state, remaining } = useOfferPoll(upgrading);

  // The theme follows the main window through the shared local storage.
  useEffect(() => {
    const apply = () => {
      document.documentElement.dataset.theme = readTheme();
    };
    apply();
    window.addEventListener("storage", apply);
    return () => window.removeEventListener("storage", apply);
  }, []);

  const offer = record(state?.hq_offer);

  const later = useCallback(async () => {
    if (busyNow.current || !offer) return;
    busyNow.current = true;
    setBusy(true);
    await postAction(DISMISS_PATH, { item_id: idForBody(offer.item_id) }).catch(() => {});
    await hideOverlay();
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
    await hideOverlay();
    upgrading.current = false;
    setError(null);
    busyNow.current = false;
    setBusy(false);
  };

  // Escape is "Позже"; the listener is in place for the page's life, before any card shows
  // (without a card `later` does nothing).
  useEscapeToClose(() => void later());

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
          <Button type="button" className="key primary sm" disabled={busy} onClick={() => void upgrade()}>
            Сделать HQ
          </Button>
          <Button type="button" className="key ghost sm" disabled={busy} onClick={() => void later()}>
            Позже
          </Button>
        </div>
      </div>
      <div className="hq-overlay-bar">
        <div className="hq-overlay-bar-fill" style={{ width: `${share * 100}%` }} />
      </div>
    </div>
  );
}
