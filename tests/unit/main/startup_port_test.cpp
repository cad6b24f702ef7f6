// Where the scanner's port comes from at start-up: the settings file when the environment is
// ready and the settings script answers in time, else 8765.
#include "backend_manager/scanner_state.hpp"

#include "support/files.hpp"
#include "support/fixture_studio.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pelmox::main {
namespace {

namespace fs = std::filesystem;
using python_environment::ProjectPaths;
using testing::paths_of;

// Puts a shell script in place of the project's interpreter; every call is logged in `log`.
void fake_interpreter(const testing::FixtureProject& project, const fs::path& log, const std::string& then) {
  const fs::path python = project.venv_python();
  fs::remove(python);
  std::ofstream(python) << "#!/bin/sh\necho \"$*\" >> '" << log.string() << "'\n" << then << "\n";
  fs::permissions(python, fs::perms::owner_all);
}

TEST(StartupPort, ComesFromTheSettingsFileWhenTheEnvironmentIsReady) {
  testing::FixtureProject project;
  project.write_env("SERVER_PORT=9999\n");
  EXPECT_EQ(backend_manager::startup_port(paths_of(project)), 9999);
}

TEST(StartupPort, IsTheDefaultWhenTheSettingsCannotBeRead) {
  struct Case {
    const char* situation;
    const char* interpreter;  // empty: the real one
    const char* env;
  };
  const Case cases[] = {
      {"the port is not a number", "", "SERVER_PORT=abc\n"},
      {"the port is out of range", "", "SERVER_PORT=70000\n"},
      {"the script fails", "exit 3", "SERVER_PORT=9999\n"},
      {"the script prints no JSON", "echo not-json", "SERVER_PORT=9999\n"},
  };
  for (const auto& c : cases) {
    testing::FixtureProject project;
    project.write_env(c.env);
    if (*c.interpreter) fake_interpreter(project, project.folder() / "calls.log", c.interpreter);
    EXPECT_EQ(backend_manager::startup_port(paths_of(project)), 8765) << c.situation;
  }
}

TEST(StartupPort, AHungInterpreterCostsAtMostTheTimeLimitInAll) {
  // Development layout: the settings script hangs. Installed layout: already the interpreter
  // probe before it hangs; probe and settings read share the one limit.
  for (const bool installed : {false, true}) {
    testing::FixtureProject project({.separate_data_dir = installed});
    project.write_env("SERVER_PORT=9999\n");
    fake_interpreter(project, project.folder() / "calls.log", "exec sleep 1000");
    ProjectPaths paths = paths_of(project);
    if (installed) {
      paths.installed = true;
      paths.requirements_hash = std::string(64, 'a');
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(backend_manager::startup_port(paths), 8765) << installed;
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, backend_manager::kStartupSettingsLimit - std::chrono::milliseconds(100)) << installed;
    EXPECT_LT(took, backend_manager::kStartupSettingsLimit + std::chrono::seconds(3)) << installed;
  }
}

TEST(StartupPort, AnEnvironmentThatNeedsSetupIsNotAskedForSettings) {
  // Installed layout whose interpreter does not work yet: only the interpreter probe may run,
  // never the settings script ("-B -c ...").
  testing::FixtureProject project({.separate_data_dir = true});
  project.write_env("SERVER_PORT=9999\n");
  const fs::path calls = project.folder() / "calls.log";
  fake_interpreter(project, calls, "exit 1");
  ProjectPaths paths = paths_of(project);
  paths.installed = true;
  paths.requirements_hash = std::string(64, 'a');
  EXPECT_EQ(backend_manager::startup_port(paths), 8765);
  EXPECT_EQ(test::read_file(calls).find("-B -c"), std::string::npos) << test::read_file(calls);
}

}  // namespace
}  // namespace pelmox::main
