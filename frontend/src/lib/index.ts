// The foundation every view builds on. Views import from here (and icons from ./icons);
// nothing outside src/native and this folder calls the native side.
//
//   commands      one typed wrapper per command; postAction / postActionResult /
//                 postItemAction / backendCommand over api_post_action and *_backend
//   errorText     the text shown for a failed call
//   events        listenEvent (promise of the unlisten function), subscribeEvent (a disposer
//                 that works even before the subscription resolved), useNativeEvent (hook)
//   preferences   the three local-storage preferences, reads and writes guarded
//   usePoll       polling without overlap; the wait starts when a call settles
//   ScannerImage  scanner images through the shared 72-entry cache
//   itemId        item ids as decimal text: itemIdText(doc value), sameItemId(a, b). Documents
//                 carry ids as numbers, or as text when past 2^53 (the channel keeps those
//                 exact); compare and pass ids only through these.
//   art           the embedded pictures by style id / effect preset
//   widgets       Switch, Segmented, Section, Row, SliderRow, BrandMark, ThemePreview
//   controls      Button, Select, Input: the bare elements, but one disabled while it holds
//                 the focus keeps it (every control the page disables is one of these)
//
// Imported by their own path: the readers of the scanner's documents that several views share
// (scannerState, zone, camera, hqEngines, itemScale, the gesture poster in gestures), the
// setup's progress and platform texts, keyCombo and icons.
export * from "./commands";
export * from "./types";
export { errorText, GENERIC_FAILURE } from "./errorText";
export { listenEvent, subscribeEvent, useNativeEvent } from "./events";
export type { EventName, EventPayloads } from "./events";
export * from "./preferences";
export { usePoll } from "./usePoll";
export type { PollResult } from "./usePoll";
export { ScannerImage, imageCache, loadScannerImage, IMAGE_CACHE_LIMIT } from "./ScannerImage";
export { defaultGestureSettings } from "./gestures";
export type { GestureSettings } from "./gestures";
export { itemIdText, sameItemId } from "./itemId";
export { idForBody, idForPath } from "./documentIds";
export { record } from "./record";
export { styleArtImages, vfxArtImages } from "./art";
export type { StyleId, VfxPreset } from "./art";
export { Switch, Segmented, TabButton, Section, Row, SliderRow, BrandMark, ThemePreview } from "./widgets";
export { Button, Select, Input } from "./controls";
