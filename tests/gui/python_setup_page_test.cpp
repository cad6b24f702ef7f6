// The setup panel of the real program in the installed layout: its button prepares a fresh
// Python environment (real pip offline against a slow loopback wheel server), the panel shows
// the stages and a moving progress bar, then gives way once the environment is ready. A
// Studio killed with SIGKILL during a pip run leaves no pip behind; one killed while creating
// the settings file leaves a temporary file that the next start clears. Screenshots land in the
// build folder (setup-screenshots/) for a look.
#include "support/gui_session.hpp"
#include "support/studio_program.hpp"
#include "support/wheel_server.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pelmox::test::click_script;
using pelmox::test::GuiProgram;
using pelmox::test::GuiProgramOptions;
using pelmox::test::TempFolder;
using pelmox::test::WheelServer;
using pelmox::test::write_file;
using pelmox::test::Xvfb;
using namespace std::chrono_literals;

// The program copied beside a shipped project: the installed layout, whose data folder is
// "Pelmox Data" in the program's private XDG data folder.
struct InstalledStudio {
  TempFolder folder{"pelmox-installed"};
  TempFolder home{"pelmox-home"};
  fs::path binary = folder.path() / "pelmox-studio";

  InstalledStudio() {
    fs::copy_file(PELMOX_STUDIO_BIN, binary);
    write_file(folder.path() / "backend/main.py", "import time\ntime.sleep(3600)\n");
    write_file(folder.path() / "backend/.env.example", "SERVER_PORT=8765\nCAMERA_SOURCE=obs\n");
    write_file(folder.path() / "backend/requirements.txt", "bigpkg\nsmallpkg\n");
    fs::create_directories(home.path() / "bin");
    write_file(home.path() / "bin/nvidia-smi", "#!/bin/sh\nexit 9\n");  // no NVIDIA card
    fs::permissions(home.path() / "bin/nvidia-smi", fs::perms::owner_all);
  }

  fs::path data_dir() const { return home.path() / ".local/share/Pelmox Data"; }

  GuiProgramOptions options(const Xvfb& x, const WheelServer& server) const {
    GuiProgramOptions o{.binary = binary.string(), .display = x.display(), .home = home.path()};
    // Only Debian's interpreters: no other Python of the machine takes part.
    o.environment = server.pip_variables();
    o.environment.emplace_back("PATH", (home.path() / "bin").string() + ":/usr/bin:/bin");
    o.environment.emplace_back("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
    return o;
  }
};

void screenshot(const Xvfb& x, const std::string& name) {
  const fs::path folder = fs::path(PELMOX_BINARY_DIR) / "setup-screenshots";
  fs::create_directories(folder);
  const std::string command =
      "import -display " + x.display() + " -window root '" + (folder / name).string() + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Records every progress line the panel draws as "head|value" ("none" for an indeterminate
// bar), changes only. An observer of the page's changes, not a timer: a stage that lasts a few
// milliseconds is drawn and recorded however busy the machine is.
constexpr const char* kSampler = R"(
  window.__samples = [];
  const record = () => {
    const head = document.querySelector('.setup-prog-head');
    if (!head) return;
    const bar = document.querySelector('progress[aria-label="Настройка окружения Python"]');
    const sample = head.textContent + '|' + (bar && bar.hasAttribute('value') ? bar.value : 'none');
    if (window.__samples[window.__samples.length - 1] !== sample) window.__samples.push(sample);
  };
  new MutationObserver(record).observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true});
  return true;)";

bool has_sample(const json& samples, const std::string& start) {
  for (const auto& s : samples) {
    if (s.get<std::string>().rfind(start, 0) == 0) return true;
  }
  return false;
}

// Processes whose command line mentions `text` (read from /proc; zombies count as gone).
std::vector<pid_t> processes_mentioning(const std::string& text) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (args.find(text) == std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    bool zombie = false;
    while (std::getline(status, line)) {
      if (line.rfind("State:", 0) == 0) zombie = line.find('Z') != std::string::npos;
    }
    if (!zombie) found.push_back(std::stoi(name));
  }
  return found;
}

// The Studio itself: the process running the copied binary.
pid_t studio_pid(const InstalledStudio& installed) {
  for (pid_t pid : processes_mentioning(installed.binary.string())) {
    std::error_code error;
    if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == installed.binary) return pid;
  }
  return -1;
}

