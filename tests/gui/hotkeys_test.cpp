// Global hotkeys end to end: the real program under its own Xvfb with a hotkey file, keys
// pressed on that server through XTEST by another client (which also holds keys, as another
// program would), and the fixture scanner journaling what reaches it. One launch serves every
// check, in the order a user could meet them.
#include "support/files.hpp"
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"
#include "support/studio_program.hpp"
#include "support/x_keyboard.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace pelmox::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Calls a command the way the page's native layer does; gives {status, text}.
std::string invoke(const std::string& command, const Json& args) {
  return std::string(kChannelCallScript) + "const a = await channelCall(" + Json(command).dump() + ", " +
         Json(args.dump()).dump() + ");\nreturn {status: a.ok ? 200 : 400, text: a.value};";
}

// Keeps every action event the page receives in window.__actions.
constexpr const char* kListenForActions = R"(
  window.__actions = [];
  const previous = window.__PELMOX_RECEIVE__;
  window.__PELMOX_RECEIVE__ = (message) => {
    if (message.event.startsWith('studio-action-')) window.__actions.push([message.event, JSON.parse(message.payload)]);
    if (previous) previous(message);
  };
  for (const event of ['studio-action-triggered', 'studio-action-error']) {
    const r = await window.__PELMOX_INVOKE__('plugin:event|listen', JSON.stringify({event}));
  }
  return true;
)";

class Hotkeys : public pelmox::test::StudioTest {};

TEST_F(Hotkeys, PressedKeysPostTheirActionsToTheStudiosOwnScanner) {
  // The Studio starts the project's scanner itself.
  auto scanner = project.client();
  const fs::path file = home.path() / ".config" / "local.tessivork.studio" / "hotkeys.json";
  const std::string file_text = R"({"scan_key": "F7", "clear_key": "F9", "pads": [[2, "Ctrl+1"], [3, "F12"]]})";
  write_file(file, file_text);

  XKeyboard keyboard(x.display());
  ASSERT_TRUE(keyboard.connected());
  // Another program holds F12 (a pad of the file) and F11 before the Studio starts.
  ASSERT_TRUE(keyboard.grab(kF12));
  ASSERT_TRUE(keyboard.grab(kF11));

  GuiProgram studio(options());
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
  ASSERT_TRUE(project.wait_healthy(30s)) << studio.stderr_text();
  ASSERT_EQ(studio.value("main", kListenForActions), true);

  auto call = [&](const std::string& command, const Json& args = Json::object()) {
    return studio.value("main", invoke(command, args));
  };
  auto posts = [&](const std::string& path) { return scanner.requests("POST", path).size(); };
  auto wait_for_posts = [&](const std::string& path, std::size_t count) {
    return pelmox::testing::wait_until([&] { return posts(path) >= count; }, 10s);
  };
  // Long enough for a press that should not act to have reached the scanner if it did.
  auto settle = [] { std::this_thread::sleep_for(700ms); };

  {
    SCOPED_TRACE("start-up");
    EXPECT_NE(studio.stderr_text().find("Не удалось зарегистрировать горячую клавишу «F12».\n"), std::string::npos)
        << studio.stderr_text();
    const Json status = call("hotkey_status");
    EXPECT_EQ(status["text"], R"({"scan":true,"clear":true,"scan_key":"F7","clear_key":"F9",)"
                              R"("pads":[{"item_id":2,"key":"Ctrl+1"},{"item_id":3,"key":"F12"}]})");
    // The other program lets F12 go; the next registration of every key takes it.
    keyboard.ungrab(kF12);
  }
  {
    SCOPED_TRACE("the file's scan key with NumLock on: one scan with the session");
    keyboard.set_num_lock(true);
    keyboard.tap({kF7});
    ASSERT_TRUE(wait_for_posts("/preview/scan-now", 1));
    const auto scan = scanner.requests("POST", "/preview/scan-now");
    EXPECT_EQ(scan[0]["header_map"].value("x-scanner-session", ""), scanner.session());
    EXPECT_EQ(scan[0]["status"], 200);
    EXPECT_TRUE(studio.wait_until(
        "main",
        "return window.__actions.some(([e, p]) => e === 'studio-action-triggered' && p === '/preview/scan-now')"));
  }
  {
    SCOPED_TRACE("Ctrl+F7 and the default F8 do nothing; a pad's key shows its item");
    keyboard.tap({kControlL, kF7});
    keyboard.tap({kF8});
    keyboard.tap({kControlL, kDigit1});
    ASSERT_TRUE(wait_for_posts("/preview/items/2/show", 1));
    settle();
    EXPECT_EQ(posts("/preview/scan-now"), 1u);
    EXPECT_EQ(posts("/preview/items/2/show"), 1u);
  }
  {
    SCOPED_TRACE("a key held for a second scans once");
    keyboard.hold(kF7, 1200ms);
    ASSERT_TRUE(wait_for_posts("/preview/scan-now", 2));
    settle();
    EXPECT_EQ(posts("/preview/scan-now"), 2u);
  }
  {
    SCOPED_TRACE("paused keys do nothing until resumed");
    EXPECT_EQ(call("pause_hotkeys", {{"paused", true}})["text"], "null");
    keyboard.tap({kF7});
    settle();
    EXPECT_EQ(posts("/preview/scan-now"), 2u);
    EXPECT_EQ(call("pause_hotkeys", {{"paused", false}})["text"], "null");
    keyboard.tap({kF7});
    EXPECT_TRUE(wait_for_posts("/preview/scan-now", 3));
  }
  {
    SCOPED_TRACE("a save naming a key another program holds changes nothing");
    const Json refused = call("save_hotkeys", {{"scanKey", "F11"}, {"clearKey", "F9"}});
    EXPECT_EQ(refused["status"], 400);
    EXPECT_EQ(refused["text"], "Не удалось зарегистрировать горячую клавишу «F11».");
    EXPECT_EQ(read_file(file), file_text);
    keyboard.tap({kF7});
    EXPECT_TRUE(wait_for_posts("/preview/scan-now", 4));
  }
  {
    SCOPED_TRACE("a save moves the scan key to F8");
    const Json saved = call("save_hotkeys", {{"scanKey", "F8"}, {"clearKey", "F9"}});
    EXPECT_EQ(saved["status"], 200) << saved.dump();
    EXPECT_EQ(Json::parse(read_file(file))["scan_key"], "F8");
    keyboard.tap({kF7});
    keyboard.tap({kF8});
    ASSERT_TRUE(wait_for_posts("/preview/scan-now", 5));
    settle();
    EXPECT_EQ(posts("/preview/scan-now"), 5u);
  }
  {
    SCOPED_TRACE("a scanner the Studio did not start gets nothing");
    EXPECT_EQ(call("stop_backend")["text"], "null");
    ASSERT_TRUE(pelmox::testing::wait_until([&] { return !project.client().healthy(); }, 15s));
    project.start_and_wait();  // the same project and port, started by hand
    scanner = project.client();
    const std::size_t events = studio.value("main", "return window.__actions.length").get<std::size_t>();
    keyboard.tap({kF8});
    keyboard.tap({kControlL, kDigit1});
    settle();
    EXPECT_TRUE(scanner.requests("POST").empty()) << "the hand-started scanner received a post";
    EXPECT_EQ(studio.value("main", "return window.__actions.length"), events) << "no action event either";
  }
  keyboard.set_num_lock(false);
}

}  // namespace
