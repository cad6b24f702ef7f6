// The system the page runs on, read once from the browser. Only texts differ by it: where the
// Studio installs programs with a system tool, that tool is named (winget on Windows, uv for
// Python on Linux); elsewhere the page says what happens without naming a Windows tool.

/** Whether a browser's navigator reports Windows. */
export function isWindows(nav: { platform?: string; userAgent?: string } | undefined): boolean {
  const platform = nav?.platform ?? "";
  return platform !== "" ? /^win/i.test(platform) : /windows/i.test(nav?.userAgent ?? "");
}

export const onWindows = isWindows(typeof navigator === "undefined" ? undefined : navigator);

export interface PlatformTexts {
  /** The setup stage that installs Python 3.12. */
  installingPython: string;
  /** The setup panel's key hint after no suitable Python was found (the web address follows). */
  installPythonHint: string;
  /** Blender's note while the scanner installs it. */
  installingBlender: string;
}

export function platformTexts(windows: boolean): PlatformTexts {
  return windows
    ? {
        installingPython: "Устанавливаем Python 3.12 через winget…",
        installPythonHint: "Нужен 64-битный Python 3.11–3.13. Установите Python 3.12 через winget или скачайте его с",
        installingBlender: "Устанавливаем Blender через winget…",
      }
    : {
        installingPython: "Устанавливаем Python 3.12 через uv…",
        installPythonHint: "Нужен 64-битный Python 3.11–3.13. Pelmox установит Python 3.12 через uv, или скачайте его с",
        installingBlender: "Устанавливаем Blender…",
      };
}

/** The texts of the system the page runs on. */
export const systemTexts = platformTexts(onWindows);
