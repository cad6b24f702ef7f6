// links: pelmox_framework
// Key combinations as the page and the hotkey file write them.
// Property checked: a combination that is accepted reads back as the same combination from the
// page's own spelling of it (modifiers in the page's order, then the key's name).
#include "framework/key_combination.hpp"
#include "fuzz_check.hpp"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmox::framework;
  using pelmox::fuzzing::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_key_combination(text);
  if (!parsed) return 0;
  const KeyCombination combination = parsed.value();
  std::string page;
  if (combination.modifiers & KeyCombination::control) page += "Ctrl+";
  if (combination.modifiers & KeyCombination::alt) page += "Alt+";
  if (combination.modifiers & KeyCombination::shift) page += "Shift+";
  if (combination.modifiers & KeyCombination::super) page += "Super+";
  page += key_name(combination.key);
  auto again = parse_key_combination(page);
  require(again.ok(), "the page's spelling of an accepted combination is accepted");
  require(again.value().id() == combination.id(), "the page's spelling names the same combination");
  require(!text_form(combination).empty(), "every combination has a text");
  return 0;
}
