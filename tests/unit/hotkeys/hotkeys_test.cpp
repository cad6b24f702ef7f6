// The hotkey start-up step and the four hotkey commands with the real global-shortcut facility
// on a real X server, where a second client plays the other program that holds a key.
// "Registered" is checked both in the facility's table and on the server (another client can
// take a key only when the Studio does not hold it).
#include "hotkeys/hotkeys.hpp"

#include "framework/app_core.hpp"
#include "framework/test_driver.hpp"
#include "hotkeys/hotkey_bindings.hpp"
#include "hotkeys/hotkey_commands.hpp"
#include "hotkeys/hotkey_state.hpp"
#include "support/files.hpp"
#include "support/x_keyboard_suite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelmox::hotkeys {
namespace {

namespace fs = std::filesystem;
using framework::AppHandle;
using framework::GlobalShortcuts;
using framework::OrderedJson;
using pelmox::test::read_file;
using pelmox::test::TempFolder;
using pelmox::test::write_file;
using namespace pelmox::test;

// The X keycodes of the keys these tests name.
const std::map<std::string, unsigned> kKeycodes = {{"F2", 68},  {"F3", 69},    {"F7", kF7},  {"F8", kF8},
                                                   {"F9", kF9}, {"F10", kF10}, {"F11", kF11}};

// keyboard_ plays the other program that holds a key.
class HotkeyCommands : public XKeyboardSuite {
 protected:
  void SetUp() override { start(std::nullopt); }
  void TearDown() override { stop(); }

  // A fresh application whose configuration folder holds `file` (nothing: no file) and the
  // files `beside` it (name, content), after the start-up step. Gives what the step wrote to
  // standard error.
  std::string start(const std::optional<std::string>& file,
                    const std::vector<std::pair<std::string, std::string>>& beside = {}) {
    config_home_.emplace();
    ::setenv("XDG_CONFIG_HOME", config_home_->path().c_str(), 1);
    core_ = std::make_shared<framework::AppCore>();
    core_->context.config.identifier = "local.tessivork.studio";
    app_ = AppHandle(core_);
    app_.manage(GlobalShortcuts::create());
    if (file) write_file(file_path(), *file);
    for (const auto& [name, content] : beside) write_file(file_path().parent_path() / name, content);
    ::testing::internal::CaptureStderr();
    auto started = init_hotkeys(app_, {});
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(started) << started.error();
    state_ = app_.state<HotkeyState>();
    return errors;
  }

  // Releases every grab of this application (the handlers refer to it, so it would outlive
  // the test otherwise) and lets it go.
  void stop() {
    if (state_) (void)pause_hotkeys(app_, *state_, true);
    state_.reset();
    app_ = AppHandle();
    core_.reset();
    config_home_.reset();
  }

  fs::path file_path() const { return config_home_->path() / "local.tessivork.studio" / "hotkeys.json"; }

  bool registered(std::string_view key) {
    auto combination = parse_hotkey(key);
    return combination && app_.state<GlobalShortcuts>()->is_registered(combination.value());
  }

  // Whether the Studio holds the key on the server: another client cannot take it then.
  bool held_on_server(const std::string& key) {
    const unsigned keycode = kKeycodes.at(key);
    if (!keyboard_->grab(keycode)) return true;
    keyboard_->ungrab(keycode);
    return false;
  }

  HotkeyConfig current() { return state_->lock().config(); }

