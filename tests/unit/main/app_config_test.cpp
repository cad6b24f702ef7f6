// The built-in configuration and the window theme choice.
#include "main/app_config.hpp"
#include "main/window_events.hpp"

#include <gtest/gtest.h>

using namespace pelmox::main;

namespace {

// The whole policy is compared as one exact string, so reordering directives, changing a separator
// or adding a source fails the test even where a browser would read the same meaning.
TEST(AppConfig, PolicyHasTheDirectivesInOrderWithTheFontHostsAndOwnChannel) {
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; script-src 'self'; "
            "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
            "font-src 'self' https://fonts.gstatic.com data:; img-src 'self' data: blob:; "
            "connect-src 'self' blob: ipc: pelmox://localhost; object-src 'none'; base-uri 'none'; frame-src 'none'");
}

TEST(AppConfig, IdentityMainWindowAndGrants) {
  auto config = app_config();
  EXPECT_EQ(config.product_name, "Pelmox");
  EXPECT_EQ(config.version, "0.3.1");
  EXPECT_EQ(config.identifier, "local.tessivork.studio");
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Pelmox");
  // std::tie against std::make_tuple checks width, height and both minimums in one expectation, so
  // a failure prints all four numbers side by side.
  EXPECT_EQ(std::tie(main.width, main.height, main.min_width, main.min_height), std::make_tuple(1080, 720, 720, 560));
  EXPECT_TRUE(main.center && main.visible && main.decorations && main.resizable && !main.always_on_top);
  ASSERT_TRUE(main.background);
  EXPECT_EQ(std::tie(main.background->r, main.background->g, main.background->b, main.background->a),
            std::make_tuple(233, 232, 227, 255));

  // Each of the three permissions must be granted to exactly these two window labels; comparing
  // sets ignores the order in which the labels are stored.
  const std::set<std::string> both{"main", "hq-offer"};
  ASSERT_EQ(config.permissions.size(), 3u);
  for (const char* name : {"plugin:app|version", "plugin:event|listen", "plugin:event|unlisten"}) {
    ASSERT_TRUE(config.permissions.contains(name)) << name;
    EXPECT_EQ(config.permissions.find(name)->second, both) << name;
  }
}

TEST(WindowTheme, DarkOnlyForExactlyDark) {
  // Only the exact lowercase word counts as dark: a different case, a leading or trailing space,
  // another theme name or the empty string all give false.
  const std::pair<std::string, bool> cases[] = {
      {"dark", true}, {"Dark", false},  {"DARK", false},  {"light", false},
      {"", false},    {"dark ", false}, {" dark", false},
  };
  for (const auto& [theme, dark] : cases) EXPECT_EQ(is_dark_theme(theme), dark) << theme;
}

}  // namespace
