/*
 * Assembles the application configuration from literals: identity, the single main window, the
 * permissions of both windows, and the content security policy. The policy allows only the pages'
 * own origin, plus the font service's two hosts for styles and font files.
 */
#include "main/app_config.hpp"

#include "platform/folders.hpp"

#include <string>

namespace pelmox::main {

std::string content_security_policy() {
  // Every directive but the last ends with "; ", so they join into one policy line with no
  // trailing separator.
  std::string policy;
  policy += "default-src 'self'; ";
  policy += "script-src 'self'; ";
  // 'unsafe-inline' lets the pages use inline styles; scripts get no such exception.
  policy += "style-src 'self' 'unsafe-inline' " + std::string(kFontStylesheetOrigin) + "; ";
  policy += "font-src 'self' " + std::string(kFontFileOrigin) + " data:; ";
  policy += "img-src 'self' data: blob:; ";
  // The framework's command channel lives at the pages' own origin.
  policy += "connect-src 'self' blob: ipc: " + std::string(framework::kOrigin) + "; ";
  policy += "object-src 'none'; ";
  policy += "base-uri 'none'; ";
  policy += "frame-src 'none'";
  return policy;
}

framework::AppConfig app_config() {
  framework::AppConfig config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = platform::kAppIdentifier;

  framework::WindowOptions main;
  main.label = kMainWindow;
  main.url = "index.html";
  main.title = kProductName;
  main.width = 1080;
  main.height = 720;
  // The minimum size is below the opening 1080 by 720, so the user can shrink the window that far
  // and no further.
  main.min_width = 720;
  main.min_height = 560;
  main.center = true;
  main.background = framework::Rgba{233, 232, 227, 255};  // #e9e8e3, the page's light background
  config.windows.push_back(main);

  config.content_security_policy = content_security_policy();
  // The same three built-in commands are granted to the main window and the overlay window alike.
  const std::set<std::string> both{std::string(kMainWindow), std::string(kOverlayWindow)};
  config.permissions = {
      {"plugin:app|version", both},
      {"plugin:event|listen", both},
      {"plugin:event|unlisten", both},
  };
  return config;
}

framework::AppContext build_app_context(const framework::EmbeddedAssets& assets) {
  // The context stores the address of `assets`, so the caller must keep them alive as long as the
  // context.
  return framework::AppContext{app_config(), &assets};
}

}  // namespace pelmox::main
