// links: pelmox_python_environment
// The settings file as the scanner's dotenv reader reads it, used to mend the camera default.
// Properties checked: every value's position lies inside the text and in file order.
#include "fuzz_check.hpp"
#include "python_environment/dotenv_bindings.hpp"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using pelmox::fuzzing::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t previous_end = 0;
  for (const auto& binding : pelmox::python_environment::dotenv_bindings(text)) {
    require(binding.value_begin <= binding.value_end, "a value starts before it ends");
    require(binding.value_end <= text.size(), "a value ends inside the text");
    if (!binding.value) continue;
    require(binding.value_begin >= previous_end, "values come in file order");
    previous_end = binding.value_end;
  }
  return 0;
}
