// The library of the real program against the fixture scanner: an item's model shows in the
// 3-D viewer (WebKit's WebGL 2 on Mesa, drawn as the program draws; its code arrives only when
// it opens), opening and closing the viewer 25 times leaves no canvas and no live drawing
// context, a scan adds an item to the grid, and deleting an item removes it at the scanner; a
// question asked over the open log drawer takes every point of its card.
#include "support/files.hpp"
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"
#include "support/studio_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using nlohmann::json;
using pelmox::test::click_script;
using pelmox::test::GuiProgram;
using namespace std::chrono_literals;

// Records every WebGL 2 context the page makes from now on (the viewer makes one per opening).
constexpr const char* kCountContexts = R"(
  const made = [];
  window.__contexts = made;
  const original = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    const context = original.call(this, kind, ...rest);
    if (kind === 'webgl2' && context && !made.includes(context)) made.push(context);
    return context;
  };
  return true;)";

// Records the canvases and the decoded pictures (image bitmaps) the page makes from now on.
constexpr const char* kRecordCanvasesAndPictures = R"(
  window.__canvases = [];
  window.__pictures = [];
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    if (!window.__canvases.includes(this)) window.__canvases.push(this);
    return getContext.apply(this, args);
  };
  const decode = window.createImageBitmap;
  window.createImageBitmap = async (...args) => {
    const picture = await decode.apply(window, args);
    window.__pictures.push(picture);
    return picture;
  };
  return true;)";

// What the closed viewer still holds: the canvases' drawing sizes and the pictures' widths (a
// closed bitmap has width 0).
constexpr const char* kHeldAfterClosing = R"(
  return { canvases: window.__canvases.map((c) => c.width * c.height), pictures: window.__pictures.map((p) => p.width) };)";

// Opens the viewer of the selected item and waits until its model is in (no overlay left).
constexpr const char* kOpenAndLoad = R"(
  const until = async (ok) => { for (let i = 0; i < 3000 && !ok(); i++) await new Promise((r) => setTimeout(r, 10)); return ok(); };
  document.querySelector('[aria-label="Открыть 3D-модель"]').click();
  if (!(await until(() => document.querySelector('.mv-stage canvas') && !document.querySelector('.mv-overlay')))) return 'stuck';
  return document.querySelector('[role="alert"]')?.textContent ?? 'shown';)";

constexpr const char* kOpenAndClose25 = R"(
  const until = async (ok) => { for (let i = 0; i < 3000 && !ok(); i++) await new Promise((r) => setTimeout(r, 10)); return ok(); };
  for (let i = 0; i < 25; i++) {
    document.querySelector('[aria-label="Открыть 3D-модель"]').click();
    if (!(await until(() => document.querySelector('.mv-stage canvas')))) return 'no canvas at ' + i;
    if (i % 2) window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    else document.querySelector('.mv-backdrop').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    if (!(await until(() => !document.querySelector('.mv-backdrop')))) return 'not closed at ' + i;
  }
  return { canvases: document.querySelectorAll('canvas').length, lost: window.__contexts.map((c) => c.isContextLost()) };)";

// The points of the open question's card that a press would not reach (the browser suites'
// sampler, frontend/test-support/points-elsewhere.js), and whether any of it shows. WebKit's own
// overlay scroll bars take the presses over the content they lie on, unlike Chromium's, so only
// the Studio's engine can tell.
std::string question_points_elsewhere() {
  return pelmox::test::read_file(std::filesystem::path(PELMOX_SOURCE_DIR) /
                                 "frontend/test-support/points-elsewhere.js") +
         R"(
    const card = document.querySelector('.insp-confirm');
    const box = card.getBoundingClientRect();
    return { shown: box.width > 0 && box.height > 0, missed: await window.__pointsElsewhere(card) };)";
}

class LibraryPage : public pelmox::test::StudioTest {};

