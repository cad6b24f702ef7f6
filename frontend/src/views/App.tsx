// The page's root: the overlay window loads the same page with "#hq-overlay" and gets the
// HQ card; every other load is the main window. Both keep the focus off the page's body when
// the control that holds it goes (common/focusReturn's guard).
import { useEffect } from "react";
import "./views.css";
import { readTheme } from "../lib";
import { ErrorBoundary } from "./common/ErrorBoundary";
import { guardFocus } from "./common/focusReturn";
import { HqOverlay } from "./overlay/HqOverlay";
import { MainView } from "./MainView";
import { StudioProvider } from "../state/StudioProvider";

/** The address hash of the overlay window's page. */
export const OVERLAY_HASH = "#hq-overlay";

/** Decided once per load; false where there is no address (the build's first-screen render). */
export const isOverlay = typeof location !== "undefined" && location.hash === OVERLAY_HASH;
if (isOverlay) document.documentElement.dataset.theme = readTheme();

export default function App() {
  useEffect(guardFocus, []);
  if (isOverlay) {
    return (
      <ErrorBoundary className="hq-overlay empty">
        <HqOverlay />
      </ErrorBoundary>
    );
  }
  return (
    <StudioProvider>
      <MainView />
    </StudioProvider>
  );
}
