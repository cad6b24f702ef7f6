// Scanner situations shared by the library and viewer tests.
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

