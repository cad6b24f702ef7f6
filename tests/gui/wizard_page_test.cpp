// The first-run wizard in the real program against the fixture scanner: a fresh profile walks
// all seven steps (a real scan on step 3 gives the test item, the effects switched off for it
// come back when the step is left), opening Pelmox at the end shows the library, and after a
// restart the wizard does not come back; the row of step keys fits the narrowest window, and
// with a wider font the other steps' names give way to the current one's.
#include "support/files.hpp"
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
using pelmox::test::shell_output;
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

// What the header's row of step keys looks like now: the current key, whether the row scrolls
// (a horizontal bar takes its own room under the keys), whether the current key lies wholly
// in the row and in the window with its label whole, how much wider the row's natural content
// could grow before it would no longer fit beside the skip key, how far the keys reach over
// the skip key, whether every step's code lies whole inside its key, and how many of the
// other steps' names are cut: in all, and without an ellipsis to show it.
const char* const step_row = R"(
  const nav = document.querySelector('nav.ob-steps');
  const header = nav.parentElement;
  const on = nav.querySelector('.ob-step.on');
  const label = on.querySelector('.ob-step-label') ?? on;
  const px = (e, p) => parseFloat(getComputedStyle(e)[p]);
  const natural = (b) => {
    const l = b.querySelector('.ob-step-label');
    if (!l) return b.scrollWidth;
    const shown = getComputedStyle(l).display !== 'none';
    return b.querySelector('.ob-step-code').getBoundingClientRect().width + (shown ? l.scrollWidth : 0) +
           px(b, 'paddingLeft') + px(b, 'paddingRight');
  };
  const keys = [...nav.children];
  const need = keys.reduce((sum, b) => sum + natural(b), 0) + px(nav, 'columnGap') * (keys.length - 1);
  const others = [...header.children].filter((e) => e !== nav && !e.classList.contains('sp'));
  const room = header.clientWidth - px(header, 'paddingLeft') - px(header, 'paddingRight') -
               others.reduce((sum, e) => sum + e.getBoundingClientRect().width, 0) -
               px(header, 'columnGap') * others.length;
  const r = on.getBoundingClientRect();
  const n = nav.getBoundingClientRect();
  const skip = header.querySelector(':scope > .key').getBoundingClientRect();
  const codeWhole = (b) => {
    const k = b.getBoundingClientRect();
    const c = b.querySelector('.ob-step-code').getBoundingClientRect();
    return c.left >= k.left + px(b, 'paddingLeft') - 0.5 && c.right <= k.right - px(b, 'paddingRight') + 0.5;
  };
  const cut = keys.filter((b) => b !== on).map((b) => b.querySelector('.ob-step-label'))
                  .filter((l) => getComputedStyle(l).display !== 'none' && l.scrollWidth > l.clientWidth);
  const ellipsised = (l) => getComputedStyle(l).textOverflow === 'ellipsis' && getComputedStyle(l).overflowX === 'hidden';
  return {
    width: window.innerWidth,
    code: on.querySelector('.ob-step-code').textContent,
    bar: nav.offsetHeight - nav.clientHeight,
    overflow: Math.max(nav.scrollWidth - nav.clientWidth, header.scrollWidth - header.clientWidth),
    in_view: r.left >= n.left - 0.5 && r.right <= n.right + 0.5 && r.left >= 0 && r.right <= window.innerWidth,
    label_shown: getComputedStyle(label).display !== 'none' && label.getBoundingClientRect().width > 0,
    label_cut: label.scrollWidth - label.clientWidth,
    growth: room / need,
    over_skip: Math.max(...keys.map((b) => b.getBoundingClientRect().right)) - skip.left,
    codes_whole: keys.every(codeWhole),
    others_cut: cut.length,
    cut_plain: cut.filter((l) => !ellipsised(l)).length,
  };
)";

// Sets the step keys' font to the given share of the sheet's, as a wider system font or a
// larger text setting would make it.
std::string scale_step_font(int percent) {
  return R"(
    let s = document.getElementById('step-font');
    if (!s) {
      s = document.createElement('style');
      s.id = 'step-font';
      document.head.append(s);
    }
    s.textContent = '';
    const base = parseFloat(getComputedStyle(document.querySelector('.ob-step')).fontSize);
    s.textContent = `.ob-step { font-size: ${base * )" +
         std::to_string(percent) + R"( / 100}px }`;
    return null;)";
}

TEST_F(WizardPage, TheStepRowFitsEveryWindowWidthWithTheCurrentStepWhole) {
  GuiProgram studio(options());
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
  ASSERT_TRUE(studio.wait_until("main", on_step("01"))) << studio.stderr_text();
  std::string xid =
      shell_output("DISPLAY=" + x.display() + " xdotool search --onlyvisible --name '^Pelmox$' 2>/dev/null | head -1");
  ASSERT_FALSE(xid.empty());
  xid.pop_back();

  // 720 is the narrowest the window allows; the wide window shows every step's name. Half again
  // the font no longer fits the names beside the skip key just over 960 px, where the other
  // steps' names show again: there they give way, and only there.
  struct Row {
    int width;
    int font;  // per cent of the sheet's
    bool names_cut;
  };
  for (const Row row : {Row{720, 100, false}, Row{760, 100, false}, Row{1080, 100, false}, Row{720, 150, false},
                        Row{961, 150, true}, Row{1000, 150, true}, Row{1080, 150, false}}) {
    const std::string where = std::to_string(row.width) + " px, font " + std::to_string(row.font) + " %";
    studio.value("main", scale_step_font(row.font));
    shell_output("DISPLAY=" + x.display() + " xdotool windowsize " + xid + " " + std::to_string(row.width) + " 560");
    ASSERT_TRUE(studio.wait_until("main", "return window.innerWidth === " + std::to_string(row.width)))
        << where << ": " << studio.value("main", "return window.innerWidth");
    for (int step = 1; step <= 7; ++step) {
      const std::string code = "0" + std::to_string(step);
      studio.value("main", "document.querySelector('nav.ob-steps').children[" + std::to_string(step - 1) +
                               "].click(); return null;");
      ASSERT_TRUE(studio.wait_until("main", on_step(code))) << where << " " << code;
      // Let the row settle after the click (the step's content is rebuilt, the key restyled).
      ASSERT_TRUE(studio.wait_until("main", "await new Promise(requestAnimationFrame); return true;"));
      const json shape = studio.value("main", step_row);
      SCOPED_TRACE(where + ", step " + code + ": " + shape.dump());
      EXPECT_EQ(shape["code"], code);
      EXPECT_EQ(shape["bar"], 0) << "the row draws a scroll bar";
      EXPECT_LE(shape["overflow"].get<double>(), 0.0) << "the row is wider than its room";
      EXPECT_LE(shape["over_skip"].get<double>(), 0.5) << "a step key runs under the skip key";
      EXPECT_EQ(shape["in_view"], true);
      EXPECT_EQ(shape["label_shown"], true);
      EXPECT_LE(shape["label_cut"].get<double>(), 0.0) << "the current step's label is cut";
      EXPECT_EQ(shape["codes_whole"], true) << "a step's code is cut";
      EXPECT_EQ(shape["others_cut"].get<int>() > 0, row.names_cut);
      EXPECT_EQ(shape["cut_plain"], 0) << "a step's name is cut without an ellipsis";
      // Room to spare for fonts a quarter wider than the ones here (the web fonts are offline).
      if (row.font == 100) EXPECT_GE(shape["growth"].get<double>(), 1.25);
    }
  }
}

}  // namespace