TEST(PythonSetupPage, TheButtonShowsStagesAndAMovingBarThenTheReadyState) {
  WheelServer server({{"bigpkg", 900 * 1024}, {"smallpkg", 100}}, 150);
  ASSERT_TRUE(server.running());
  Xvfb x("1280x800x24");
  ASSERT_TRUE(x.running());
  InstalledStudio installed;
  GuiProgram studio(installed.options(x, server));
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
  ASSERT_TRUE(studio.wait_until("main", click_script("пропустить"))) << studio.stderr_text();

  ASSERT_TRUE(studio.wait_until("main", "return document.querySelector('.environment-setup') !== null"));
  ASSERT_EQ(studio.value("main", kSampler), true);
  ASSERT_TRUE(studio.wait_until("main", click_script("Настроить окружение")));

  // While the big wheel trickles in, the bar names it.
  ASSERT_TRUE(studio.wait_until("main", "return window.__samples.some((s) => s.includes('(bigpkg)'))", 240s))
      << studio.eval("main", "return window.__samples").dump() << "\n"
      << studio.eval("main", "return document.body.textContent").dump() << "\n"
      << studio.stderr_text() << "\n"
      << pelmox::test::read_file(installed.data_dir() / "logs/setup.log");
  std::this_thread::sleep_for(300ms);
  screenshot(x, "setup-running.png");

  // Ready: the panel gives way to the main view.
  ASSERT_TRUE(studio.wait_until("main", "return document.querySelector('.environment-setup') === null", 240s))
      << studio.value("main", "return window.__samples").dump() << "\n"
      << studio.value("main", "return document.body.textContent");
  std::this_thread::sleep_for(400ms);
  screenshot(x, "setup-ready.png");

  const json samples = studio.value("main", "return window.__samples");
  EXPECT_TRUE(has_sample(samples, "Ищем 64-битный Python 3.11–3.13…|none")) << samples.dump();
  EXPECT_TRUE(has_sample(samples, "Создаём окружение Python…|none")) << samples.dump();
  EXPECT_TRUE(has_sample(samples, "Устанавливаем зависимости сканера… (bigpkg)0%|0")) << samples.dump();
  EXPECT_TRUE(has_sample(samples, "Распаковка и установка пакетов…98%|98")) << samples.dump();
  EXPECT_FALSE(has_sample(samples, "Устанавливаем PyTorch")) << "no NVIDIA card, no PyTorch step";

  EXPECT_EQ(pelmox::test::read_file(installed.data_dir() / ".venv/pelmox-requirements.sha256").size(), 64u);
  EXPECT_NE(pelmox::test::read_file(installed.data_dir() / "logs/setup.log").find("Successfully installed"),
            std::string::npos);
}

TEST(PythonSetupPage, AStudioKilledDuringPipLeavesNoPipBehind) {
  // So slow that pip is still downloading when the Studio dies.
  WheelServer server({{"bigpkg", 4 * 1024 * 1024}, {"smallpkg", 100}}, 1000);
  ASSERT_TRUE(server.running());
  Xvfb x("1280x800x24");
  ASSERT_TRUE(x.running());
  InstalledStudio installed;
  GuiProgram studio(installed.options(x, server));
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
  ASSERT_TRUE(studio.wait_until("main", click_script("пропустить")));
  ASSERT_TRUE(studio.wait_until("main", click_script("Настроить окружение")));
  ASSERT_TRUE(studio.wait_until(
      "main", "return document.querySelector('.setup-prog-head')?.textContent.includes('(bigpkg)') === true", 120s));

  const std::string venv = (installed.data_dir() / ".venv").string();
  ASSERT_FALSE(processes_mentioning(venv).empty()) << "pip runs";
  const pid_t pid = studio_pid(installed);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);

  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = processes_mentioning(venv).empty();
    if (!gone) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(gone) << "pip outlived the Studio";
}

// A creation of the settings file killed between naming its temporary file and renaming it
// left that file; the next start clears it and nothing of the user's beside it.
TEST(PythonSetupPage, StartUpClearsWhatAKilledCreationOfTheSettingsFileLeft) {
  Xvfb x("1280x800x24");
  ASSERT_TRUE(x.running());
  InstalledStudio installed;
  const fs::path folder = installed.data_dir();
  const std::vector<std::string> users = {".env.backup", "..env.pelmox-tmp-Ab12C", "..env.Ab12Cd", ".env"};
  for (const auto& name : users) write_file(folder / name, "MINE=" + name + "\n");
  write_file(folder / "..env.pelmox-tmp-Ab12Cd", "SERVER_PORT=8765\n");

  GuiProgram studio(
      GuiProgramOptions{.binary = installed.binary.string(), .display = x.display(), .home = installed.home.path()});
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  auto expected = users;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  for (const auto& name : users) EXPECT_EQ(pelmox::test::read_file(folder / name), "MINE=" + name + "\n") << name;
}

}  // namespace
