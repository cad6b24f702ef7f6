/*
 * Lists the Python interpreters to probe, best first, and names the per-user installer and the GPU
 * query tool; the overload without arguments only reads HOME and passes it to the one that takes a
 * home folder.
 */
#include "platform/python_install.hpp"

#include <array>
#include <cstdlib>

namespace pelmox::platform {

std::vector<ProgramCall> python_candidates(const std::optional<std::string>& home) {
  static constexpr std::array<std::string_view, 3> kVersions = {"3.12", "3.13", "3.11"};
  std::vector<ProgramCall> candidates;
  for (std::string_view version : kVersions) {
    std::string name = "python" + std::string(version);
    // With home "/home/u" the list is /home/u/.local/bin/python3.12, python3.12, and so on, ending
    // with python3: seven entries, or four without a home.
    if (home) candidates.push_back({std::filesystem::path(*home) / ".local/bin" / name, {}});
    candidates.push_back({name, {}});
  }
  candidates.push_back({"python3", {}});
  return candidates;
}

std::vector<ProgramCall> python_candidates() {
  const char* home = std::getenv("HOME");
  return python_candidates(home ? std::optional<std::string>(home) : std::nullopt);
}

PythonInstaller python_installer() { return {{"uv", {"python", "install", "3.12"}}, "uv"}; }

std::filesystem::path gpu_query_program() { return "nvidia-smi"; }

}  // namespace pelmox::platform
