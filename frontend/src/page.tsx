// The page's React tree, one for both of its renders: the build draws its first screen into
// index.html (prerender.tsx), and the entry (main.tsx) takes that markup over in the window.
import { StrictMode } from "react";
import App from "./views/App";

export function Page() {
  return (
    <StrictMode>
      <App />
    </StrictMode>
  );
}
