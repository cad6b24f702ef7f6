// Memory benchmark of the web process (the main window's page), read from /proc as VmRSS:
//  1. the 3-D viewer opened on a 3 MiB textured model and closed, 5 times to warm up and then
//     20 times measured: what one opening leaves behind (target: at most 2 MiB a cycle);
//  2. what a user does without the viewer (the tabs, a scan, a rename, a delete, the theme),
//     the same way: what one such pass leaves behind;
//  3. with a number of minutes, a soak of both alternating: the size after the first minute
//     against the size at the end (target: the end within 1.3x).
// The real Studio under Xvfb against the fixture scanner.
//
//   bench_viewer_memory [soak_minutes=0]
#include "process_tree.hpp"
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace pelmox::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kHelpers = R"(
  const until = async (ok) => { for (let i = 0; i < 6000 && !ok(); i++) await new Promise((r) => setTimeout(r, 5)); return ok(); };
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const click = (text) => { const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === text); if (b) b.click(); return !!b; };
  const cells = () => document.querySelectorAll('.cell[data-item]').length;
  const select = async (id) => {
    if (!document.querySelector('.cell[data-item="' + id + '"]')) click('библиотека');
    if (!(await until(() => document.querySelector('.cell[data-item="' + id + '"]')))) return false;
    document.querySelector('.cell[data-item="' + id + '"]').click();
    return until(() => document.querySelector('.insp')?.textContent.includes('P-' + id));
  };
)";

// One opening of the viewer on item 1 until its model shows, two frames drawn, and its closing.
constexpr const char* kViewerCycle = R"(
  if (!(await select(1))) return 'item 1 not selected';
  document.querySelector('[aria-label="Открыть 3D-модель"]').click();
  if (!(await until(() => document.querySelector('.mv-stage canvas') && !document.querySelector('.mv-overlay')))) return 'not shown';
  await frame();
  await frame();
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  if (!(await until(() => !document.querySelector('.mv-backdrop')))) return 'not closed';
  return document.querySelectorAll('canvas').length === 0 ? 'ok' : 'a canvas is left';)";

// One pass of ordinary use: a scan (its item put down), a rename, its deletion, the scan-zone
// tab, the settings with the other theme, and back to the library.
constexpr const char* kUserPass = R"(
  click('библиотека');
  if (!(await until(() => document.querySelector('.cell.new-scan')))) return 'no library';
  const before = cells();
  document.querySelector('.cell.new-scan').click();
  if (!(await until(() => cells() === before + 1))) return 'no scan';
  const added = document.querySelector('.cell[data-item]').dataset.item;
  document.querySelector('.handslot.live')?.click();
  await until(() => !document.querySelector('.cell.live'));
  if (!(await select(added))) return 'scan not selected';
  const field = document.querySelector('[aria-label="Имя предмета"]');
  const name = 'Предмет ' + added;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, name);
  field.dispatchEvent(new Event('input', { bubbles: true }));
  field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  if (!(await until(() => document.querySelector('.cell[data-item="' + added + '"]')?.textContent.includes(name)))) return 'not renamed';
  document.querySelector('[aria-label="Действия с предметом"]').click();
  if (!(await until(() => click('удалить')))) return 'no delete entry';
  if (!(await until(() => document.querySelector('.insp-confirm')))) return 'no confirmation';
  click('удалить');
  if (!(await until(() => cells() === before))) return 'not deleted';
  click('зона скана');
  if (!(await until(() => document.querySelector('.vf')))) return 'no scan zone';
  for (let i = 0; i < 30; i++) await frame();
  click('настройки');
  if (!(await until(() => document.querySelector('.theme-card:not(.on)')))) return 'no theme cards';
  document.querySelector('.theme-card:not(.on)').click();
  for (let i = 0; i < 10; i++) await frame();
  click('библиотека');
  return (await until(() => document.querySelector('.cell.new-scan'))) ? 'ok' : 'no library again';)";

double web_process_mib(pid_t studio) {
  const auto sizes = bench::named_rss_kib(studio, "WebKitWebProces");
  return sizes.empty() ? 0 : static_cast<double>(sizes.front()) / 1024.0;
}

