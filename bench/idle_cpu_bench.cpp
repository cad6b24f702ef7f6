// Idle CPU benchmark: what the Studio's process tree (the Studio and its web processes) spends
// while nothing happens, with the main window shown and then hidden in the tray, against the
// fixture scanner whose state does not change. The polls keep running in both phases (the
// overlay's offer needs them); the scanner's journal gives their rate, to show they ran at
// their cadence. Each phase samples the tree's CPU time over the given number of seconds and
// prints it as a share of one core, by process (short-lived children, such as interpreter
// probes, under "(ended children)") and against the goals.
//
// Then the idle floor, shown and hidden in the same way: a bare WebKitGTK window whose one-line
// page makes the same calls at the same cadences through a bare script message with reply,
// answered at once with the texts the Studio gave (floor_window.cpp, --polls). What the Studio
// spends above it is its own: the channel, the relay to the scanner, its page.
//
// By default the Studio runs in the development layout against a scanner started beside it;
// with --installed it runs as shipped: the program beside the project, its Python environment
// prepared in the data folder, the scanner started by the Studio itself.
//
//   bench_idle_cpu [seconds=120] [--installed] [studio binary, for comparing builds]
#include "process_tree.hpp"
#include "support/fake_tray_host.hpp"
#include "support/files.hpp"
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"
#include "support/session_bus.hpp"

#include "platform/sha256.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace pelmox::test;
using namespace std::chrono_literals;

namespace {

// Not the Studio's: the session wrapper, the bus, the launcher's shell.
const std::vector<std::string> kNotCounted = {"sh", "dbus-run-session", "dbus-daemon", "python3", "python", "cat"};

struct Phase {
  const char* name;
  double goal_percent;
};

// Samples the tree for `seconds`, then prints its share of a core by process and the rate of
// the scanner requests the polls made meanwhile (when a scanner is given); gives the tree's share.
double measure(const Phase& phase, pid_t root, const pelmox::testing::FixtureClient* scanner, int seconds) {
  if (scanner) scanner->control("journal/clear");
  const auto before = bench::tree_cpu(root, kNotCounted);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto after = bench::tree_cpu(root, kNotCounted);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double ticks_per_second = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const auto percent = [&](long long ticks) { return 100.0 * static_cast<double>(ticks) / ticks_per_second / elapsed; };

  std::map<std::string, int> requests;
  for (const auto& entry : scanner ? scanner->requests() : std::vector<Json>{}) {
    std::string path = entry.value("path", "");
    path = path.substr(0, path.find('?'));
    requests[entry.value("method", "") + " " + path]++;
  }

  const double total = percent(after.total_ticks - before.total_ticks);
  if (phase.goal_percent > 0) {
    std::printf("%s, %.0f s: the tree %.2f%% of a core (goal <= %.1f%%: %s)\n", phase.name, elapsed, total,
                phase.goal_percent, total <= phase.goal_percent ? "met" : "missed");
  } else {
    std::printf("%s, %.0f s: the tree %.2f%% of a core\n", phase.name, elapsed, total);
  }
  for (const auto& [name, ticks] : after.ticks_by_name) {
    const auto was = before.ticks_by_name.find(name);
    const long long spent = ticks - (was == before.ticks_by_name.end() ? 0 : was->second);
    std::printf("  %-16s %.2f%%\n", name.c_str(), percent(spent));
  }
  for (const auto& [request, count] : requests) {
    std::printf("  %-24s every %.2f s (%d)\n", request.c_str(), elapsed / count, count);
  }
  return total;
}

// The idle floor's tree for `seconds`, answering with the texts in `answers`.
double measure_floor(const std::string& display, const std::filesystem::path& answers, bool hidden, int seconds) {
  std::vector<std::string> args = {"--polls", answers.string()};
  if (hidden) args.emplace_back("--hidden");
  GuiProgram floor({.binary = FLOOR_WINDOW_BIN, .args = std::move(args), .display = display, .driver = false});
  // As for the Studio: its start-up over, and the first answers parsed.
  std::this_thread::sleep_for(10s);
  return measure({hidden ? "idle floor, hidden" : "idle floor, shown", 0}, floor.pid(), nullptr, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 120;
  bool installed = false;
  std::string binary = PELMOX_STUDIO_BIN;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--installed") {
      installed = true;
    } else if (std::isdigit(static_cast<unsigned char>(argument[0]))) {
      seconds = std::max(5, std::atoi(argument.c_str()));
    } else {
      binary = argument;
    }
  }
  pelmox::testing::FixtureProject project({.separate_data_dir = installed, .extra_env = {}});
  std::vector<std::pair<std::string, std::string>> environment;
  if (installed) {
    // As shipped: the program in the folder that holds backend/, the environment ready for the
    // project's requirements, so that the Studio starts the scanner itself.
    const auto copy = project.root() / "pelmox-studio";
    std::filesystem::copy_file(binary, copy);
    binary = copy.string();
    const auto requirements = read_file(project.root() / "backend/requirements.txt");
    write_file(project.data_dir() / ".venv/pelmox-requirements.sha256", pelmox::platform::sha256_hex(requirements));
    environment.emplace_back("PELMOX_DATA_DIR", project.data_dir().string());
  } else {
    project.start_and_wait();
    environment.emplace_back("TESSIVORK_ROOT", project.root().string());
  }

