// links: pelmox_framework
// A page's command arguments as the channel reads them, before anything copies them.
// Properties checked: what is accepted holds no NUL byte, nests no deeper than the limit, and
// reads back as the same value (member order kept) from its own compact text.
#include "framework/json_text.hpp"
#include "fuzz_check.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using pelmox::fuzzing::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto arguments = pelmox::framework::parse_json_text<nlohmann::ordered_json>(text);
  if (!arguments) return 0;
  require(text.find('\0') == std::string_view::npos, "accepted arguments hold no NUL");
  require(pelmox::framework::nesting_within(text), "accepted arguments nest within the limit");
  const std::string again = arguments.value().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  auto reread = pelmox::framework::parse_json_text<nlohmann::ordered_json>(again);
  require(reread.ok(), "the compact text of accepted arguments is accepted");
  require(reread.value() == arguments.value(), "the compact text reads back as the same value");
  return 0;
}