// The least-squares slope of `values` against their index: what one step adds, undisturbed by
// the garbage collector's timing in any single sample.
double slope(const std::vector<double>& values) {
  const double n = static_cast<double>(values.size());
  if (n < 2) return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = static_cast<double>(i);
    sx += x;
    sy += values[i];
    sxx += x * x;
    sxy += x * values[i];
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// Runs `script` `warm_up` + `measured` times, sampling the web process after each measured run
// (after a second's rest); gives the samples, empty when a run failed.
std::vector<double> cycles(GuiProgram& studio, const char* what, const char* script, int warm_up, int measured) {
  std::vector<double> samples;
  for (int i = 0; i < warm_up + measured; ++i) {
    const Json outcome = studio.value("main", std::string(kHelpers) + script, 120s);
    if (outcome != "ok") {
      std::printf("%s %d failed: %s\n", what, i + 1, outcome.dump().c_str());
      return {};
    }
    std::this_thread::sleep_for(1s);
    const double now = web_process_mib(studio.pid());
    std::printf("%s%.0f", i == 0 ? "  MiB after each: " : i == warm_up ? " | " : " ", now);
    if (i >= warm_up) samples.push_back(now);
  }
  std::printf("\n");
  return samples;
}

void print_cycles(const char* what, const std::vector<double>& samples, double target) {
  if (samples.empty()) return;
  const double per = slope(samples);
  std::printf("%s: web process %.1f -> %.1f MiB over %zu, %.2f MiB a cycle (target <= %.1f: %s)\n", what,
              samples.front(), samples.back(), samples.size(), per, target, per <= target ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  const int soak_minutes = argc > 1 ? std::max(0, std::atoi(argv[1])) : 0;
  pelmox::testing::FixtureProject project;
  project.start_and_wait();
  project.client().control("model", {{"id", 1}, {"size", 3 * 1024 * 1024}, {"textured", true}});

  Xvfb x("1280x800x24");
  if (!x.running()) {
    std::fprintf(stderr, "no X server\n");
    return 1;
  }
  TempFolder home;
  GuiProgram studio({.binary = PELMOX_STUDIO_BIN,
                     .display = x.display(),
                     .home = home.path(),
                     .environment = {{"TESSIVORK_ROOT", project.root().string()}}});
  if (!studio.wait_for_page("main")) return 1;
  studio.value("main", "localStorage.setItem('pelmox.onboarding_done', '1'); location.reload(); return true;");
  if (!studio.wait_for_page("main") ||
      !studio.wait_until("main", "return document.querySelector('.insp')?.textContent.includes('P-1')", 30s)) {
    std::fprintf(stderr, "the library did not show\n");
    return 1;
  }
  std::printf("web process at start: %.1f MiB\n", web_process_mib(studio.pid()));
  std::fflush(stdout);

  print_cycles("viewer open/close", cycles(studio, "viewer cycle", kViewerCycle, 5, 20), 2.0);
  std::fflush(stdout);
  print_cycles("use without the viewer", cycles(studio, "pass", kUserPass, 3, 15), 2.0);
  std::fflush(stdout);

  if (soak_minutes > 0) {
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::minutes(soak_minutes);
    double after_first_minute = 0;
    int next_print = 0;
    while (std::chrono::steady_clock::now() < end) {
      for (const char* script : {kUserPass, kViewerCycle}) {
        const Json outcome = studio.value("main", std::string(kHelpers) + script, 120s);
        if (outcome != "ok") std::printf("soak step failed: %s\n", outcome.dump().c_str());
      }
      const double minutes =
          std::chrono::duration<double, std::ratio<60>>(std::chrono::steady_clock::now() - start).count();
      const double now = web_process_mib(studio.pid());
      if (after_first_minute == 0 && minutes >= 1) after_first_minute = now;
      if (minutes >= next_print) {
        std::printf("soak %5.1f min: web process %.1f MiB\n", minutes, now);
        std::fflush(stdout);
        next_print = static_cast<int>(minutes) + 1;
      }
    }
    std::this_thread::sleep_for(2s);
    const double last = web_process_mib(studio.pid());
    const double ratio = after_first_minute > 0 ? last / after_first_minute : 0;
    std::printf(
        "soak of %d min: web process %.1f MiB after the first minute, %.1f MiB at the end, %.2fx (target <= 1.30: "
        "%s)\n",
        soak_minutes, after_first_minute, last, ratio, ratio > 0 && ratio <= 1.3 ? "met" : "MISSED");
  }
  return 0;
}
