// Hotkey latency: from an XTEST key press on the Studio's X server to the fixture scanner
// receiving the POST /preview/scan-now it causes, p50 and p99 over `presses` presses.
// The real program runs its own scanner (the hotkeys act only on that one); the arrival time is
// the scanner's own journal stamp, read from its journal file, so polling costs the scanner
// nothing.
//
//   bench_hotkey_latency [presses=200]
#include "support/files.hpp"
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"
#include "support/x_keyboard.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace pelmox;
using namespace std::chrono_literals;

namespace {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Reads the journal file from where it was last read; gives the stamp of the next scan POST.
class JournalTail {
 public:
  explicit JournalTail(std::filesystem::path path) : path_(std::move(path)) {}

  std::optional<double> next_scan(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream file(path_);
      file.seekg(offset_);
      std::string line;
      while (std::getline(file, line)) {
        if (file.eof()) break;  // a line still being written
        offset_ += line.size() + 1;
        auto entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_object() && entry.value("method", "") == "POST" &&
            entry.value("path", "") == "/preview/scan-now") {
          return entry["time"].get<double>();
        }
      }
      std::this_thread::sleep_for(500us);
    }
    return std::nullopt;
  }

  void skip_to_end() {
    std::ifstream file(path_, std::ios::ate);
    if (file) offset_ = file.tellg();
  }

 private:
  std::filesystem::path path_;
  std::streamoff offset_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int presses = argc > 1 ? std::atoi(argv[1]) : 200;
  constexpr int kWarmUp = 20;

  pelmox::testing::FixtureProject project;
  test::Xvfb x;
  test::XKeyboard keyboard(x.display());
  test::GuiProgram studio({.binary = PELMOX_STUDIO_BIN,
                           .display = x.display(),
                           .environment = {{"TESSIVORK_ROOT", project.root().string()}}});
  if (!studio.wait_for_page("main") || !project.wait_healthy(30s)) {
    std::fprintf(stderr, "the Studio or its scanner did not come up:\n%s\n", studio.stderr_text().c_str());
    return 1;
  }

  JournalTail journal(project.data_dir() / "logs" / "fixture-journal.jsonl");
  journal.skip_to_end();
  std::vector<double> ms;
  for (int i = 0; i < kWarmUp + presses; ++i) {
    const double pressed = now_seconds();
    keyboard.tap({test::kF8});
    auto arrived = journal.next_scan(5s);
    if (!arrived) {
      std::fprintf(stderr, "press %d never reached the scanner\n", i);
      return 1;
    }
    if (i >= kWarmUp) ms.push_back((*arrived - pressed) * 1000.0);
    std::this_thread::sleep_for(20ms);
  }

  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  std::printf("hotkey press -> scanner POST over %d presses: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", presses, at(0.5),
              at(0.99), ms.back());
  return 0;
}
