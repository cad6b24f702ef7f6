// Key texts to combinations, the bindings' actions and the checks that keep every
// combination usable and distinct. No window system: the facility's parser is pure.
#include "hotkeys/hotkey_bindings.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelmox::hotkeys {
namespace {

using framework::KeyCombination;

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string parsed_form(std::string_view text) {
  auto combination = parse_hotkey(text);
  return combination ? framework::text_form(combination.value()) : "error: " + combination.error();
}

TEST(HotkeyParsing, TextsNameCombinationsWhateverTheirSpelling) {
  struct Case {
    std::string text;
    std::string expected;  // the facility's text form, or "error: " and the user's message
  };
  const Case cases[] = {
      {"F8", "F8"},
      {" F8 ", "F8"},
      {"\u00a0\u3000F8\u2003\n", "F8"},  // Unicode blanks (no-break, ideographic, em space)
      {"f8", "F8"},
      {"Ctrl+1", "control+1"},
      {"Control+1", "control+1"},
      {"ctrl + a", "control+A"},
      {"Shift+Ctrl+F8", "shift+control+F8"},
      {"Ctrl+Alt+Shift+Super+F", "shift+control+alt+super+F"},
      {"F24", "F24"},
      {"Numpad5", "Numpad5"},
      {"Alt+Numpad3", "alt+Numpad3"},
      {"Backquote", "Backquote"},
      {"", "error: Горячая клавиша не может быть пустой."},
      {" \t ", "error: Горячая клавиша не может быть пустой."},
      {"Ctrl++", "error: Неподдерживаемая клавиша: Ctrl++"},
      {" Ctrl+ ", "error: Неподдерживаемая клавиша: Ctrl+"},
      {"Ctrl", "error: Неподдерживаемая клавиша: Ctrl"},
      {"F25", "error: Неподдерживаемая клавиша: F25"},
      {"F8+F9", "error: Неподдерживаемая клавиша: F8+F9"},
      {"Ctrl+Ctrl+1", "error: Неподдерживаемая клавиша: Ctrl+Ctrl+1"},
      {"Escape", "error: Неподдерживаемая клавиша: Escape"},
      // Typing and keyboard navigation keep these keys unless a modifier is held.
      {"Tab", "error: Клавиша «Tab» без Ctrl, Alt, Shift или Super не может быть горячей клавишей."},
      {" enter ", "error: Клавиша «enter» без Ctrl, Alt, Shift или Super не может быть горячей клавишей."},
      {"Space", "error: Клавиша «Space» без Ctrl, Alt, Shift или Super не может быть горячей клавишей."},
      {"Backspace", "error: Клавиша «Backspace» без Ctrl, Alt, Shift или Super не может быть горячей клавишей."},
      {"Ctrl+Tab", "control+Tab"},
      {"Shift+Space", "shift+Space"},
      {"Alt+Enter", "alt+Enter"},
      {"Super+Backspace", "super+Backspace"},
      // The user's text comes back whole, a NUL included, and only its start when it is long.
      {std::string("F7\0F8", 5), std::string("error: Неподдерживаемая клавиша: F7") + '\0' + "F8"},
      {std::string(1 << 20, 'Q'), "error: Неподдерживаемая клавиша: " + std::string(64, 'Q') + "…"},
      // Cut before a letter that would cross the 64th byte, never inside it.
      {"Q" + repeated("Ф", 40), "error: Неподдерживаемая клавиша: Q" + repeated("Ф", 31) + "…"},
      {"Ф", "error: Неподдерживаемая клавиша: Ф"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed_form(c.text), c.expected) << "text: " << c.text.substr(0, 80);
}

TEST(HotkeyParsing, EqualCombinationsShareOneIdentity) {
  auto id = [](std::string_view text) { return parse_hotkey(text).value().id(); };
  EXPECT_EQ(id("Ctrl+Shift+F8"), id("shift + CONTROL + f8"));
  EXPECT_EQ(id("ctrl+a"), id("CTRL+A"));
  EXPECT_NE(id("F8"), id("Ctrl+F8"));
  EXPECT_NE(id("1"), id("Numpad1"));
  EXPECT_NE(id("Ctrl+Alt+1"), id("Ctrl+Shift+1"));
}

TEST(HotkeyBindings, ActionsAreScanClearThenEachPadInOrder) {
  const HotkeyConfig config{"F8", "F9", {{7, "Ctrl+1"}, {12, "Ctrl+2"}}};
  std::vector<std::pair<std::string, std::string>> actions;
  for (const auto& action : hotkey_actions(config)) actions.emplace_back(action.key, action.path);
  EXPECT_EQ(actions, (std::vector<std::pair<std::string, std::string>>{{"F8", "/preview/scan-now"},
                                                                       {"F9", "/preview/clear"},
                                                                       {"Ctrl+1", "/preview/items/7/show"},
                                                                       {"Ctrl+2", "/preview/items/12/show"}}));
}

TEST(HotkeyBindings, ShortcutsFailOnTheFirstUnusableOrRepeatedKey) {
  struct Case {
    HotkeyConfig config;
    std::string expected;  // the text, or "ok"
  };
  const Case cases[] = {
      {{"F8", "F9", {{1, "Ctrl+1"}, {2, "Ctrl+2"}}}, "ok"},
      // The later binding is named, with its text as stored.
      {{"F8", "F9", {{1, "F8"}}}, "Горячая клавиша «F8» назначена несколько раз."},
      {{"F9", "F9", {}}, "Горячая клавиша «F9» назначена несколько раз."},
      {{"Ctrl+1", "F9", {{1, " control+1 "}}}, "Горячая клавиша « control+1 » назначена несколько раз."},
      // A long one only by its start.
      {{"F8", "F9", {{1, "Ctrl+1"}, {2, "Ctrl+" + std::string(1 << 20, ' ') + "1"}}},
       "Горячая клавиша «Ctrl+" + std::string(59, ' ') + "…» назначена несколько раз."},
      // The clear key comes before the pads.
      {{"F8", "", {{1, "F8"}}}, "Горячая клавиша не может быть пустой."},
      {{"F8", "F9", {{1, "Ctrl+1"}, {2, "Hyper+1"}, {3, "Ctrl+1"}}}, "Неподдерживаемая клавиша: Hyper+1"},
  };
  for (const auto& c : cases) {
    auto shortcuts = hotkey_shortcuts(c.config);
    EXPECT_EQ(shortcuts ? "ok" : shortcuts.error(), c.expected) << c.config.scan_key << " / " << c.config.clear_key;
    if (shortcuts) EXPECT_EQ(shortcuts.value().size(), 2 + c.config.pads.size());
  }
}

TEST(HotkeyBindings, DroppingPadsKeepsTheFirstUsableOfEachCombination) {
  SeenCombinations seen{parse_hotkey("F8").value().id(), parse_hotkey("F9").value().id()};
  std::vector<PadBinding> pads = {{1, "F8"}, {2, ""}, {3, "Ctrl+1"}, {4, "Ctrl+1"}, {5, "Nope"}, {6, "ctrl+2"}};
  drop_invalid_pads(pads, seen);
  EXPECT_EQ(pads, (std::vector<PadBinding>{{3, "Ctrl+1"}, {6, "ctrl+2"}}));
}

TEST(HotkeyBindings, APressMatchesOnlyTheBindingThatDenotesIt) {
  const auto ctrl_1 = parse_hotkey("Ctrl+1").value();
  EXPECT_EQ(match_hotkey(ctrl_1, {"control + 1", "/preview/items/3/show"}), "/preview/items/3/show");
  EXPECT_EQ(match_hotkey(ctrl_1, {"1", "/preview/items/3/show"}), std::nullopt);
  EXPECT_EQ(match_hotkey(ctrl_1, {"", "/preview/scan-now"}), std::nullopt);
}

}  // namespace
}  // namespace pelmox::hotkeys
