// The camera as the local settings, the scanner's state and its camera list tell it: the
// source, the cameras that may be one, the source select's options, the virtual camera.
import type { BackendStatus, LocalSettings, ScannerDocument, StateDocument } from "./types";
import { record } from "./record";

const text = (value: unknown): string | null => (typeof value === "string" ? value : null);

/** The camera source: the settings file's, else the scanner's, else OBS; "webcam" is webcam 0. */
export function cameraSource(settings: LocalSettings | undefined, state: StateDocument | undefined): string {
  const source = text(settings?.camera_source) || text(state?.camera_source) || "obs";
  return source === "webcam" ? "webcam:0" : source;
}

export const isWebcamSource = (source: string): boolean => source.startsWith("webcam");

export interface CameraDevice {
  index: string;
  name: string;
}

/** The cameras of a camera list that may be a source: never the Studio's own virtual camera. */
export function sourceCameras(list: ScannerDocument | undefined): CameraDevice[] {
  const devices = Array.isArray(list?.devices) ? list.devices : [];
  const cameras: CameraDevice[] = [];
  for (const device of devices) {
    const d = record(device);
    if (!d || d.virtual_self === true) continue;
    if (typeof d.index !== "number" && typeof d.index !== "string") continue;
    cameras.push({ index: String(d.index), name: typeof d.name === "string" ? d.name : String(d.index) });
  }
  return cameras;
}

export type SelectOption = readonly [value: string, text: string];

/** The options of the source select, in the order they are offered. */
export function cameraOptions(source: string, cameras: readonly CameraDevice[]): SelectOption[] {
  const options: SelectOption[] = cameras.map((camera) => [`webcam:${camera.index}`, camera.name] as const);
  const known = source === "obs" || options.some(([value]) => value === source);
  if (isWebcamSource(source) && !known) options.push([source, `Камера (${source})`]);
  if (cameras.length === 0 && !isWebcamSource(source)) options.push(["webcam:0", "Камера #0"]);
  options.push(["obs", "OBS WebSocket"]);
  return options;
}

/** The virtual camera as the camera list and the state document report it. */
export interface VirtualCamera {
  /** The filter's status, or null when the camera list has no `virtual_camera`. */
  status: string | null;
  broken: boolean;
  active: boolean;
  error: string | null;
}

export function virtualCamera(list: ScannerDocument | undefined, state: StateDocument | undefined): VirtualCamera {
  const filter = record(list?.virtual_camera);
  const status = filter ? (text(filter.status) ?? "") : null;
  return {
    status,
    broken: status !== null && status !== "ready" && status !== "not_installed",
    active: state?.virtual_camera_active === true || list?.virtual_camera_active === true,
    error: text(state?.virtual_camera_error) || text(list?.virtual_camera_error) || null,
  };
}

export const managedAndRunning = (backend: BackendStatus | undefined): boolean =>
  backend?.managed === true && backend.state === "running";

/** The toast after a saved camera change, by how the scanner ran when the control was used. */
