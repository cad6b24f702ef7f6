// One typed wrapper per command of the native side that the page calls (it never calls
// stop_backend, api_uninstall_virtual_camera or open_item_3d_preview). Views call these,
// never `invoke` with a name of their own. Each wrapper passes the argument object under
// the native side's camelCase keys and returns the command's promise as it is.
import { invoke, invokeSame, getVersion, JsonInteger } from "../native";
import { itemIdText } from "./itemId";
import type {
  BackendStatus,
  HotkeyStatus,
  ItemId,
  LocalSettings,
  LogDocument,
  PadBinding,
  ScannerDocument,
  StateDocument,
  UpdateCheckResult,
} from "./types";

// --- scanner process and environment ---------------------------------------------------------

// The polled reads answer the same text most of the time: an unchanged answer is the same
// value as before (`invokeSame`), which the polls recognise and skip.
export const backendStatus = () => invokeSame<BackendStatus>("backend_status");
export const startBackend = () => invoke<null>("start_backend");
export const restartBackend = () => invoke<null>("restart_backend");

/** Calls "start_backend" or "restart_backend". */
export function backendCommand(verb: "start" | "restart"): Promise<null> {
  return verb === "start" ? startBackend() : restartBackend();
}

export const setupEnvironment = (installPython = false) =>
  invoke<boolean>("setup_environment", { installPython });
export const openEnvironment = () => invoke<null>("open_environment");
export const getLocalSettings = () => invoke<LocalSettings>("get_local_settings");
export const saveCameraSource = (source: string | null, mirrored: boolean, virtualCamera: boolean | null = null) =>
  invoke<LocalSettings>("save_camera_source", { source, mirrored, virtualCamera });

// --- scanner data ------------------------------------------------------------------------------

export const apiGetState = () => invokeSame<StateDocument>("api_get_state");
export const apiGetLogs = () => invokeSame<LogDocument>("api_get_logs");
export const apiGetCameras = () => invokeSame<ScannerDocument>("api_get_cameras");
export const apiGetPrivacyPreview = () => invoke<ScannerDocument>("api_get_privacy_preview");
export const apiGetWarudoPlugin = () => invokeSame<ScannerDocument>("api_get_warudo_plugin");
export const apiInstallWarudoPlugin = () => invoke<ScannerDocument>("api_install_warudo_plugin");
export const apiInstallVirtualCamera = () => invoke<ScannerDocument>("api_install_virtual_camera");
/** A data URL, or "" when the scanner has no image for the path. */
export const apiGetImageDataUrl = (path: string) => invoke<string>("api_get_image_data_url", { path });
export const apiDeleteItem = (itemId: ItemId) => invoke<null>("api_delete_item", { itemId });
export const apiGetItemModelGlb = (itemId: ItemId) => invoke<ArrayBuffer>("api_get_item_model_glb", { itemId });

/** The scanner's answer to an action ("/preview/…"); `body` is left out when not given. */
export function postActionResult<T = unknown>(path: string, body?: unknown): Promise<T> {
  return invoke<T>("api_post_action", body === undefined ? { path } : { path, body });
}

export async function postAction(path: string, body?: unknown): Promise<void> {
  await postActionResult(path, body);
}

/** Posts "/preview/items/<id>/<verb>". */
export function postItemAction(item: ItemId, verb: string, body?: unknown): Promise<void> {
  return postAction(`/preview/items/${item}/${verb}`, body);
}

// --- windows --------------------------------------------------------------------------------

export const setHqOverlay = (visible: boolean) => invoke<null>("set_hq_overlay", { visible });
export const setWindowTheme = (theme: "light" | "dark") => invoke<null>("set_window_theme", { theme });

// --- hotkeys --------------------------------------------------------------------------------

// The native side writes pad ids as JSON integers; hand them to the views as decimal text.
function withTextIds(status: HotkeyStatus): HotkeyStatus {
  if (!status || !Array.isArray(status.pads)) return status;
  return {
    ...status,
    pads: status.pads.map((pad) => ({ ...pad, item_id: itemIdText(pad.item_id) ?? String(pad.item_id) })),
  };
}

export const hotkeyStatus = () => invoke<HotkeyStatus>("hotkey_status").then(withTextIds);
export const saveHotkeys = (scanKey: string, clearKey: string) =>
  invoke<HotkeyStatus>("save_hotkeys", { scanKey, clearKey }).then(withTextIds);
export const pauseHotkeys = (paused: boolean) => invoke<null>("pause_hotkeys", { paused });

/** Saves the pads; each id goes out as a bare JSON integer, digit for digit. */
export async function savePadHotkeys(pads: PadBinding[]): Promise<HotkeyStatus> {
  const wire = pads.map((pad) => ({ item_id: new JsonInteger(pad.item_id), key: pad.key }));
  return invoke<HotkeyStatus>("save_pad_hotkeys", { pads: wire }).then(withTextIds);
}

// --- updates --------------------------------------------------------------------------------

export const checkForUpdates = () => invoke<UpdateCheckResult>("check_for_updates");
export const downloadAndInstallUpdate = (tag: string) => invoke<null>("download_and_install_update", { tag });

// --- framework built-ins ---------------------------------------------------------------------

/** "plugin:app|version": the program's version text. */
export const appVersion = getVersion;
