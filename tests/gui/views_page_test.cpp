// The main view of the real program against the fixture scanner: the scanner's status, its
// state and its log reach the page; the stored theme survives a restart; a screenshot of the
// window in each theme lands in the build folder (views-screenshots/) for a look.
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"
#include "support/studio_program.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using nlohmann::json;
using pelmox::test::click_script;
using pelmox::test::GuiProgram;
using pelmox::test::Xvfb;
using namespace std::chrono_literals;

pelmox::test::GuiProgramOptions studio_options(const Xvfb& x, const pelmox::testing::FixtureProject& project,
                                               const std::filesystem::path& home) {
  // Software painting, so that the X server holds the pixels the screenshots take.
  return pelmox::test::studio_options(x.display(), project.root(), home, {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}});
}

// The whole screen of the test's X server as a PNG (ImageMagick's import).
void screenshot(const Xvfb& x, const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(PELMOX_BINARY_DIR) / "views-screenshots";
  std::filesystem::create_directories(folder);
  const std::string command =
      "import -display " + x.display() + " -window root '" + (folder / name).string() + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

class ViewsPage : public pelmox::test::StudioTest {};

TEST_F(ViewsPage, StatusStateAndLogReachThePageAndTheThemeSurvivesARestart) {
  project.start_and_wait();
  auto scanner = project.client();
  ASSERT_EQ(scanner.post_with_session("/preview/items/1/show").status / 100, 2);

  {
    GuiProgram studio(studio_options(x, project, home.path()));
    ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();

    // A fresh profile starts with the wizard once the first status has arrived.
    ASSERT_TRUE(studio.wait_until("main", click_script("пропустить"))) << studio.stderr_text();
    EXPECT_TRUE(studio.wait_until("main", "return document.querySelector('nav.nav') !== null"));
    EXPECT_EQ(studio.value("main", "return localStorage.getItem('pelmox.onboarding_done')"), "1");

    // The state: the item the scanner holds is in the footer's hand slot.
    EXPECT_TRUE(
        studio.wait_until("main", "return document.querySelector('.handslot.live b')?.textContent === 'Кружка'"))
        << studio.value("main", "return document.querySelector('.console')?.textContent");

    // The status: the diagnostics page names how the scanner runs.
    ASSERT_TRUE(studio.wait_until("main", click_script("настройки")));
    ASSERT_TRUE(studio.wait_until("main", click_script("диагностика")));
    EXPECT_TRUE(studio.wait_until("main", R"(
        const row = [...document.querySelectorAll('.row')].find((r) => r.textContent.startsWith('Процесс сканера'));
        return row !== undefined && /Управляется Pelmox|Запущен отдельно/.test(row.textContent);)"))
        << studio.value("main", "return document.querySelector('.stack')?.textContent");
    EXPECT_TRUE(studio.wait_until("main", "return /Pelmox v0\\.3\\.1/.test(document.body.textContent)"));

    // The log: the drawer shows the scanner's own lines, times apart.
    ASSERT_TRUE(studio.wait_until("main", "document.querySelector('.strip').click(); return true;"));
    EXPECT_TRUE(studio.wait_until("main", R"(
        return [...document.querySelectorAll('.logs-list .log-line')].some((l) => l.textContent.includes('scanner listening on'));)"))
        << studio.value("main", "return document.querySelector('.logs-drawer')?.textContent");
    EXPECT_TRUE(studio.wait_until("main", "return document.querySelectorAll('.logs-list .log-ts').length > 0"));
    studio.value("main",
                 "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true})); return true;");
    EXPECT_TRUE(studio.wait_until("main", "return document.querySelector('.logs-drawer') === null"));

    EXPECT_EQ(studio.value("main", "return document.documentElement.dataset.theme"), "light");
    std::this_thread::sleep_for(400ms);  // colour transitions
    screenshot(x, "main-light.png");

    studio.value("main", "localStorage.setItem('pelmox.theme', 'dark'); return true;");
    studio.close_window("main");
    EXPECT_TRUE(studio.wait_exit(30s).has_value());
  }
  {
    GuiProgram studio(studio_options(x, project, home.path()));
    ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
    EXPECT_TRUE(studio.wait_until("main", "return document.documentElement.dataset.theme === 'dark'"));
    EXPECT_TRUE(studio.wait_until("main", "return document.querySelector('nav.nav') !== null"))
        << "the wizard stays done after a restart";
    EXPECT_TRUE(
        studio.wait_until("main", "return document.querySelector('.handslot.live b')?.textContent === 'Кружка'"));
    ASSERT_TRUE(studio.wait_until("main", click_script("настройки")));
    ASSERT_TRUE(studio.wait_until("main", click_script("диагностика")));
    std::this_thread::sleep_for(400ms);
    screenshot(x, "main-dark.png");
  }
}

// The offer travels: the scanner offers, the main view shows the overlay window, its page
// shows the card (the window was hidden when its poll last looked), "Позже" dismisses the
// offer at the scanner and hides the window.
TEST_F(ViewsPage, AnOfferShowsTheOverlayCardAndLaterHidesIt) {
  project.start_and_wait();
  auto scanner = project.client();

  GuiProgram studio(studio_options(x, project, home.path()));
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
  ASSERT_TRUE(studio.wait_until("main", click_script("пропустить")));
  EXPECT_TRUE(studio.wait_until("main", "return document.querySelector('.handslot') !== null"));

  const auto overlay_visible = [&] {
    const json windows = studio.request({{"op", "windows"}});
    for (const json& w : windows.value("value", json::array())) {
      if (w.value("label", "") == "hq-offer") return w.value("visible", false) && w.value("loaded", false);
    }
    return false;
  };

  scanner.control("state", {{"hq_offer",
                             {{"item_id", 1},
                              {"name", "Кружка"},
                              {"clean", "/preview/items/1/clean.png?v=1"},
                              {"remaining_seconds", 25},
                              {"total_seconds", 30}}}});
  // A second view starts and loads its page: as long as the first window's may take.
  ASSERT_TRUE(pelmox::testing::wait_until(overlay_visible, 60s)) << studio.request({{"op", "windows"}}).dump();
  ASSERT_TRUE(
      studio.wait_until("hq-offer", "return document.querySelector('.hq-overlay-title')?.textContent === 'Кружка'"));
  // The overlay's page learns of the showing through its visibility (what keeps a poll that
  // left before the offer from hiding the window).
  EXPECT_TRUE(studio.wait_until("hq-offer", "return document.visibilityState === 'visible'"));
  // Still shown a few polls later: no stale poll of the overlay hid it. The polls are counted
  // as the page makes them, so the check spans them however slow the machine is.
  ASSERT_EQ(studio.value("hq-offer", R"(
      window.__statePolls = 0;
      document.addEventListener('pelmox:invoke', (e) => {
        if (e.detail?.cmd === 'api_get_state') window.__statePolls++;
      });
      return true;)"),
            true);
  EXPECT_TRUE(studio.wait_until("hq-offer", "return window.__statePolls >= 3", 30s));
  EXPECT_TRUE(overlay_visible());
  EXPECT_TRUE(
      studio.wait_until("hq-offer", "return /^\\d+ с$/.test(document.querySelector('.hq-overlay-timer').textContent)"));
  screenshot(x, "overlay-light.png");

  ASSERT_TRUE(studio.wait_until("hq-offer", click_script("Позже")));
  EXPECT_TRUE(pelmox::testing::wait_until([&] { return !overlay_visible(); }, 20s));
  EXPECT_TRUE(studio.wait_until("hq-offer", "return document.visibilityState === 'hidden'"));
  const auto dismissals = scanner.requests("POST", "/preview/hq-offer/dismiss");
  ASSERT_EQ(dismissals.size(), 1u);
  EXPECT_EQ(json::parse(dismissals[0].value("body", "{}")), json::parse(R"({"item_id":1})"));
}

}  // namespace
