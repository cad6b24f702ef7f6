// Per-user folders from the XDG variables, and the shell launcher's refusals.
#include "platform/folders.hpp"
#include "platform/shell.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace pelmox::platform;

namespace {

// Sets or clears a variable for one scope.
class ScopedVariable {
 public:
  // Reads the old value before changing it, so the destructor can put back exactly what was there:
  // a missing variable is unset again and an empty one is set to empty.
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  // Empty when the variable was unset before the scope.
  std::optional<std::string> old_;
};

TEST(Folders, FollowXdgVariablesAndFallBackToHome) {
  struct Case {
    std::optional<std::string> home, config, data, cache;
    std::optional<std::string> want_config, want_data, want_cache;
  };
  // Appended to each base folder to give the application's own folder.
  const std::string id = "/local.tessivork.studio";
  // With no HOME, only an absolute XDG value gives a folder; a relative HOME gives no folder at
  // all.
  const Case cases[] = {
      {"/home/u", std::nullopt, std::nullopt, std::nullopt, "/home/u/.config" + id, "/home/u/.local/share" + id,
       "/home/u/.cache" + id},
      {"/home/u", "/x/conf", "/x/data", "/x/cache", "/x/conf" + id, "/x/data" + id, "/x/cache" + id},
      // A relative XDG value is ignored, as the base-directory rules say.
      {"/home/u", "rel/conf", "", std::nullopt, "/home/u/.config" + id, "/home/u/.local/share" + id,
       "/home/u/.cache" + id},
      {std::nullopt, "/x/conf", std::nullopt, std::nullopt, "/x/conf" + id, std::nullopt, std::nullopt},
      {"relative", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case sets all four variables and restores them when the iteration ends, so one case's
    // values never reach the next.
    ScopedVariable home("HOME", c.home), config("XDG_CONFIG_HOME", c.config), data("XDG_DATA_HOME", c.data),
        cache("XDG_CACHE_HOME", c.cache);
    // Turns each path into text so that a missing folder compares as nullopt.
    auto text = [](const std::optional<std::filesystem::path>& p) {
      return p ? std::optional<std::string>(p->string()) : std::nullopt;
    };
    EXPECT_EQ(text(app_config_dir()), c.want_config);
    EXPECT_EQ(text(app_local_data_dir()), c.want_data);
    EXPECT_EQ(text(app_cache_dir()), c.want_cache);
  }
}

// Only http and https, in any letter case, with a host and no space or line break, count as web
// addresses.
TEST(Shell, OnlyWebAddressesAreOpened) {
  const std::pair<std::string, bool> cases[] = {
      {"https://example.org/a?b=c", true},
      {"HTTP://example.org", true},
      {"http://127.0.0.1:8765/x", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https:///path", false},
      {"https://a b", false},
      {"https://a\nb", false},
      {"/usr/bin/xterm", false},
      {"", false},
      {"--help", false},
  };
  for (const auto& [address, ok] : cases) EXPECT_EQ(is_web_address(address), ok) << address;

  // A refused address fails as invalid input but carries the same text as a failed launch.
  auto refused = open_address("file:///etc/passwd");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.kind(), ErrorKind::invalid_input);
  EXPECT_EQ(refused.error(), "Windows shell launch failed");
}

// A missing program fails with the launch text, while an existing one given the same arguments
// starts.
TEST(Shell, StartingAMissingProgramFailsWithTheLaunchText) {
  auto missing = start_program("/nonexistent/installer", {"/P", "/UPDATE", "/R"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Windows shell launch failed");
  EXPECT_TRUE(start_program("/bin/true", {"/P", "/UPDATE", "/R"}));
}

}  // namespace
