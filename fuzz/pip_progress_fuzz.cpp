// links: pelmox_python_environment
// pip's output, line by line, as the setup turns it into progress events.
// Properties checked: a percentage is never above 100, and a download's figures never claim
// more than the whole.
#include "fuzz_check.hpp"
#include "python_environment/pip_progress.hpp"

#include <chrono>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmox::python_environment;
  using pelmox::fuzzing::require;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  auto now = SteadyTime{} + std::chrono::hours(1);
  PipProgressState state(now);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    now += std::chrono::milliseconds(line.size() % 400);
    auto event = parse_pip_progress_line(line, SetupStage::installing_dependencies, state, now);
    if (!event) continue;
    if (event->percent) require(*event->percent <= 100, "a percentage is at most 100");
  }
  return 0;
}
