// The whole Python setup against real processes: Debian's Python and its venv, real pip
// offline against a loopback wheel server, fake nvidia-smi and uv on PATH.
#include "python_environment/environment_setup.hpp"

#include "framework/app_core.hpp"
#include "framework/test_driver.hpp"
#include "python_environment/environment_state.hpp"
#include "python_environment/pip_progress.hpp"
#include "python_environment/python_finder.hpp"
#include "python_environment/setup_command.hpp"
#include "support/files.hpp"
#include "support/run_task.hpp"
#include "support/wheel_server.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pelmox::python_environment::kDevelopmentLayoutText;
using pelmox::python_environment::kSetupFailedText;
using pelmox::python_environment::kSetupInOtherWindowText;
using pelmox::python_environment::kUnpackingNote;
using pelmox::python_environment::ProjectPaths;
using pelmox::python_environment::python_install_failed_text;
using pelmox::python_environment::setup_environment_task;
using pelmox::python_environment::SetupProgress;
using pelmox::python_environment::stage_progress;
using pelmox::python_environment::stage_text;
using pelmox::test::read_file;
using pelmox::test::shell_output;
using pelmox::test::TempFolder;
using pelmox::test::WheelServer;
using pelmox::test::write_file;

constexpr std::size_t kBigWheel = 800 * 1024;

