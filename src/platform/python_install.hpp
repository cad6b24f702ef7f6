// Where this system keeps Python interpreters, how a user installs Python 3.12 for themselves,
// and which program lists the NVIDIA cards: the system-specific facts of preparing the
// scanner's Python environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::platform {

// A program to start (a full path, or a bare name found through the search path) and the
// arguments placed before all others.
struct ProgramCall {
  std::filesystem::path program;
  std::vector<std::string> args;

  bool operator==(const ProgramCall&) const = default;
};

// The interpreters to try, best first. For 3.12, 3.13 and 3.11 in that order: the per-user
// interpreter `<home>/.local/bin/python3.X` (only when `home` is given; listed whether or not
// it exists) then `python3.X` on the search path; last `python3`.
std::vector<ProgramCall> python_candidates(const std::optional<std::string>& home);
// The same for this process's HOME.
std::vector<ProgramCall> python_candidates();

// The per-user installer of Python 3.12, which puts its interpreter where the first
// candidate looks, and its name for the user ("uv").
struct PythonInstaller {
  ProgramCall call;
  std::string_view name;
};
PythonInstaller python_installer();

// The program that lists the NVIDIA cards ("nvidia-smi" on the search path).
std::filesystem::path gpu_query_program();

}  // namespace pelmox::platform
