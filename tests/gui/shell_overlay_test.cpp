// The HQ overlay window of the real program under Xvfb at scale 2: created on first need,
// placed in the lower right corner of the main window's monitor, shown without taking the
// focus, one window however many calls race.
#include "platform/child_environment.hpp"
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"
#include "support/studio_program.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace pelmox::test;
using pelmox::testing::FixtureProject;
using pelmox::testing::wait_until;

constexpr const char* kOverlayTitle = "Pelmox — HQ";

// In the page: calls set_hq_overlay `times` times at once; gives the answers (or texts).
std::string set_overlay(bool visible, int times = 1) {
  std::ostringstream script;
  script << kChannelCallScript
         << "const call = async () => { const answer = await channelCall('set_hq_overlay', JSON.stringify({visible: "
         << (visible ? "true" : "false")
         << "})); return answer.ok ? JSON.parse(answer.value) : answer.value; };"
            "return await Promise.all(Array.from({length: "
         << times << "}, call));";
  return script.str();
}

class ShellOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.running());
    studio_.emplace(studio_options(x_.display(), project_.root(), {}, {{"GDK_SCALE", "2"}}));
    ASSERT_TRUE(studio_->wait_for_page("main")) << studio_->stderr_text();
  }

  // xdotool on the test's display; its standard output, trimmed.
  std::string xdotool(std::vector<std::string> args) {
    pelmox::platform::SpawnOptions options;
    options.program = "xdotool";
    options.args = std::move(args);
    options.environment =
        pelmox::platform::child_environment(pelmox::platform::current_environment(), {{"DISPLAY", x_.display()}});
    options.out = pelmox::platform::Stdio::capture;
    auto result = pelmox::platform::run(options, std::chrono::seconds(10));
    EXPECT_TRUE(result) << "xdotool: " << result.error();
    std::string out = result ? result->out : std::string();
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  std::vector<std::string> windows_named(const std::string& title, bool only_visible) {
    std::vector<std::string> args = {"search"};
    if (only_visible) args.push_back("--onlyvisible");
    args.insert(args.end(), {"--name", "^" + title + "$"});
    std::istringstream lines(xdotool(args));
    std::vector<std::string> ids;
    for (std::string id; std::getline(lines, id);) ids.push_back(id);
    return ids;
  }
  // The overlay's own page hides the window when the scanner has no offer (and the main view
  // shows it while one stands), so the tests that show it give the scanner a long offer first.
  void offer(bool present) {
    ASSERT_TRUE(project_.wait_healthy(std::chrono::seconds(20)));
    const Json hq_offer = present ? Json{{"item_id", 1},
                                         {"name", "Кружка"},
                                         {"clean", "/preview/items/1/clean.png?v=1"},
                                         {"remaining_seconds", 600},
                                         {"total_seconds", 600}}
                                  : Json(nullptr);
    project_.client().control("state", {{"hq_offer", hq_offer}});
  }
  bool overlay_known_to_framework() {
    const Json windows = studio_->request({{"op", "windows"}});
    for (const auto& window : windows["value"]) {
      if (window["label"] == "hq-offer") return true;
    }
    return false;
  }

  Xvfb x_;  // 1280 x 1024
  FixtureProject project_;
  std::optional<GuiProgram> studio_;
};

TEST_F(ShellOverlay, HidingBeforeItWasEverShownCreatesNothing) {
  EXPECT_EQ(studio_->value("main", set_overlay(false, 3)), Json::parse("[null,null,null]"));
  EXPECT_FALSE(overlay_known_to_framework());
  EXPECT_TRUE(windows_named(kOverlayTitle, false).empty());
}

TEST_F(ShellOverlay, RacingShowsMakeOneWindowInTheCornerWithoutTakingTheFocus) {
  auto main_ids = windows_named("Pelmox", true);
  ASSERT_EQ(main_ids.size(), 1u);
  xdotool({"windowfocus", "--sync", main_ids[0]});
  const std::string focused = xdotool({"getwindowfocus"});
  ASSERT_FALSE(focused.empty());

  offer(true);
  EXPECT_EQ(studio_->value("main", set_overlay(true, 5)), Json::parse("[null,null,null,null,null]"));
  ASSERT_TRUE(wait_until([&] { return windows_named(kOverlayTitle, true).size() == 1; }, 10s));
  const auto overlay = windows_named(kOverlayTitle, false);
  ASSERT_EQ(overlay.size(), 1u);

  // Scale 2 on a 1280 x 1024 screen: 744 x 256 physical pixels, 44 from the right edge and
  // 128 from the bottom edge.
  const std::string geometry = xdotool({"getwindowgeometry", "--shell", overlay[0]});
  EXPECT_NE(geometry.find("X=492\nY=640\nWIDTH=744\nHEIGHT=256"), std::string::npos) << geometry;
  EXPECT_EQ(xdotool({"getwindowfocus"}), focused);

  // Hidden, not destroyed; showing again brings the same window back.
  offer(false);
  EXPECT_EQ(studio_->value("main", set_overlay(false)), Json::parse("[null]")) << studio_->stderr_text();
  ASSERT_TRUE(wait_until([&] { return windows_named(kOverlayTitle, true).empty(); }, 10s));
  EXPECT_EQ(windows_named(kOverlayTitle, false), overlay);
  offer(true);
  EXPECT_EQ(studio_->value("main", set_overlay(true)), Json::parse("[null]"));
  ASSERT_TRUE(wait_until([&] { return windows_named(kOverlayTitle, true) == overlay; }, 10s));
  EXPECT_EQ(xdotool({"getwindowfocus"}), focused);
}

TEST_F(ShellOverlay, ClosingTheMainWindowTakesTheOverlayAlongAndEndsTheStudio) {
  offer(true);
  EXPECT_EQ(studio_->value("main", set_overlay(true)), Json::parse("[null]"));
  ASSERT_TRUE(wait_until([&] { return windows_named(kOverlayTitle, true).size() == 1; }, 10s));
  studio_->close_window("main");
  auto status = studio_->wait_exit(10s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited && status->code == 0) << studio_->stderr_text();
}

}  // namespace