// Environment variables set for one test and restored after it.
class ScopedVariables {
 public:
  void set(const std::string& name, const std::string& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedVariables() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

void write_script(const fs::path& path, const std::string& text) {
  write_file(path, "#!/bin/sh\n" + text);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// An installed layout in a temporary folder: the project (resource folder) with its
// requirements, a data folder, a HOME and a folder of fake programs on PATH.
class InstalledSetup : public ::testing::Test {
 protected:
  void use_project(const std::string& requirements) {
    const fs::path root = temp_.path() / "app";
    write_file(root / "backend/main.py", "print('scanner')\n");
    write_file(root / "backend/.env.example", "SERVER_PORT=8765\nCAMERA_SOURCE=obs\n");
    write_file(root / "backend/requirements.txt", requirements);
    paths_.root = root;
    paths_.data_dir = temp_.path() / "Pelmox Data";
    paths_.env_file = paths_.data_dir / ".env";
    paths_.installed = true;
    paths_.requirements_hash =
        shell_output("sha256sum '" + (root / "backend/requirements.txt").string() + "'").substr(0, 64);

    fs::create_directories(home());
    fs::create_directories(fake_bin());
    variables_.set("HOME", home().string());
    // Only Debian's interpreters and the fakes: no other Python of the machine takes part.
    set_path(fake_bin().string() + ":/usr/bin:/bin");
  }

  void set_path(const std::string& path) { variables_.set("PATH", path); }

  void serve(const WheelServer& server) {
    for (const auto& [name, value] : server.pip_variables()) variables_.set(name, value);
  }

  // nvidia-smi that lists one card and notes that it ran.
  void fake_gpu() {
    write_script(fake_bin() / "nvidia-smi",
                 "echo \"$@\" > '" + (temp_.path() / "nvidia-smi.ran").string() + "'\necho 'NVIDIA Test Card'\n");
  }

  // uv that notes its arguments, then (when `installs`) puts Debian's Python where the first
  // candidate looks, and ends with `code`.
  void fake_uv(bool installs, int code) {
    std::string script = "echo \"$@\" > '" + (temp_.path() / "uv.ran").string() + "'\n";
    if (installs) {
      script += "/bin/mkdir -p \"$HOME/.local/bin\" && /bin/ln -sf /usr/bin/python3 \"$HOME/.local/bin/python3.12\"\n";
    }
    write_script(fake_bin() / "uv", script + "exit " + std::to_string(code) + "\n");
  }

  pelmox::python_environment::SetupResult run_setup(bool install_python = false) {
    return setup_environment_task(
        [this](const SetupProgress& p) {
          std::lock_guard lock(mutex_);
          events_.push_back(p);
        },
        paths_, install_python);
  }

  // The stage-only announcements, in order.
  std::vector<std::string> stages() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) {
      if (e == stage_progress(e.stage)) out.emplace_back(stage_text(e.stage));
    }
    return out;
  }

  std::vector<SetupProgress> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  fs::path home() const { return temp_.path() / "home"; }
  fs::path fake_bin() const { return temp_.path() / "bin"; }
  fs::path marker(const std::string& name) const { return temp_.path() / name; }
  fs::path log_path() const { return paths_.data_dir / "logs/setup.log"; }
  fs::path stamp_path() const { return paths_.data_dir / ".venv/pelmox-requirements.sha256"; }

  // A virtual environment without pip: passes the interpreter probe at once.
  void make_bare_venv() {
    ASSERT_EQ(
        std::system(("/usr/bin/python3 -m venv --without-pip '" + (paths_.data_dir / ".venv").string() + "'").c_str()),
        0);
  }

  TempFolder temp_{"pelmox-setup"};
  ProjectPaths paths_;
  ScopedVariables variables_;
  std::mutex mutex_;
  std::vector<SetupProgress> events_;
};

TEST_F(InstalledSetup, AFreshMachineGetsItsEnvironmentAndASecondRunDoesNothing) {
  WheelServer server({{"bigpkg", kBigWheel}, {"smallpkg", 100}});
  ASSERT_TRUE(server.running());
  use_project("bigpkg\nsmallpkg\n");
  serve(server);
  fake_gpu();

  auto result = run_setup();
  ASSERT_TRUE(result) << result.error() << "\n" << read_file(log_path());
  EXPECT_TRUE(result.value());

  // The steps in order; the GPU step ran (its torch is not offered here, which does not fail
  // the setup), and nvidia-smi was asked as it should be.
  EXPECT_EQ(stages(), (std::vector<std::string>{"finding_python", "creating_venv", "installing_torch",
                                                "installing_dependencies"}));
  EXPECT_EQ(read_file(marker("nvidia-smi.ran")), "--query-gpu=name --format=csv,noheader\n");
  const std::string log = read_file(log_path());
  EXPECT_NE(log.find("torch==2.9.1+cu126"), std::string::npos) << log;
  EXPECT_NE(log.find("Successfully installed bigpkg-1.0 smallpkg-1.0"), std::string::npos) << log;

  // The requirements' events: each package from 0, unpacking at 98 last.
  auto all = events();
  auto deps = std::find(all.begin(), all.end(),
                        stage_progress(pelmox::python_environment::SetupStage::installing_dependencies));
  ASSERT_NE(deps, all.end());
  std::vector<std::string> details;
  for (auto it = deps + 1; it != all.end(); ++it) {
    EXPECT_EQ(it->stage, pelmox::python_environment::SetupStage::installing_dependencies);
    if (it->percent == 0) details.push_back(it->detail.value_or("-"));
  }
  EXPECT_EQ(details, (std::vector<std::string>{"bigpkg", "smallpkg"}));
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().percent, 98);
  EXPECT_EQ(all.back().detail, kUnpackingNote);

  // The stamp is the requirements' SHA-256; the settings file came from the template.
  EXPECT_EQ(read_file(stamp_path()), *paths_.requirements_hash);
  EXPECT_EQ(read_file(paths_.env_file), "SERVER_PORT=8765\nCAMERA_SOURCE=webcam\n");
  EXPECT_FALSE(pelmox::python_environment::setup_required(paths_));

  // Nothing to do: true at once, the log untouched, no events.
  write_file(log_path(), "the first run's log\n");
  events_.clear();
  auto again = run_setup();
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again.value());
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(read_file(log_path()), "the first run's log\n");
}

// The first pip wheel on this machine that prints raw progress (pip 24.1 and later), from the
// Python builds' own bundles; empty when there is none.
std::string raw_progress_pip_wheel() {
  if (const char* given = std::getenv("PELMOX_TEST_PIP_WHEEL")) return given;
  return shell_output(
      "ls -1 \"$HOME\"/.pyenv/versions/*/lib/python3*/ensurepip/_bundled/pip-*.whl "
      "/usr/lib/python3*/ensurepip/_bundled/pip-*.whl /usr/local/lib/python3*/ensurepip/_bundled/pip-*.whl "
      "2>/dev/null | grep -E '/pip-(2[4-9]|[3-9][0-9])\\.' | grep -v '/pip-24\\.0' | sort -V | tail -1 | tr -d '\\n'");
}

