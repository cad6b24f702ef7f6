// Decisions of the general settings page that need no DOM: what the virtual-camera and
// plug-in hints say, which toast a camera change ends with.
import type { BackendStatus, ScannerDocument } from "../../lib";
import { errorText } from "../../lib";
import { isWebcamSource, managedAndRunning, type VirtualCamera } from "../../lib/camera";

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
