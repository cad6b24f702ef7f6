// Decisions of the general settings page that need no DOM: which camera is the source, what
// the source select offers, what the virtual-camera and plug-in hints say, which toast a
// camera change ends with.
import type { BackendStatus, LocalSettings, ScannerDocument, StateDocument, StyleId } from "../../lib";
import { errorText, record } from "../../lib";

export const warudoPluginTexts: Readonly<Record<string, string>> = {
  not_found: "Папка Warudo Playground не найдена",
  missing: "Плагин не установлен",
  outdated: "Доступно обновление плагина",
  up_to_date: "Установлена актуальная версия",
  installed: "Плагин успешно установлен",
};

export const virtualCameraTexts: Readonly<Record<string, string>> = {
  ready: "Фильтр установлен (Tessivork Camera)",
  not_installed: "Фильтр не установлен",
  missing_dll: "Не найден UnityCaptureFilter64.dll",
  missing_package: "Пакет pyvirtualcam не установлен",
  unsupported: "Поддерживается только на Windows",
};

export const VIRTUAL_CAMERA_INSTALL_FAILED = "Не удалось установить драйвер виртуальной камеры";

export interface PropStyle {
  id: StyleId;
  title: string;
  subtitle: string;
}

export const propStyles: readonly PropStyle[] = [
  { id: "realistic", title: "Реализм", subtitle: "Стандартный PBR" },
  { id: "anime", title: "Аниме", subtitle: "MToon и контур" },
  { id: "stylized_3d", title: "Игрушка", subtitle: "Мягкий винил" },
  { id: "cozy", title: "Уютный", subtitle: "Тёплый свет" },
];

export const OUTLINE_MAX = 1.5;
export const OUTLINE_DEFAULT = 0.25;

/** The outline thickness as the slider shows it: its share of the maximum, in whole percent. */
export function outlinePercent(value: number): string {
  return `${Math.round((value / OUTLINE_MAX) * 100)}%`;
}

/** The reset is offered only for a value visibly away from the default. */
export function outlineResettable(value: number): boolean {
  return Math.abs(value - OUTLINE_DEFAULT) > 0.01;
}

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

export interface Hint {
  text: string;
  error: boolean;
}

/** The hint as a sentence: the fixed text follows it, so it needs its full stop. */
export function asSentence(text: string): string {
  return /[.!?…]$/.test(text) ? text : `${text}.`;
}

export function virtualCameraHint(source: string, camera: VirtualCamera): Hint {
  const hint = (t: string, error = false): Hint => ({ text: t, error });
  if (!isWebcamSource(source)) return hint("Доступно для подключённой камеры");
  if (camera.error) return hint(camera.error, true);
  if (camera.active) return hint("Активна · в Warudo выберите «Tessivork Camera»");
  if (camera.status === "not_installed") return hint("При включении автоматически установится «Tessivork Camera»");
  if (camera.broken && camera.status !== null) return hint(virtualCameraTexts[camera.status] ?? camera.status);
  return hint("В Warudo → MediaPipe Tracker выберите «Tessivork Camera»");
}

/** The plug-in row's hint from the poll's last answer and error. */
export function pluginHint(hasState: boolean, answer: ScannerDocument | undefined, error: unknown): string {
  if (!hasState) return "Запустите сканер для проверки плагина";
  if (error !== undefined) return errorText(error);
  if (answer) {
    const status = text(answer.status) ?? "";
    return warudoPluginTexts[status] ?? status;
  }
  return "Проверка плагина…";
}

export const managedAndRunning = (backend: BackendStatus | undefined): boolean =>
  backend?.managed === true && backend.state === "running";

/** The toast after a saved camera change, by how the scanner ran when the control was used. */
export function cameraSavedText(backend: BackendStatus | undefined): string {
  if (managedAndRunning(backend)) return "Настройки камеры применены.";
  if (backend?.state === "running") return "Сохранено. Перезапустите внешний процесс сканера.";
  return "Настройки камеры сохранены.";
}

/** The toast after the virtual camera was switched. */
export function virtualCameraSavedText(backend: BackendStatus | undefined, installed: boolean): string {
  const running = managedAndRunning(backend);
  if (installed) return running ? "Виртуальная камера установлена и включена." : "Виртуальная камера установлена. Запустите сканер.";
  return running ? "Настройки камеры применены." : "Настройки камеры сохранены.";
}

/** The failure text when the filter is still not ready after an installation. */
export function virtualCameraInstallFailure(status: string): string {
  return virtualCameraTexts[status] ?? VIRTUAL_CAMERA_INSTALL_FAILED;
}
