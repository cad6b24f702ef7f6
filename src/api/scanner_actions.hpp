// Scanner actions: a POST to one of the allow-listed paths, from the page, the tray or a hotkey.
#pragma once

#include "api/result.hpp"
#include "api/scanner_session.hpp"
#include "api/states.hpp"
#include "framework/runtime/runtime.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace pelmox::api {

inline constexpr std::string_view kActionNotAllowed = "Недопустимое действие сканера.";

// What an action gives: the scanner's JSON answer, or nothing (null for the page).
using ActionAnswer = std::optional<JsonText>;

// Refuses a path outside the allow-list before anything is sent (availability included);
// otherwise posts it with the session and turns the answer into JSON, nothing, or a text.
runtime::Task<Result<ActionAnswer>> post_scanner_action(const EnvironmentState& environment,
                                                        ScannerProcessState& process, ScannerLinkState& link,
                                                        std::string_view path, std::optional<ScannerJson> body);

// The page's command: the same, with the scanner's JSON answer or null. A JSON null from the
// page posts no body at all; any other body is posted with its members in the page's order.
runtime::Task<Result<JsonText>> api_post_action(const EnvironmentState& environment, ScannerProcessState& process,
                                                ScannerLinkState& link, std::string path,
                                                std::optional<ScannerJson> body);

}  // namespace pelmox::api
