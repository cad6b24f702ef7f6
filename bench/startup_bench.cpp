// Start-up benchmark: time from exec to the page's first paint, and the resident memory of the
// whole process tree (program plus WebKit's processes) after 5 s idle, for three programs side
// by side on one Xvfb, in turns:
// - the one-line floor: a bare WebKitGTK window showing a one-line page with the Studio's view
//   settings (floor_window.cpp);
// - the page floor: the same bare host serving the Studio's own built page through
//   pelmox://localhost as the Studio serves it (policy, headers, 3.5 KiB pieces), no commands;
// - the Studio.
// The split tells where the Studio's time goes: exec to the navigation's start is the program's
// own start-up (the native side, and the web process's launch), navigation to paint is the page
// (fetched through the scheme, its script run). Against the page floor, the Studio's navigation
// shows what its native start-up adds; against the one-line floor, its paint what the page adds.
//
//   bench_startup [runs=5]
#include "first_paint.hpp"
#include "process_tree.hpp"
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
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
  double rss_mib = -1;
  // By process ("host" for the program itself, WebKit's by their names): MiB and threads.
  std::map<std::string, std::pair<double, int>> processes;

  double navigation_to_paint_ms() const {
    return first_paint_ms > 0 && navigation_ms > 0 ? first_paint_ms - navigation_ms : -1;
  }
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

// The tree's memory once the program has been idle for 5 s, the program itself as "host".
void read_memory(pid_t root, const std::string& binary, Sample& sample) {
  std::this_thread::sleep_for(5s);
  const auto tree = bench::tree_memory(root, kNotCounted);
  const std::string host = std::filesystem::path(binary).filename().string().substr(0, 15);
  sample.rss_mib = tree.rss_kib / 1024.0;
  for (const auto& process : tree.processes) {
    auto& [mib, threads] = sample.processes[process.name == host ? "host" : process.name];
    mib += process.rss_kib / 1024.0;
    threads += process.threads;
  }
}

Sample measure_studio(const std::string& display) {
  Sample sample;
  // A private copy on a free port for each run: a scanner that another program left on the
  // fixture's own port, or the last run's, would be taken as one started by hand and the
  // Studio would skip the launch that the run is meant to include.
  const pelmox::testing::FixtureProject project;
  double start = now_epoch_ms();
  GuiProgram studio(
      {.binary = PELMOX_STUDIO_BIN, .display = display, .environment = {{"TESSIVORK_ROOT", project.root().string()}}});
  if (!studio.wait_for_page("main")) return sample;
  Json painted = studio.eval("main", bench::kPaintMilestones);
  if (painted.value("ok", false) && painted["value"].is_string())
    read_milestones(Json::parse(painted["value"].get<std::string>(), nullptr, false), start, sample);
  read_memory(studio.pid(), PELMOX_STUDIO_BIN, sample);
  return sample;
}

Sample measure_floor(const std::string& display, std::vector<std::string> args) {
  Sample sample;
  double start = now_epoch_ms();
  GuiProgram floor({.binary = FLOOR_WINDOW_BIN, .args = std::move(args), .display = display, .driver = false});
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
  read_memory(floor.pid(), FLOOR_WINDOW_BIN, sample);
  return sample;
}

// The median of the measured values (a run that saw no paint gives a negative value: skipped).
double median(std::vector<double> values) {
  std::erase_if(values, [](double v) { return v < 0; });
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

using Measure = std::function<double(const Sample&)>;

double median_of(const std::vector<Sample>& samples, const Measure& measure) {
  std::vector<double> values;
  for (const Sample& sample : samples) values.push_back(measure(sample));
  return median(values);
}

// Each run's own ratio: the programs of one run met the same load, so their median stands up
// better on a busy machine than the ratio of the medians.
double median_ratio(const std::vector<Sample>& top, const std::vector<Sample>& bottom, const Measure& measure) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < top.size(); ++i) {
    const double t = measure(top[i]), b = measure(bottom[i]);
    ratios.push_back(t > 0 && b > 0 ? t / b : -1);
  }
  return median(ratios);
}

