// Pictures and 3-D models that only the scanner holds, carried to the page: pictures as data
// URLs, models as raw bytes, and the scanner's own model page in the default browser.
#pragma once

#include "api/result.hpp"
#include "api/states.hpp"
#include "backend_manager/http_client.hpp"
#include "framework/runtime/runtime.hpp"

#include <string>
#include <string_view>

namespace pelmox::api {

inline constexpr std::string_view kBadImagePath = "Недопустимый путь изображения.";
inline constexpr std::string_view kBadImageFormat = "Некорректный формат изображения.";
inline constexpr std::string_view kImageUnreadable = "Не удалось прочитать изображение.";
inline constexpr std::string_view kModelUnreadable = "Не удалось прочитать 3D-модель.";
inline constexpr std::string_view kBrowserFailed = "Не удалось открыть браузер.";

// A data URL of the picture, or "" while the camera has no frame (204).
runtime::Task<Result<std::string>> api_get_image_data_url(const EnvironmentState& environment,
                                                          ScannerProcessState& process, ScannerLinkState& link,
                                                          std::string path);
// The model's bytes, unchanged.
runtime::Task<Result<backend_manager::Bytes>> api_get_item_model_glb(const EnvironmentState& environment,
                                                                     ScannerProcessState& process,
                                                                     ScannerLinkState& link, std::string item_id);
// Opens "http://127.0.0.1:<port>/preview/items/<id>/model" in the default browser.
runtime::Task<Result<void>> open_item_3d_preview(const EnvironmentState& environment, ScannerProcessState& process,
                                                 ScannerLinkState& link, std::string item_id);

}  // namespace pelmox::api
