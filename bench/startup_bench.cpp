// Start-up benchmark: time from exec to the page's first paint, and the resident memory of the
// whole process tree (program plus WebKit's processes) after 5 s idle, for the Studio and for
// a bare WebKitGTK window showing a static page with the Studio's view settings (the floor),
// side by side on one Xvfb. Where the time goes is printed too: from exec to the navigation's start
// (program and web process start-up), from there to the whole HTML received (the Studio's page
// comes through its asset scheme, answered on the main loop), from there to DOMContentLoaded (the
// style sheet and the entry script fetched, the script run), and from there to the paint.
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

// Launchers and the scanner the Studio starts are not the program being measured; nor is the
// scanner's guard (a shell and the `cat` that waits on the Studio's pipe end).
const std::vector<std::string> kNotCounted = {"sh", "dbus-run-session", "dbus-daemon", "python3", "python", "cat"};

double now_epoch_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// Milliseconds after exec; a milestone that was not seen stays negative.
struct Sample {
  double first_paint_ms = -1;
  double navigation_ms = -1;
  double html_ms = -1;
  double parsed_ms = -1;
  double rss_mib = 0;
};

// Reads the milestones of first_paint.hpp (ms since the epoch) relative to `start`.
void read_milestones(const Json& milestones, double start, Sample& sample) {
  if (!milestones.is_object()) return;  // no milestones to read: the sample stays unseen
  auto after_start = [&](const char* key) {
    double at = milestones.value(key, 0.0);
    return at > 0 ? at - start : -1;
  };
  sample.first_paint_ms = after_start("paint");
  sample.navigation_ms = after_start("origin");
  sample.html_ms = after_start("html");
  sample.parsed_ms = after_start("parsed");
}

Sample measure_studio(const std::string& display) {
  Sample sample;
  double start = now_epoch_ms();
  GuiProgram studio(
      {.binary = PELMOX_STUDIO_BIN, .display = display, .environment = {{"TESSIVORK_ROOT", PELMOX_FIXTURE_PROJECT}}});
  if (!studio.wait_for_page("main")) return sample;
  Json painted = studio.eval("main", bench::kPaintMilestones);
  if (painted.value("ok", false) && painted["value"].is_string())
    read_milestones(Json::parse(painted["value"].get<std::string>(), nullptr, false), start, sample);
  std::this_thread::sleep_for(5s);
  sample.rss_mib = bench::tree_memory(studio.pid(), kNotCounted).rss_kib / 1024.0;
  return sample;
}

Sample measure_floor(const std::string& display) {
  Sample sample;
  double start = now_epoch_ms();
  GuiProgram floor({.binary = FLOOR_WINDOW_BIN, .display = display, .driver = false});
  const std::string marker = "first-paint ";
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
    const auto from = at + marker.size();
    read_milestones(Json::parse(out.substr(from, out.find('\n', from) - from), nullptr, false), start, sample);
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
  std::vector<Sample> studio, floor;
  for (int i = 0; i < runs; ++i) {
    Sample f = measure_floor(x.display());
    Sample s = measure_studio(x.display());
    std::printf("run %d: studio %.0f ms %.1f MiB | floor %.0f ms %.1f MiB\n", i + 1, s.first_paint_ms, s.rss_mib,
                f.first_paint_ms, f.rss_mib);
    std::fflush(stdout);
    studio.push_back(s);
    floor.push_back(f);
  }
  auto median_of = [](const std::vector<Sample>& samples, double Sample::*field) {
    std::vector<double> values;
    for (const Sample& sample : samples) values.push_back(sample.*field);
    return median(values);
  };
  double sp = median_of(studio, &Sample::first_paint_ms), fp = median_of(floor, &Sample::first_paint_ms);
  double sr = median_of(studio, &Sample::rss_mib), fr = median_of(floor, &Sample::rss_mib);
  std::printf("\nmedian of %d runs       studio      floor     ratio (targets: paint <= 1.10, RSS <= 1.05)\n", runs);
  std::printf("exec to first paint   %7.0f ms %7.0f ms   %.2f\n", sp, fp, fp > 0 ? sp / fp : 0);
  std::printf("tree RSS after 5 s    %7.1f MiB %6.1f MiB  %.2f\n", sr, fr, fr > 0 ? sr / fr : 0);
  // Each run's own ratio: the two programs of one run met the same load, so their median
  // stands up better on a busy machine than the ratio of the medians.
  auto median_ratio = [&](double Sample::*field) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < studio.size(); ++i) {
      const double s = studio[i].*field, f = floor[i].*field;
      ratios.push_back(s > 0 && f > 0 ? s / f : -1);
    }
    return median(ratios);
  };
  std::printf("median of the runs' own ratios: paint %.2f, RSS %.2f\n", median_ratio(&Sample::first_paint_ms),
              median_ratio(&Sample::rss_mib));
  // The floor's page comes without a request, so it has no HTML milestone, and no navigation entry
  // to tell when its parsing ended.
  std::printf("\nwhere the paint time goes (medians, ms after exec)\n");
  std::printf("navigation starts     %7.0f ms %7.0f ms\n", median_of(studio, &Sample::navigation_ms),
              median_of(floor, &Sample::navigation_ms));
  std::printf("whole HTML received   %7.0f ms\n", median_of(studio, &Sample::html_ms));
  std::printf("DOMContentLoaded over %7.0f ms\n", median_of(studio, &Sample::parsed_ms));
  return 0;
}