TEST_F(LibraryPage, TheModelShowsTheViewerLeavesNothingBehindAScanAddsAnItemAndDeleteRemovesIt) {
  project.start_and_wait();
  auto scanner = project.client();
  scanner.control("model", {{"id", 1}, {"textured", true}});

  GuiProgram studio(options());
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
  ASSERT_TRUE(studio.wait_until("main", click_script("пропустить"))) << studio.stderr_text();

  // The wide window selects the first item of "все" by itself: the fixture's "Кружка".
  ASSERT_TRUE(studio.wait_until("main", "return document.querySelector('.insp')?.textContent.includes('P-1')"))
      << studio.value("main", "return document.querySelector('.body')?.textContent");

  // three.js comes with the viewer's own chunk from the embedded table, not with the page.
  EXPECT_EQ(studio.value("main", "return '__THREE__' in window"), false);
  // Its model (textured) arrives through the program and shows.
  ASSERT_EQ(studio.value("main", kRecordCanvasesAndPictures), true);
  EXPECT_EQ(studio.value("main", kOpenAndLoad, 60s), "shown");
  EXPECT_EQ(studio.value("main", "return '__THREE__' in window"), true);
  EXPECT_GE(scanner.requests("GET", "/preview/items/1/model.glb").size(), 1u);
  studio.value("main",
               "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true})); return true;");
  EXPECT_TRUE(studio.wait_until("main", "return document.querySelector('canvas') === null"));
  // Closed, it holds no drawing buffer of the stage's size and no decoded picture of the model
  // until the collector comes by: the canvas is down to one pixel and the bitmap closed.
  const json held = studio.value("main", kHeldAfterClosing);
  EXPECT_EQ(held["canvases"], json::array({1})) << held.dump();
  ASSERT_FALSE(held["pictures"].empty()) << held.dump();
  for (const json& width : held["pictures"]) EXPECT_EQ(width, 0) << held.dump();

  // 25 openings and closings: no canvas left, every context the viewer made is lost.
  ASSERT_EQ(studio.value("main", kCountContexts), true);
  const json after = studio.value("main", kOpenAndClose25, 180s);
  ASSERT_TRUE(after.is_object()) << after.dump();
  EXPECT_EQ(after["canvases"], 0);
  ASSERT_EQ(after["lost"].size(), 25u);
  for (const json& lost : after["lost"]) EXPECT_EQ(lost, true) << after.dump();

  // A scan adds an item, which the grid shows first.
  const int cells = studio.value("main", "return document.querySelectorAll('.cell[data-item]').length").get<int>();
  ASSERT_TRUE(studio.wait_until("main", "document.querySelector('.cell.new-scan').click(); return true;"));
  EXPECT_TRUE(studio.wait_until(
      "main", "return document.querySelectorAll('.cell[data-item]').length === " + std::to_string(cells + 1)));
  EXPECT_EQ(scanner.requests("POST", "/preview/scan-now").size(), 1u);
  const std::string added = studio.value("main", "return document.querySelector('.cell[data-item]').dataset.item");

  // Deleting it asks first, then removes it at the scanner and from the grid (out of the
  // hand first: the item in hand cannot be deleted).
  ASSERT_TRUE(studio.wait_until("main", "document.querySelector('.handslot.live')?.click(); return true;"));
  ASSERT_TRUE(studio.wait_until("main", "return document.querySelector('.cell.live') === null"));
  ASSERT_TRUE(
      studio.wait_until("main", "document.querySelector('.cell[data-item=\"" + added + "\"]').click(); return true;"));
  ASSERT_TRUE(
      studio.wait_until("main", "return document.querySelector('.insp')?.textContent.includes('P-" + added + "')"));
  ASSERT_TRUE(studio.wait_until(
      "main", "document.querySelector('[aria-label=\"Действия с предметом\"]').click(); return true;"));
  ASSERT_TRUE(studio.wait_until("main", click_script("удалить")));
  ASSERT_TRUE(studio.wait_until("main", "return document.querySelector('.insp-confirm') !== null"));
  // The success toast goes after a few seconds: every toast shown is recorded as the page draws
  // it, so a busy machine cannot let it come and go between two looks.
  ASSERT_EQ(studio.value("main", R"(
      window.__toasts = [];
      new MutationObserver(() => {
        const text = document.querySelector('.toast')?.textContent;
        if (text && window.__toasts[window.__toasts.length - 1] !== text) window.__toasts.push(text);
      }).observe(document.body, {subtree: true, childList: true, characterData: true});
      return true;)"),
            true);
  ASSERT_TRUE(studio.wait_until("main", click_script("удалить")));
  EXPECT_TRUE(studio.wait_until("main", "return window.__toasts.includes('Предмет удалён.')"))
      << studio.value("main", "return window.__toasts");
  EXPECT_TRUE(studio.wait_until(
      "main", "return document.querySelectorAll('.cell[data-item]').length === " + std::to_string(cells)));
  EXPECT_EQ(scanner.requests("DELETE", "/preview/items/" + added).size(), 1u);
}

TEST_F(LibraryPage, AQuestionOverTheOpenLogDrawerTakesEveryPointOfItsCard) {
  project.start_and_wait();
  GuiProgram studio(options());  // the main window's own 1080 x 720
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
  ASSERT_TRUE(studio.wait_until("main", click_script("пропустить"))) << studio.stderr_text();
  ASSERT_TRUE(studio.wait_until("main", "return document.querySelector('.insp')?.textContent.includes('P-1')"));

  ASSERT_TRUE(studio.wait_until("main", "document.querySelector('[title=\"Открыть журнал\"]').click(); return true;"));
  ASSERT_TRUE(
      studio.wait_until("main", "return document.querySelector('[role=\"dialog\"][aria-label=\"Журнал\"]') !== null"));
  ASSERT_TRUE(studio.wait_until(
      "main", "document.querySelector('[aria-label=\"Действия с предметом\"]').click(); return true;"));
  ASSERT_TRUE(studio.wait_until("main", click_script("удалить")));
  ASSERT_TRUE(studio.wait_until("main", "return document.querySelector('.insp-confirm') !== null"));

  const json points = studio.value("main", question_points_elsewhere());
  EXPECT_EQ(points["shown"], true) << points.dump();
  EXPECT_EQ(points["missed"], json::array()) << points.dump();
}

}  // namespace
