// The application's built-in configuration: identity, the main window, the content security
// policy of its pages and the built-in commands its windows may call.
#pragma once

#include "framework/assets.hpp"
#include "framework/config.hpp"
#include "main/version.hpp"

#include <string_view>

namespace pelmox::main {

inline constexpr std::string_view kProductName = "Pelmox";
inline constexpr std::string_view kPackageName = "tessivork-studio";

// The public web-font service: its style-sheet host and its font-file host.
inline constexpr std::string_view kFontStylesheetOrigin = "https://fonts.googleapis.com";
inline constexpr std::string_view kFontFileOrigin = "https://fonts.gstatic.com";

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kOverlayWindow = "hq-offer";

// The configured policy (the framework adds the script bundle's hash under script-src).
std::string content_security_policy();

// The whole configuration, from literals.
framework::AppConfig app_config();

// The application context: the configuration and the embedded front end.
framework::AppContext build_app_context(const framework::EmbeddedAssets& assets);

}  // namespace pelmox::main
