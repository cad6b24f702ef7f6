import { createRoot, hydrateRoot } from "react-dom/client";
import "./styles/app.css";
import { Page } from "./page";
import { isOverlay } from "./views/App";
import { loadWebFonts } from "./webFonts";

loadWebFonts();

const root = document.getElementById("root");
if (root) {
  // The main window's first screen is already in the page, drawn at build time from this very
  // tree, so the window has painted before this script ran: React takes that markup over. The
  // overlay window shows its own view in its place.
  if (isOverlay) createRoot(root).render(<Page />);
  else hydrateRoot(root, <Page />);
}
