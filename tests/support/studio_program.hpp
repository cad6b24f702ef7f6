// The Studio as a user runs it, for the end-to-end tests of its pages: the real binary
// (PELMOX_STUDIO_BIN, which every gui test is built with) on a display, against a scanner
// project, and the page scripts those tests share.
#pragma once

#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pelmox::test {

// The Studio on `display` against the scanner project at `root` (TESSIVORK_ROOT), with `home`
// as HOME (empty: a fresh one of its own) and `more` variables after the root.
inline GuiProgramOptions studio_options(std::string display, const std::filesystem::path& root,
                                        std::filesystem::path home = {},
                                        std::vector<std::pair<std::string, std::string>> more = {}) {
  GuiProgramOptions options{.binary = PELMOX_STUDIO_BIN, .display = std::move(display), .home = std::move(home)};
  options.environment.emplace_back("TESSIVORK_ROOT", root.string());
  for (auto& variable : more) options.environment.push_back(std::move(variable));
  return options;
}

// What an end-to-end test of the Studio starts from: an X server of its own, a private copy of
// the fixture scanner project and a home folder that outlives restarts of the Studio. A suite
// derives from it and starts the Studio with `options()`:
//
//   class LibraryPage : public pelmox::test::StudioTest {};
//   TEST_F(LibraryPage, …) { GuiProgram studio(options()); ASSERT_TRUE(studio.wait_for_page("main")); … }
class StudioTest : public ::testing::Test {
 protected:
  explicit StudioTest(std::string screen = "1280x800x24") : x(std::move(screen)) {}
  void SetUp() override { ASSERT_TRUE(x.running()); }

  // The Studio on this X server, project and home, with `more` variables after the root.
  GuiProgramOptions options(std::vector<std::pair<std::string, std::string>> more = {}) const {
    return studio_options(x.display(), project.root(), home.path(), std::move(more));
  }

  // Named as the tests name their own locals, so a test's body reads the same either way.
  Xvfb x;
  testing::FixtureProject project;
  TempFolder home;
};

// A page script: clicks the first button whose text, trimmed, is `text`; answers whether there
// was one.
inline std::string click_script(const std::string& text) {
  return "const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === " +
         Json(text).dump() + "); if (!b) return false; b.click(); return true;";
}

}  // namespace pelmox::test