const Measure kNavigation = [](const Sample& s) { return s.navigation_ms; };
const Measure kNavigationToPaint = [](const Sample& s) { return s.navigation_to_paint_ms(); };
const Measure kPaint = [](const Sample& s) { return s.first_paint_ms; };
const Measure kRss = [](const Sample& s) { return s.rss_mib; };

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Xvfb x("1920x1080x24");
  if (!x.running()) return 1;
  enum { kOneLine, kPage, kStudio, kPrograms };
  const std::array<const char*, kPrograms> names = {"one-line floor", "page floor", "Studio"};
  const std::array<std::function<Sample()>, kPrograms> measure = {
      [&] { return measure_floor(x.display(), {}); },
      [&] { return measure_floor(x.display(), {"--studio-page"}); },
      [&] { return measure_studio(x.display()); },
  };
  std::array<std::vector<Sample>, kPrograms> samples;
  for (int i = 0; i < runs; ++i) {
    // Each run starts with the next program, so none always comes first after an idle pause.
    for (int k = 0; k < kPrograms; ++k) {
      const int program = (i + k) % kPrograms;
      samples[program].push_back(measure[program]());
    }
    std::printf("run %d:", i + 1);
    for (int p = 0; p < kPrograms; ++p) {
      const Sample& s = samples[p].back();
      std::printf("%s %s %.0f+%.0f ms %.1f MiB", p ? " |" : "", names[p], s.navigation_ms, s.navigation_to_paint_ms(),
                  s.rss_mib);
    }
    std::printf("\n");
    std::fflush(stdout);
  }

  std::printf("\nmedians of %d runs  exec->navigation  navigation->paint  exec->paint   tree RSS after 5 s\n", runs);
  for (int p = 0; p < kPrograms; ++p) {
    std::printf("%-16s %12.0f ms %15.0f ms %11.0f ms %10.1f MiB\n", names[p], median_of(samples[p], kNavigation),
                median_of(samples[p], kNavigationToPaint), median_of(samples[p], kPaint), median_of(samples[p], kRss));
  }
  const auto& studio = samples[kStudio];
  const auto& page = samples[kPage];
  const auto& one_line = samples[kOneLine];
  auto of_medians = [](const std::vector<Sample>& top, const std::vector<Sample>& bottom, const Measure& m) {
    const double b = median_of(bottom, m);
    return b > 0 ? median_of(top, m) / b : 0;
  };
  std::printf("\nStudio against     (median of the runs' own ratios; ratio of the medians in brackets)\n");
  std::printf("one-line floor     exec->paint %.2f (%.2f) [target <= 1.10]   RSS %.2f (%.2f) [target <= 1.10]\n",
              median_ratio(studio, one_line, kPaint), of_medians(studio, one_line, kPaint),
              median_ratio(studio, one_line, kRss), of_medians(studio, one_line, kRss));
  std::printf("page floor         exec->navigation %.2f (%.2f) [target <= 1.03]   RSS %.2f (%.2f) [target <= 1.05]\n",
              median_ratio(studio, page, kNavigation), of_medians(studio, page, kNavigation),
              median_ratio(studio, page, kRss), of_medians(studio, page, kRss));
  std::printf("                   navigation->paint %.2f (%.2f)   exec->paint %.2f (%.2f)\n",
              median_ratio(studio, page, kNavigationToPaint), of_medians(studio, page, kNavigationToPaint),
              median_ratio(studio, page, kPaint), of_medians(studio, page, kPaint));

  // The pages that come through the scheme: when the whole HTML was in and when the entry
  // script had run (the one-line floor's page comes without a request).
  std::printf("\nthe page through the scheme (medians, ms after exec)  page floor   Studio\n");
  auto html = [](const Sample& s) { return s.html_ms; };
  auto parsed = [](const Sample& s) { return s.parsed_ms; };
  std::printf("whole HTML received                               %10.0f %8.0f\n", median_of(page, html),
              median_of(studio, html));
  std::printf("DOMContentLoaded over                             %10.0f %8.0f\n", median_of(page, parsed),
              median_of(studio, parsed));

  std::printf("\nRSS per process after 5 s (medians: MiB / threads)  one-line floor   page floor       Studio\n");
  std::set<std::string> process_names;
  for (const auto& program : samples) {
    for (const Sample& s : program) {
      for (const auto& [name, memory] : s.processes) process_names.insert(name);
    }
  }
  for (const auto& name : process_names) {
    std::printf("%-50s", name.c_str());
    for (const auto& program : samples) {
      auto of_process = [&name](bool threads) {
        return [&name, threads](const Sample& s) {
          auto found = s.processes.find(name);
          if (found == s.processes.end()) return -1.0;
          return threads ? double(found->second.second) : found->second.first;
        };
      };
      const double mib = median_of(program, of_process(false));
      const double threads = median_of(program, of_process(true));
      if (mib > 0) {
        std::printf(" %9.1f / %2.0f", mib, threads);
      } else {
        std::printf(" %14s", "-");
      }
    }
    std::printf("\n");
  }
  return 0;
}