  std::optional<TempFolder> config_home_;
  std::shared_ptr<framework::AppCore> core_;
  AppHandle app_;
  std::shared_ptr<HotkeyState> state_;
};

TEST_F(HotkeyCommands, StartUpTakesTheFileAndReportsAKeyAnotherProgramHolds) {
  stop();
  ASSERT_TRUE(keyboard_->grab(kF11));
  const std::string file = R"({"scan_key": "F7", "clear_key": "F11", "pads": [[4, "Ctrl+1"]]})";
  const std::string errors = start(file);
  keyboard_->ungrab(kF11);

  EXPECT_EQ(errors, "Не удалось зарегистрировать горячую клавишу «F11».\n");
  EXPECT_TRUE(registered("F7") && held_on_server("F7"));
  EXPECT_TRUE(registered("Ctrl+1"));
  EXPECT_FALSE(registered("F8") || registered("F9"));
  auto status = hotkey_status(app_, *state_);
  ASSERT_TRUE(status);
  EXPECT_EQ(status.value().dump(),
            R"({"scan":true,"clear":false,"scan_key":"F7","clear_key":"F11","pads":[{"item_id":4,"key":"Ctrl+1"}]})");
  EXPECT_EQ(read_file(file_path()), file) << "start-up does not write the file";
}

// A save killed midway left its temporary file, and no save may follow for a long time: the
// start clears it, and only it.
TEST_F(HotkeyCommands, StartUpClearsWhatAKilledSaveLeftAndNothingElse) {
  stop();
  const std::string file = R"({"scan_key": "F7", "clear_key": "F9"})";
  const std::vector<std::pair<std::string, std::string>> users = {
      {".hotkeys.json.backup", R"({"scan_key": "F2", "clear_key": "F3"})"},
      {".hotkeys.json.Ab12Cd", "mine"},
  };
  auto beside = users;
  beside.emplace_back(".hotkeys.json.pelmox-tmp-Ab12Cd", R"({"scan_key": "F10")");
  start(file, beside);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file_path().parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hotkeys.json.Ab12Cd", ".hotkeys.json.backup", "hotkeys.json"}));
  for (const auto& [name, content] : users) EXPECT_EQ(read_file(file_path().parent_path() / name), content) << name;
  EXPECT_EQ(read_file(file_path()), file);
  EXPECT_EQ(current(), (HotkeyConfig{"F7", "F9", {}}));
}

TEST_F(HotkeyCommands, SavingKeysTrimsThemAndMovesTheRegistrations) {
  EXPECT_TRUE(registered("F8") && registered("F9"));
  auto saved = save_hotkeys(app_, *state_, " F2 ", "F3\u00a0");
  ASSERT_TRUE(saved) << saved.error();
  const std::string expected = R"({"scan":true,"clear":true,"scan_key":"F2","clear_key":"F3","pads":[]})";
  EXPECT_EQ(saved.value().dump(), expected);
  EXPECT_EQ(hotkey_status(app_, *state_).value().dump(), expected);
  EXPECT_EQ(current(), (HotkeyConfig{"F2", "F3", {}}));
  EXPECT_EQ(read_file(file_path()), "{\n  \"scan_key\": \"F2\",\n  \"clear_key\": \"F3\",\n  \"pads\": []\n}");
  EXPECT_TRUE(held_on_server("F2") && held_on_server("F3"));
  EXPECT_FALSE(held_on_server("F8") || held_on_server("F9")) << "the old keys are given back";
}

TEST_F(HotkeyCommands, ARefusedSaveLeavesRegistrationsStateAndFileAsTheyWere) {
  struct Case {
    std::string name;
    std::string scan, clear;
    std::function<void(const fs::path& file)> prepare;
    std::string expected;
  };
  const std::string file = R"({"scan_key": "F8", "clear_key": "F9"})";
  const Case cases[] = {
      {"one key twice", "F9", "F9", {}, "Горячая клавиша «F9» назначена несколько раз."},
      {"an empty key", "", "F9", {}, "Горячая клавиша не может быть пустой."},
      {"an unknown key", "F8", "Hyper", {}, "Неподдерживаемая клавиша: Hyper"},
      // Grabbed for the whole desktop, a bare Tab would end keyboard navigation everywhere.
      {"a bare Tab", "F8", "Tab", {}, "Клавиша «Tab» без Ctrl, Alt, Shift или Super не может быть горячей клавишей."},
      {"a key another program holds", "F8", "F10", [](const fs::path&) { ASSERT_TRUE(keyboard_->grab(kF10)); },
       "Не удалось зарегистрировать горячую клавишу «F10»."},
      {"a folder where the file should be", "F2", "F3",
       [](const fs::path& path) {
         fs::remove(path);
         fs::create_directories(path / "inside");
       },
       "Не удалось сохранить горячие клавиши."},
      // Larger than start-up reads, the file would bring back the defaults at the next start.
      {"a key too long for the file",
       "Ctrl+" + std::string(std::size_t{1126} * 1024, ' ') + "F2",
       "F3",
       {},
       "Не удалось сохранить горячие клавиши."},
      {"a file where the folder should be", "F2", "F3",
       [](const fs::path& path) {
         fs::remove_all(path.parent_path());
         write_file(path.parent_path(), "not a folder");
       },
       "Не удалось создать папку настроек."},
  };
  for (const auto& c : cases) {
    stop();
    start(file);
    if (c.prepare) c.prepare(file_path());
    const bool was_folder = fs::is_directory(file_path());
    const std::string bytes = read_file(file_path());

    auto saved = save_hotkeys(app_, *state_, c.scan, c.clear);
    keyboard_->ungrab(kF10);
    EXPECT_EQ(saved ? "saved" : saved.error(), c.expected) << c.name;
    EXPECT_EQ(current(), (HotkeyConfig{"F8", "F9", {}})) << c.name;
    EXPECT_EQ(read_file(file_path()), bytes) << c.name;
    EXPECT_EQ(fs::is_directory(file_path()), was_folder) << c.name;
    // The old keys were released on the way and taken again; the new ones were given back.
    EXPECT_TRUE(held_on_server("F8") && held_on_server("F9")) << c.name;
    EXPECT_TRUE(registered("F8") && registered("F9")) << c.name;
    EXPECT_FALSE(held_on_server("F2") || held_on_server("F3") || held_on_server("F10")) << c.name;
  }
}

TEST_F(HotkeyCommands, SavingPadsKeepsTheFirstFourWithAKey) {
  auto pads = [&](const char* json) { return save_pad_hotkeys(app_, *state_, OrderedJson::parse(json)); };

  auto six = pads(R"([[1, "Ctrl+1"], [2, "Ctrl+2"], [3, "Ctrl+3"], [1, "Ctrl+4"], [5, "Ctrl+5"], [6, "Ctrl+6"]])");
  ASSERT_TRUE(six) << six.error();
  EXPECT_EQ(
      six.value()["pads"].dump(),
      R"([{"item_id":1,"key":"Ctrl+1"},{"item_id":2,"key":"Ctrl+2"},{"item_id":3,"key":"Ctrl+3"},{"item_id":1,"key":"Ctrl+4"}])");
  EXPECT_TRUE(registered("Ctrl+4"));
  EXPECT_FALSE(registered("Ctrl+5"));

  auto blank = pads(R"([{"item_id": 7, "key": " Ctrl+5 "}, [8, "  "], [9, "Ctrl+6"], [10, "Alt+1"], [11, "Alt+2"]])");
  ASSERT_TRUE(blank) << blank.error();
  EXPECT_EQ(blank.value()["pads"].dump(),
            R"([{"item_id":7,"key":"Ctrl+5"},{"item_id":9,"key":"Ctrl+6"},{"item_id":10,"key":"Alt+1"}])");
  EXPECT_FALSE(registered("Ctrl+1") || registered("Alt+2"));

  auto repeated = pads(R"([[1, "Alt+3"], [2, "f8"]])");
  EXPECT_EQ(repeated ? "saved" : repeated.error(), "Горячая клавиша «f8» назначена несколько раз.");
  auto malformed = pads(R"([[1, "Alt+3"], {"item_id": 2}])");
  EXPECT_EQ(malformed ? "saved" : malformed.error(),
            "invalid args `pads` for command `save_pad_hotkeys`: missing field `key`");
  EXPECT_EQ(current().pads.size(), 3u) << "refused pad lists change nothing";
  EXPECT_FALSE(registered("Alt+3"));

  auto none = pads("[]");
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(registered("Ctrl+5") || registered("Ctrl+6") || registered("Alt+1"));
  EXPECT_TRUE(registered("F8") && registered("F9"));
  EXPECT_EQ(read_file(file_path()), "{\n  \"scan_key\": \"F8\",\n  \"clear_key\": \"F9\",\n  \"pads\": []\n}");
}

TEST_F(HotkeyCommands, PausingReleasesEveryKeyUntilResumedOrSaved) {
  ASSERT_TRUE(save_pad_hotkeys(app_, *state_, OrderedJson::parse(R"([[3, "Ctrl+1"]])")));

  ASSERT_TRUE(pause_hotkeys(app_, *state_, true));
  auto paused = hotkey_status(app_, *state_).value();
  EXPECT_EQ(paused.dump(),
            R"({"scan":false,"clear":false,"scan_key":"F8","clear_key":"F9","pads":[{"item_id":3,"key":"Ctrl+1"}]})");
  EXPECT_FALSE(held_on_server("F8") || held_on_server("F9") || registered("Ctrl+1"));

  ASSERT_TRUE(pause_hotkeys(app_, *state_, false));
  EXPECT_TRUE(held_on_server("F8") && held_on_server("F9") && registered("Ctrl+1"));

  // A save while paused takes every key of the new settings.
  ASSERT_TRUE(pause_hotkeys(app_, *state_, true));
  auto saved = save_hotkeys(app_, *state_, "F7", "F9");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved.value()["scan"] == true && saved.value()["clear"] == true);
  EXPECT_TRUE(registered("Ctrl+1"));
  EXPECT_FALSE(held_on_server("F8"));
}

}  // namespace
}  // namespace pelmox::hotkeys
