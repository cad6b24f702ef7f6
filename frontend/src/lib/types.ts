// Records the native side answers with (snake_case, as it writes them).

/** An item id as decimal text (1 to 18 digits); never a Number, which rounds past 2^53. */
export type ItemId = string;

export interface BackendStatus {
  state: "running" | "starting" | "stopped";
  managed: boolean;
  issue: string | null;
  installed: boolean;
  needs_setup: boolean;
}

export interface PadBinding {
  item_id: ItemId;
  key: string;
}

export interface HotkeyStatus {
  scan: boolean;
  clear: boolean;
  scan_key: string;
  clear_key: string;
  pads: PadBinding[];
}

export interface LocalSettings {
  camera_source: string;
  mirrored: boolean;
  virtual_camera: boolean;
  source_overridden: boolean;
}

export interface ReleaseInfo {
  tag: string;
  notes: string;
  published_at: string | null;
}

export interface UpdateCheckResult {
  current_version: string;
  release: ReleaseInfo | null;
}

export type SetupStage =
  | "finding_python"
  | "creating_venv"
  | "installing_torch"
  | "installing_dependencies"
  | "installing_python";

export interface SetupProgress {
  stage: SetupStage | string;
  percent?: number | null;
  downloaded_bytes?: number | null;
  total_bytes?: number | null;
  detail?: string | null;
}

export interface DownloadProgress {
  downloaded: number;
  total: number;
}

export interface LogDocument {
  lines: string[];
  [key: string]: unknown;
}

/** The scanner's state document: passed through unchanged, read by the views as they need. */
export type StateDocument = Record<string, unknown>;

/** Any other scanner document (cameras, plug-in status, privacy preview, action answers). */
export type ScannerDocument = Record<string, unknown>;
