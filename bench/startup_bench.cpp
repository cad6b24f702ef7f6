// Start-up benchmark: time from exec to the page's first paint, and the resident memory of the
// whole process tree (program plus WebKit's processes) after 5 s idle, for the Studio and for
// a bare WebKitGTK window showing a static page with the Studio's view settings (the floor),
// side by side on one Xvfb.
//
//   bench_startup [runs=5]
#include "first_paint.hpp"
#include "process_tree.hpp"
#include "support/gui_session.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace pelmox::test;

namespace {

// Launchers and the scanner the Studio starts are not the program being measured.
const std::vector<std::string> kNotCounted = {"sh", "dbus-run-session", "dbus-daemon", "python3", "python"};

double now_epoch_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

struct Sample {
  double first_paint_ms = -1;
  double rss_mib = 0;
};

Sample measure_studio(const std::string& display) {
  Sample sample;
  double start = now_epoch_ms();
  GuiProgram studio(
      {.binary = PELMOX_STUDIO_BIN, .display = display, .environment = {{"TESSIVORK_ROOT", PELMOX_FIXTURE_PROJECT}}});
  if (!studio.wait_for_page("main")) return sample;
  Json painted = studio.eval("main", bench::kFirstPaint);
  if (painted.value("ok", false) && painted["value"].is_number())
    sample.first_paint_ms = painted["value"].get<double>() - start;
  std::this_thread::sleep_for(5s);
  sample.rss_mib = bench::tree_memory(studio.pid(), kNotCounted).rss_kib / 1024.0;
  return sample;
}

Sample measure_floor(const std::string& display) {
  Sample sample;
  double start = now_epoch_ms();
  GuiProgram floor({.binary = FLOOR_WINDOW_BIN, .display = display, .driver = false});
  const std::string marker = "first-paint-epoch-ms ";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::string out;
  // Other lines may come first (the session bus's accessibility services print their own):
  // wait for the whole marker line.
  auto marker_line_end = [&](const std::string& text) {
    auto at = text.find(marker);
    return at == std::string::npos ? std::string::npos : text.find('\n', at);
  };
  while (marker_line_end(out = floor.stdout_text()) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  if (auto at = out.find(marker); at != std::string::npos && marker_line_end(out) != std::string::npos) {
    sample.first_paint_ms = std::stod(out.substr(at + marker.size())) - start;
  }
  std::this_thread::sleep_for(5s);
  sample.rss_mib = bench::tree_memory(floor.pid(), kNotCounted).rss_kib / 1024.0;
  return sample;
}

// The median of the measured values (a run that saw no paint gives a negative value: skipped).
double median(std::vector<double> values) {
  std::erase_if(values, [](double v) { return v < 0; });
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Xvfb x("1920x1080x24");
  if (!x.running()) return 1;
  std::vector<double> studio_paint, studio_rss, floor_paint, floor_rss;
  for (int i = 0; i < runs; ++i) {
    Sample f = measure_floor(x.display());
    Sample s = measure_studio(x.display());
    std::printf("run %d: studio %.0f ms %.1f MiB | floor %.0f ms %.1f MiB\n", i + 1, s.first_paint_ms, s.rss_mib,
                f.first_paint_ms, f.rss_mib);
    std::fflush(stdout);
    studio_paint.push_back(s.first_paint_ms);
    studio_rss.push_back(s.rss_mib);
    floor_paint.push_back(f.first_paint_ms);
    floor_rss.push_back(f.rss_mib);
  }
  double sp = median(studio_paint), fp = median(floor_paint), sr = median(studio_rss), fr = median(floor_rss);
  std::printf("\nmedian of %d runs       studio      floor     ratio (targets: paint <= 1.10, RSS <= 1.05)\n", runs);
  std::printf("exec to first paint   %7.0f ms %7.0f ms   %.2f\n", sp, fp, fp > 0 ? sp / fp : 0);
  std::printf("tree RSS after 5 s    %7.1f MiB %6.1f MiB  %.2f\n", sr, fr, fr > 0 ? sr / fr : 0);
  return 0;
}
