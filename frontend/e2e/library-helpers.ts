// Scanner situations shared by the library and viewer tests, and what they look at.
import type { Locator, Page } from "@playwright/test";
import { hotkeys, localSettings, shellAnswers } from "./views-helpers";

export const rodin = "fal-ai/hyper3d/rodin/v2.5/fast";
export const libraryState = {
  status: "idle",
  visible: 2,
  items: [
    { id: 1, name: "Кружка", clean: "/preview/items/1/clean.png?v=1", source: "camera", hq_upgraded: true, hq_model: rodin, has_angle_views: true, transform: { scale: 1, offset: [0, 0.1, 0] } },
    { id: 2, name: "Банан", clean: "/preview/items/2/clean.png?v=1", source: "camera", transform: { scale: 0.5 } },
    { id: 3, name: "Мишка <i>плюш</i>", source: "donation", donor_name: "viewer42", transform: { scale: 1 } },
    { id: 4, name: "Ключ", ignored: true, transform: { scale: 1 } },
  ],
  hq_jobs: [],
  model_3d_options: [
    ["blender-agent/codex", "Blender"],
    [rodin, "Rodin"],
    ["tripo3d/tripo/v2.5/image-to-3d", "Tripo"],
  ],
  default_hq_model_3d: rodin,
  default_model_3d: "local",
};

export const libraryAnswers = (pads: Array<{ item_id: number; key: string }> = []) => ({
  ...shellAnswers(),
  api_get_state: libraryState,
  hotkey_status: hotkeys(pads),
  get_local_settings: localSettings(),
  api_post_action: null,
  api_delete_item: null,
  pause_hotkeys: null,
});

export const inspector = (page: Page) => page.getByRole("complementary", { name: "Инспектор предмета" });
export const menuButton = (page: Page) => inspector(page).getByRole("button", { name: "Действия с предметом" });
export const replaceButton = (page: Page) => inspector(page).getByRole("button", { name: /пересоздать HQ…/ });
export const viewer = (page: Page) => page.getByRole("dialog", { name: /^3D-модель: / });

/** Whether the whole of `element` lies inside the visible part of the inspector's body and of the window. */
export const whollyShown = (element: Locator) =>
  element.evaluate((el) => {
    const box = el.getBoundingClientRect();
    const body = el.closest(".insp-body")!.getBoundingClientRect();
    const inside = (outer: { top: number; bottom: number; left: number; right: number }) =>
      box.top >= outer.top - 0.5 && box.bottom <= outer.bottom + 0.5 && box.left >= outer.left - 0.5 && box.right <= outer.right + 0.5;
    return box.height > 0 && inside(body) && inside({ top: 0, left: 0, bottom: innerHeight, right: innerWidth });
  });

/** Whether the point at the centre of `element` belongs to its nearest ancestor `owner` (a card, a menu): nothing is drawn over it there. */
export const ownsCentre = (element: Locator, owner: string) =>
  element.evaluate((el, owner) => {
    const box = el.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return hit !== null && el.closest(owner)?.contains(hit) === true;
  }, owner);

/** The points of `element` that a user sees but a press would not reach (test-support/points-elsewhere.js). */
export const pointsElsewhere = (element: Locator, step = 4) =>
  element.evaluate((el, step) => (window as unknown as { __pointsElsewhere: (el: Element, step: number) => Promise<string[]> }).__pointsElsewhere(el, step), step);
