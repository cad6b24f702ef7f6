// The first-run wizard in the real program against the fixture scanner: a fresh profile walks
// all seven steps (a real scan on step 3 gives the test item, the effects switched off for it
// come back when the step is left), opening Pelmox at the end shows the library, and after a
// restart the wizard does not come back.
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"
#include "support/studio_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace {

using nlohmann::json;
using pelmox::test::GuiProgram;
using namespace std::chrono_literals;

// Unlike the shared click, a disabled button is not there to click: the wizard disables its
// buttons while a step works.
std::string click_script(const std::string& text) {
  return "const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === " +
         json(text).dump() + "); if (!b || b.disabled) return false; b.click(); return true;";
}

// True once the wizard's current step shows the given code ("01" … "07").
std::string on_step(const std::string& code) {
  return "return document.querySelector('.ob-step.on .ob-step-code')?.textContent === " + json(code).dump();
}

const char* const forward =
    "const b = document.querySelector('.ob-foot .key.primary'); if (!b) return false; b.click(); return true;";

class WizardPage : public pelmox::test::StudioTest {};

TEST_F(WizardPage, AFirstRunWalksAllSevenStepsAndTheWizardStaysDoneAfterARestart) {
  project.start_and_wait();
  auto scanner = project.client();

  {
    GuiProgram studio(options());
    ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
    ASSERT_TRUE(studio.wait_until("main", on_step("01"))) << studio.stderr_text();
    // The first state has been seen before the scan below, so the new item is the test item.
    ASSERT_TRUE(studio.wait_until("main", click_script("Старт")));
    ASSERT_TRUE(studio.wait_until("main", on_step("02")));
    EXPECT_TRUE(studio.wait_until(
        "main", "return /Актуальная|Скопирует|Папка|Доступна/.test(document.querySelector('.ob-stage').textContent)"))
        << studio.value("main", "return document.querySelector('.ob-stage')?.textContent");
    ASSERT_TRUE(studio.wait_until("main", forward));
    ASSERT_TRUE(studio.wait_until("main", on_step("03")));
    ASSERT_TRUE(studio.wait_until("main", forward));
    ASSERT_TRUE(studio.wait_until("main", on_step("04")));

    // Step 3 switched the effects off at the scanner; a real scan brings the test item.
    const auto vfx = [&] {
      return scanner.get("/preview/state")
          .json()
          .value("gesture_settings", json::object())
          .value("telekinesis_vfx", true);
    };
    for (int i = 0; i < 100 && vfx(); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(vfx()) << "entering step 3 switches the effects off";
    ASSERT_TRUE(studio.wait_until("main", R"(
        const b = [...document.querySelectorAll('.ob-scan-ctl .key.primary')].find((e) => !e.disabled);
        if (!b) return false; b.click(); return true;)"));
    EXPECT_TRUE(studio.wait_until("main", "return document.querySelector('.ob-result') !== null", 30s))
        << studio.value("main", "return document.querySelector('.ob-stage')?.textContent");
    EXPECT_TRUE(studio.wait_until("main", "return document.querySelector('.ob-step.done:nth-child(4)') !== null"));

    ASSERT_TRUE(studio.wait_until("main", forward));
    ASSERT_TRUE(studio.wait_until("main", on_step("05")));
    for (int i = 0; i < 100 && !vfx(); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(vfx()) << "leaving step 3 puts the effects back";
    ASSERT_TRUE(studio.wait_until("main", forward));
    ASSERT_TRUE(studio.wait_until("main", on_step("06")));
    ASSERT_TRUE(studio.wait_until("main", forward));
    ASSERT_TRUE(studio.wait_until("main", on_step("07")));
    EXPECT_EQ(studio.value("main", "return document.querySelector('.ob-foot .key.primary').textContent"),
              "Открыть Pelmox →");
    ASSERT_TRUE(studio.wait_until("main", forward));

    EXPECT_TRUE(studio.wait_until(
        "main", "return document.querySelector('nav.nav') !== null && document.querySelector('.ob-steps') === null"));
    EXPECT_EQ(studio.value("main", "return localStorage.getItem('pelmox.onboarding_done')"), "1");
    studio.close_window("main");
    EXPECT_TRUE(studio.wait_exit(30s).has_value());
  }
  {
    GuiProgram studio(options());
    ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
    // Once a status has arrived (the footer names the scanner's state), still no wizard.
    EXPECT_TRUE(studio.wait_until(
        "main", "return document.querySelector('.handslot') !== null && document.querySelector('.ob-steps') === null"));
    ASSERT_TRUE(studio.wait_until("main", click_script("настройки")));
    ASSERT_TRUE(studio.wait_until("main", click_script("диагностика")));
    EXPECT_TRUE(studio.wait_until(
        "main",
        "return /Управляется Pelmox|Запущен отдельно/.test(document.querySelector('.stack')?.textContent ?? '')"));
    EXPECT_EQ(studio.value("main", "return document.querySelector('.ob-steps') === null"), true);
  }
}

}  // namespace
