// 3-D viewer benchmark: the time from opening the viewer to the first frame drawn with a 3 MiB
// textured model served by the fixture scanner, and the frames per second while the model
// orbits (auto-rotation), for each hardware-acceleration policy of the views. The Studio draws
// with "never"; PELMOX_BENCH_ACCELERATION=always makes it draw composited for comparison.
//
//   bench_viewer [runs=3]
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace pelmox::test;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Opens the viewer of the selected item; resolves to the milliseconds until the first frame
// after the model is in, then to the frames counted over three seconds of orbiting.
constexpr const char* kMeasure = R"(
  const until = async (ok) => { for (let i = 0; i < 6000 && !ok(); i++) await new Promise((r) => setTimeout(r, 5)); return ok(); };
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const start = performance.now();
  document.querySelector('[aria-label="Открыть 3D-модель"]').click();
  if (!(await until(() => document.querySelector('.mv-stage canvas') && !document.querySelector('.mv-overlay')))) return null;
  await frame();
  await frame();
  const first = performance.now() - start;
  let frames = 0;
  const from = performance.now();
  while (performance.now() - from < 3000) { await frame(); frames++; }
  const fps = frames / ((performance.now() - from) / 1000);
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  await until(() => !document.querySelector('.mv-backdrop'));
  return { first, fps };)";

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  pelmox::testing::FixtureProject project;
  project.start_and_wait();
  project.client().control("model", {{"id", 1}, {"size", 3 * 1024 * 1024}, {"textured", true}});

  Xvfb x("1280x800x24");
  if (!x.running()) {
    std::fprintf(stderr, "no X server\n");
    return 1;
  }
  for (const std::string policy : {"never", "always"}) {
    std::vector<double> first;
    std::vector<double> fps;
    for (int run = 0; run < runs; ++run) {
      TempFolder home;
      std::vector<std::pair<std::string, std::string>> environment = {{"TESSIVORK_ROOT", project.root().string()}};
      if (policy == "always") environment.emplace_back("PELMOX_BENCH_ACCELERATION", "always");
      GuiProgram studio(
          {.binary = PELMOX_STUDIO_BIN, .display = x.display(), .home = home.path(), .environment = environment});
      if (!studio.wait_for_page("main")) continue;
      studio.value("main", "localStorage.setItem('pelmox.onboarding_done', '1'); location.reload(); return true;");
      if (!studio.wait_for_page("main") ||
          !studio.wait_until("main", "return document.querySelector('.insp')?.textContent.includes('P-1')", 30s))
        continue;
      const json result = studio.value("main", kMeasure, 120s);
      if (!result.is_object()) continue;
      first.push_back(result["first"].get<double>());
      fps.push_back(result["fps"].get<double>());
      std::printf("policy %-6s run %d: first frame %.0f ms, %.1f fps while orbiting\n", policy.c_str(), run + 1,
                  first.back(), fps.back());
    }
    std::printf(
        "policy %-6s median of %zu: viewer open to first frame of a 3 MiB textured model %.0f ms, %.1f fps orbiting\n",
        policy.c_str(), first.size(), median(first), median(fps));
  }
  return 0;
}
