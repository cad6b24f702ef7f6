// api_get_state benchmark: the same GET /preview/state of the fixture scanner three ways,
// p50 and p99 over `calls` calls each:
//   curl    straight libcurl, one reused handle (the floor);
//   bridge  the Studio's bridge in process (availability, session lock, GET, session taken out);
//   page    the command called from the real program's page through the command channel.
//
//   bench_api_state [calls=5000]
#include "api/data_commands.hpp"
#include "backend_manager/studio.hpp"
#include "page_timing.hpp"
#include "support/fixture_studio.hpp"
#include "support/gui_session.hpp"
#include "support/run_task.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace pelmox;
using Clock = std::chrono::steady_clock;

namespace {

struct Summary {
  double p50 = 0, p99 = 0, mean = 0;  // ms
};

Summary summarise(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
  double sum = 0;
  for (double v : ms) sum += v;
  return {at(0.5), at(0.99), sum / ms.size()};
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

Summary straight_curl(std::uint16_t port, int calls) {
  CURL* handle = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/preview/state";
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
  std::vector<double> times;
  for (int i = 0; i < calls + 200; ++i) {
    const auto start = Clock::now();
    curl_easy_perform(handle);
    if (i >= 200) times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  curl_easy_cleanup(handle);
  return summarise(std::move(times));
}

Summary bridge(const pelmox::testing::FixtureProject& project, int calls) {
  const auto studio = pelmox::testing::make_studio(project);
  std::vector<double> times;
  for (int i = 0; i < calls + 200; ++i) {
    const auto start = Clock::now();
    auto state = pelmox::testing::run_task(api::api_get_state(*studio));
    if (!state.ok()) std::fprintf(stderr, "bridge: %s\n", state.error().c_str());
    if (i >= 200) times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return summarise(std::move(times));
}

std::string page_script(int calls) {
  return bench::timing_script(R"(
      await window.__PELMOX_INVOKE__('api_get_state', '{}');
    )",
                              calls);
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;
  pelmox::testing::FixtureProject project;
  project.start_and_wait();

  const Summary curl = straight_curl(project.port(), calls);
  const Summary native = bridge(project, calls);

  test::Xvfb x;
  if (!x.running()) return 1;
  test::GuiProgram studio({.binary = PELMOX_STUDIO_BIN,
                           .display = x.display(),
                           .environment = {{"TESSIVORK_ROOT", project.root().string()}}});
  if (!studio.wait_for_page("main")) {
    std::fprintf(stderr, "the Studio did not load: %s\n", studio.stderr_text().c_str());
    return 1;
  }
  const test::Json page = studio.value("main", page_script(calls), std::chrono::seconds(900));
  if (page.is_null()) return 1;

  std::printf("api_get_state, %d calls (page: means of %d-call batches)\n", calls, bench::kBatch);
  std::printf("                      p50 ms   p99 ms   mean ms\n");
  std::printf("curl (floor)        %7.3f  %7.3f  %7.3f\n", curl.p50, curl.p99, curl.mean);
  std::printf("bridge (in process) %7.3f  %7.3f  %7.3f\n", native.p50, native.p99, native.mean);
  std::printf("page (channel)      %7.3f  %7.3f  %7.3f\n", page["p50"].get<double>(), page["p99"].get<double>(),
              page["mean"].get<double>());
  std::printf("added at p50: bridge %+.3f ms, page %+.3f ms (target: under 1 ms)\n", native.p50 - curl.p50,
              page["p50"].get<double>() - curl.p50);
  return 0;
}