TEST_F(InstalledSetup, PipsRawProgressRisesTo100AndAWorkingEnvironmentIsKept) {
  const std::string pip_wheel = raw_progress_pip_wheel();
  if (pip_wheel.empty()) GTEST_SKIP() << "no pip 24.1 or later on this machine to print raw progress";
  WheelServer server({{"bigpkg", 3 * kBigWheel}});
  ASSERT_TRUE(server.running());
  use_project("bigpkg\n");
  const fs::path venv = paths_.data_dir / ".venv";
  ASSERT_EQ(std::system(("/usr/bin/python3 -m venv '" + venv.string() + "' && '" + (venv / "bin/python").string() +
                         "' -m pip install -q --no-index '" + pip_wheel + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  serve(server);

  auto result = run_setup();
  ASSERT_TRUE(result) << result.error() << "\n" << read_file(log_path());
  EXPECT_TRUE(result.value());
  // The environment worked: no search, no new venv; no nvidia-smi: no GPU step.
  EXPECT_EQ(stages(), (std::vector<std::string>{"installing_dependencies"}));

  std::vector<int> percents;
  std::optional<std::uint64_t> total;
  for (const auto& e : events()) {
    if (e.downloaded_bytes) {
      percents.push_back(*e.percent);
      EXPECT_EQ(e.detail, "bigpkg");
      EXPECT_LE(*e.downloaded_bytes, *e.total_bytes);
      total = e.total_bytes;
    }
  }
  ASSERT_FALSE(percents.empty()) << read_file(log_path());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
  EXPECT_GT(total.value_or(0), 3 * kBigWheel);
  EXPECT_EQ(events().back().percent, 98);
  EXPECT_EQ(events().back().detail, kUnpackingNote);
}

// A first setup killed while venv was putting pip in leaves an interpreter that runs in an
// environment without pip: the next setup makes the environment again instead of failing.
TEST_F(InstalledSetup, AnEnvironmentWithoutPipIsMadeAgain) {
  WheelServer server({{"smallpkg", 100}});
  ASSERT_TRUE(server.running());
  use_project("smallpkg\n");
  serve(server);
  make_bare_venv();

  auto result = run_setup();
  ASSERT_TRUE(result) << result.error() << "\n" << read_file(log_path());
  EXPECT_TRUE(result.value());
  EXPECT_EQ(stages(), (std::vector<std::string>{"finding_python", "creating_venv", "installing_dependencies"}));
  EXPECT_EQ(read_file(stamp_path()), *paths_.requirements_hash);
}

// An environment whose pyvenv.cfg is gone runs Debian's own Python under its name, whose pip
// refuses to install into the system: the status asks for the setup, which makes it again.
TEST_F(InstalledSetup, AnEnvironmentThatRunsAsTheSystemsPythonIsMadeAgain) {
  WheelServer server({{"smallpkg", 100}});
  ASSERT_TRUE(server.running());
  use_project("smallpkg\n");
  serve(server);
  make_bare_venv();
  write_file(stamp_path(), *paths_.requirements_hash);
  fs::remove(paths_.data_dir / ".venv/pyvenv.cfg");
  EXPECT_TRUE(pelmox::python_environment::setup_required(paths_));

  auto result = run_setup();
  ASSERT_TRUE(result) << result.error() << "\n" << read_file(log_path());
  EXPECT_TRUE(result.value());
  EXPECT_EQ(stages(), (std::vector<std::string>{"finding_python", "creating_venv", "installing_dependencies"}));
  EXPECT_TRUE(fs::is_regular_file(paths_.data_dir / ".venv/pyvenv.cfg"));
  EXPECT_EQ(shell_output("'" + (paths_.data_dir / ".venv/bin/python").string() + "' -c 'import smallpkg; print(1)'"),
            "1\n");
  EXPECT_FALSE(pelmox::python_environment::setup_required(paths_));
}

// The environment's name taken by a file or a link: the setup says so, and leaves it and what a
// link leads to as they are (venv would empty the folder a link leads to).
TEST_F(InstalledSetup, AnEnvironmentNameThatIsNoFolderIsNamedInTheAnswer) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& venv)> place;
  };
  const Case cases[] = {
      {"a file", [](const fs::path& venv) { write_file(venv, "not a folder"); }},
      {"a link to a folder",
       [this](const fs::path& venv) {
         write_file(temp_.path() / "elsewhere/keep.txt", "keep");
         fs::create_symlink(temp_.path() / "elsewhere", venv);
       }},
  };
  for (const auto& c : cases) {
    use_project("smallpkg\n");
    fs::remove_all(paths_.data_dir);
    fs::create_directories(paths_.data_dir);
    const fs::path venv = paths_.data_dir / ".venv";
    c.place(venv);
    events_.clear();

    auto result = run_setup();
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), "Не удалось подготовить окружение Python: " + venv.string() + " — не папка.") << c.what;
    EXPECT_EQ(result.error(), pelmox::python_environment::venv_not_a_folder_text(venv)) << c.what;
    EXPECT_TRUE(stages().empty()) << c.what;
    EXPECT_FALSE(fs::is_directory(fs::symlink_status(venv))) << c.what;
    EXPECT_FALSE(fs::exists(paths_.env_file)) << c.what;
  }
  EXPECT_EQ(read_file(temp_.path() / "elsewhere/keep.txt"), "keep");
}