  Xvfb x("1280x800x24");
  SessionBus bus;
  if (!x.running() || !bus.running()) {
    std::fprintf(stderr, "no X server or session bus\n");
    return 1;
  }
  FakeTrayHost tray(bus.environment());
  TempFolder home;
  // Ended before the floor runs.
  std::optional<GuiProgram> running(std::in_place, GuiProgramOptions{.binary = binary,
                                                                     .display = x.display(),
                                                                     .home = home.path(),
                                                                     .environment = environment,
                                                                     .session_bus = bus.address()});
  GuiProgram& studio = *running;
  if (!tray.ready() || tray.wait_item().contains("error") || !studio.wait_for_page("main")) {
    std::fprintf(stderr, "the Studio did not start: %s\n", studio.stderr_text().c_str());
    return 1;
  }
  studio.value("main", "localStorage.setItem('pelmox.onboarding_done', '1'); location.reload(); return true;");
  if (!studio.wait_for_page("main") ||
      !studio.wait_until("main", "return document.querySelector('.console .handslot') !== null", 30s)) {
    std::fprintf(stderr, "the main view did not show\n");
    return 1;
  }
  if (installed && !project.wait_healthy(30s)) {
    std::fprintf(stderr, "the Studio did not start the scanner: %s\n", studio.stderr_text().c_str());
    return 1;
  }
  std::printf("%s layout\n", installed ? "installed" : "development");
  const auto main_visible = [&] {
    for (const auto& window : studio.request({{"op", "windows"}})["value"]) {
      if (window["label"] == "main") return window.value("visible", false);
    }
    return false;
  };

  // Start-up work (fonts, first answers, the web processes' own warm-up) is over by then.
  std::this_thread::sleep_for(10s);
  const auto scanner = project.client();
  const double shown = measure({"shown", 1.0}, studio.pid(), &scanner, seconds);

  tray.click("Показать / Скрыть");
  if (!pelmox::testing::wait_until([&] { return !main_visible(); }, 10s)) {
    std::fprintf(stderr, "the tray did not hide the main window\n");
    return 1;
  }
  std::this_thread::sleep_for(5s);
  const double hidden = measure({"hidden in the tray", 0.5}, studio.pid(), &scanner, seconds);

  // The answers the polls got, as the channel gave them, for the floor to give back.
  TempFolder answers;
  for (const char* command : {"backend_status", "api_get_state", "api_get_logs"}) {
    const Json answer = studio.value(
        "main", std::string(kChannelCallScript) + "return (await channelCall('" + command + "', '{}')).value;");
    if (!answer.is_string()) {
      std::fprintf(stderr, "no answer to %s\n", command);
      return 1;
    }
    write_file(answers.path() / (std::string(command) + ".json"), answer.get<std::string>());
  }
  running.reset();
  const double floor_shown = measure_floor(x.display(), answers.path(), false, seconds);
  const double floor_hidden = measure_floor(x.display(), answers.path(), true, seconds);
  std::printf("the Studio above the idle floor: shown %+.2f%%, hidden %+.2f%% of a core\n", shown - floor_shown,
              hidden - floor_hidden);
  return 0;
}
