// The first-run wizard's scanner situation and its steps, shared by the wizard's tests and
// the focus table.
import { expect, type Page } from "@playwright/test";
import { defaultGestureSettings } from "../src/lib/gestures";
import { localSettings, openPage, shellAnswers } from "./views-helpers";

export const item = (id: number, name = `Предмет ${id}`) => ({ id, name, clean: `/preview/items/${id}/clean.png`, transform: { scale: 1, rot: 5 } });

export const scannerState = {
  status: "idle",
  visible: null,
  items: [item(1, "Старая кружка")],
  hq_jobs: [],
  auto_scan_enabled: false,
  gesture_settings: { ...defaultGestureSettings },
  warudo_connected: false,
};

const wizardAnswers = {
  ...shellAnswers(),
  api_get_state: scannerState,
  get_local_settings: localSettings(),
  pause_hotkeys: null,
  api_get_cameras: { devices: [], virtual_camera: { status: "ready" } },
  api_get_warudo_plugin: { status: "missing" },
  api_post_action: null,
  api_get_image_data_url: "",
};

export const steps = (page: Page) => page.getByRole("navigation", { name: "Шаги настройки" });
export const toStep = (page: Page, label: string) => steps(page).getByRole("button", { name: label }).click();
/** The footer's forward key («Далее →», «Открыть Pelmox →» on the last step). */
export const forward = (page: Page) => page.locator(".ob-foot .key.primary");

/** Opens the wizard on its first step, with `answers` over the usual scanner. */
export async function openWizard(page: Page, answers: Record<string, unknown> = {}) {
  await openPage(page, { ...wizardAnswers, ...answers }, { onboarding: true });
  await expect(steps(page)).toBeVisible();
}
