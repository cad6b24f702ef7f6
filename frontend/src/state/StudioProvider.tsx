// The provider apart from the context, so the state's hook (useStudioState) and the context
// the views read (studioContext) never import each other.
import type { ReactNode } from "react";
import { StudioContext } from "./studioContext";
import { useStudioState } from "./useStudioState";

/** Keeps the main window's state for everything inside it. */
export function StudioProvider({ children }: { children: ReactNode }) {
  return <StudioContext value={useStudioState()}>{children}</StudioContext>;
}