TEST_F(InstalledSetup, WithoutAnyPythonTheAnswerIsFalse) {
  use_project("bigpkg\n");
  set_path(fake_bin().string());
  auto result = run_setup();
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(result.value());
  EXPECT_EQ(stages(), (std::vector<std::string>{"finding_python"}));
  EXPECT_FALSE(fs::exists(paths_.data_dir / ".venv"));
}

TEST_F(InstalledSetup, InstallingPythonRunsTheInstallerAndGoesOn) {
  WheelServer server({{"smallpkg", 100}});
  ASSERT_TRUE(server.running());
  use_project("smallpkg\n");
  serve(server);
  set_path(fake_bin().string());  // no Python but the one the installer brings

  // An installer that fails while no Python is there: its text, nothing else.
  fake_uv(false, 1);
  auto failed = run_setup(true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), python_install_failed_text("uv"));
  EXPECT_EQ(
      failed.error(),
      "Не удалось установить Python через uv. Установите 64-битный Python 3.12 с python.org и повторите настройку.");
  EXPECT_EQ(stages(), (std::vector<std::string>{"installing_python"}));

  events_.clear();
  fake_uv(true, 0);
  auto result = run_setup(true);
  ASSERT_TRUE(result) << result.error() << "\n" << read_file(log_path());
  EXPECT_TRUE(result.value());
  EXPECT_EQ(read_file(marker("uv.ran")), "python install 3.12\n");
  EXPECT_EQ(stages(), (std::vector<std::string>{"installing_python", "finding_python", "creating_venv",
                                                "installing_dependencies"}));
  EXPECT_EQ(read_file(stamp_path()), *paths_.requirements_hash);
}

TEST_F(InstalledSetup, AMissingRequirementFailsAndLeavesNoStamp) {
  WheelServer server({{"smallpkg", 100}});
  ASSERT_TRUE(server.running());
  use_project("smallpkg\nnot-offered-anywhere\n");
  serve(server);
  auto result = run_setup();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kSetupFailedText);
  EXPECT_FALSE(fs::exists(stamp_path()));
  EXPECT_FALSE(fs::exists(paths_.env_file));
  EXPECT_NE(read_file(log_path()).find("not-offered-anywhere"), std::string::npos);
  EXPECT_TRUE(pelmox::python_environment::setup_required(paths_));
}

