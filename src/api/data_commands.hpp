// The page's commands that read the scanner's data or change one thing in it. The scanner's
// JSON goes to the page as the scanner wrote it (the state document without its session).
// Logs and cameras fall back to the Python snippets when the scanner gives no 2xx answer.
#pragma once

#include "api/result.hpp"
#include "api/scanner_session.hpp"
#include "api/states.hpp"
#include "framework/runtime/runtime.hpp"

#include <string_view>

namespace pelmox::api {

inline constexpr std::string_view kBadItemId = "Некорректный номер предмета.";
inline constexpr std::string_view kWarudoPlaygroundMissing = "Папка Playground в Warudo не найдена.";

runtime::Task<Result<JsonText>> api_get_state(const EnvironmentState& environment, ScannerProcessState& process,
                                              ScannerLinkState& link);
runtime::Task<Result<JsonText>> api_get_logs(const EnvironmentState& environment, ScannerProcessState& process,
                                             ScannerLinkState& link);
runtime::Task<Result<JsonText>> api_get_cameras(const EnvironmentState& environment, ScannerProcessState& process,
                                                ScannerLinkState& link);
runtime::Task<Result<JsonText>> api_get_warudo_plugin(const EnvironmentState& environment, ScannerProcessState& process,
                                                      ScannerLinkState& link);
runtime::Task<Result<JsonText>> api_get_privacy_preview(const EnvironmentState& environment,
                                                        ScannerProcessState& process, ScannerLinkState& link);
runtime::Task<Result<JsonText>> api_install_warudo_plugin(const EnvironmentState& environment,
                                                          ScannerProcessState& process, ScannerLinkState& link);
runtime::Task<Result<void>> api_delete_item(const EnvironmentState& environment, ScannerProcessState& process,
                                            ScannerLinkState& link, std::string item_id);

}  // namespace pelmox::api