// A settings file's name taken by a folder: no settings file for the scanner, so no stamp.
TEST_F(InstalledSetup, ASettingsFileNameTakenByAFolderFailsAndLeavesNoStamp) {
  WheelServer server({{"smallpkg", 100}});
  ASSERT_TRUE(server.running());
  use_project("smallpkg\n");
  serve(server);
  fs::create_directories(paths_.env_file);

  auto result = run_setup();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "File exists (os error 17)");
  EXPECT_NE(read_file(log_path()).find("Successfully installed smallpkg"), std::string::npos) << read_file(log_path());
  EXPECT_FALSE(fs::exists(stamp_path()));
  EXPECT_TRUE(fs::is_directory(paths_.env_file));
  EXPECT_TRUE(pelmox::python_environment::setup_required(paths_));
}

TEST_F(InstalledSetup, AnotherProcessHoldingTheLockIsRefusedEvenWhenNothingNeedsDoing) {
  use_project("smallpkg\n");
  make_bare_venv();
  write_file(stamp_path(), *paths_.requirements_hash);
  ASSERT_FALSE(pelmox::python_environment::setup_required(paths_));

  // Another process takes the lock and says so.
  pelmox::platform::SpawnOptions holder;
  holder.program = "/usr/bin/python3";
  holder.args = {"-c",
                 "import fcntl, sys, time\n"
                 "f = open(sys.argv[1], 'a+')\n"
                 "fcntl.flock(f, fcntl.LOCK_EX)\n"
                 "print('locked', flush=True)\n"
                 "time.sleep(60)\n",
                 (paths_.data_dir / ".setup.lock").string()};
  holder.out = pelmox::platform::Stdio::capture;
  auto child = pelmox::platform::spawn(holder);
  ASSERT_TRUE(child) << child.error();
  char buffer[16] = {};
  pollfd p{child->stdout_fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  ASSERT_GT(::read(child->stdout_fd(), buffer, sizeof buffer), 0);

  auto refused = run_setup();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kSetupInOtherWindowText);

  ASSERT_TRUE(child->kill().ok());
  child->wait();
  auto ready = run_setup();
  ASSERT_TRUE(ready) << ready.error();
  EXPECT_TRUE(ready.value());
  EXPECT_FALSE(fs::exists(log_path())) << "a run with nothing to do leaves the log alone";
}

TEST_F(InstalledSetup, TheDevelopmentLayoutRunsNothing) {
  use_project("smallpkg\n");
  fake_uv(true, 0);
  paths_.installed = false;
  paths_.requirements_hash.reset();
  auto result = run_setup(true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kDevelopmentLayoutText);
  EXPECT_FALSE(fs::exists(marker("uv.ran")));
  EXPECT_FALSE(fs::exists(paths_.data_dir));
  EXPECT_TRUE(events().empty());
}

// ---- the command --------------------------------------------------------------------------

TEST_F(InstalledSetup, TheCommandRefusesASecondSetupAtOnceAndRunsAgainAfterwards) {
  use_project("smallpkg\n");
  make_bare_venv();
  write_file(stamp_path(), *paths_.requirements_hash);
  auto core = std::make_shared<pelmox::framework::AppCore>();
  pelmox::framework::AppHandle app(core);
  pelmox::python_environment::EnvironmentState environment(paths_);

  {
    auto running = environment.setup_lock.try_lock();  // a setup in progress
    ASSERT_TRUE(running);
    auto refused = pelmox::testing::run_task(pelmox::python_environment::setup_environment(app, environment, false),
                                             std::chrono::seconds(5));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Настройка уже выполняется.");
  }
  auto ready = pelmox::testing::run_task(pelmox::python_environment::setup_environment(app, environment, false));
  ASSERT_TRUE(ready) << ready.error();
  EXPECT_TRUE(ready.value());
  EXPECT_TRUE(environment.setup_lock.try_lock()) << "the lock is free once the setup has ended";

  // A run that has something to report (here: no Python at all) sends its events and answers.
  fs::remove_all(paths_.data_dir / ".venv");
  set_path(fake_bin().string());
  auto no_python = pelmox::testing::run_task(pelmox::python_environment::setup_environment(app, environment, false));
  ASSERT_TRUE(no_python) << no_python.error();
  EXPECT_FALSE(no_python.value());
}

}  // namespace
