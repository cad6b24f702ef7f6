// The scanner paths of the page, each against straight libcurl to the same fixture scanner:
//   api_get_state  p50/p99 over `calls` sequential calls:
//     curl        straight libcurl, one reused handle (the floor), once alone and once while
//                 the Studio runs (its page polls the same scanner, which answers more slowly);
//     in process  the command's body awaited on a worker (availability, session lock, GET,
//                 the answer's text without its session), nothing of the channel;
//     page        the page's own invoke (the road a poll takes), timed inside the page, against
//                 the floor taken while the Studio runs;
//     spaced      libcurl and the body again with 1 ms of idle before each call: a call of the
//                 page finds the threads it crosses (and the scanner's) asleep, as a back-to-back
//                 loop never does, and waking them is part of what it pays;
//   the 3 MiB model (api_get_item_model_glb) into an ArrayBuffer in the page, against libcurl
//   reading it into memory;
//   and, to weigh a thread hop, an empty job sent to the blocking pool and back.
//
//   bench_api_state [calls=5000] [model_calls=100]
#include "api/data_commands.hpp"
#include "backend_manager/scanner_state.hpp"
#include "framework/runtime/runtime.hpp"
#include "page_timing.hpp"
#include "support/fixture_studio.hpp"
#include "support/gui_session.hpp"
#include "support/run_task.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace pelmox;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWarmUp = 200;
constexpr int kModelItem = 3;
constexpr std::size_t kModelSize = 3u * 1024 * 1024;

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

Summary summary_of(const test::Json& page) {
  return {page["p50"].get<double>(), page["p99"].get<double>(), page["mean"].get<double>()};
}

double since_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

size_t keep(char* data, size_t size, size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

constexpr std::chrono::milliseconds kNoGap{0};
constexpr std::chrono::milliseconds kIdleGap{1};

// Straight libcurl: one reused handle, the body kept in memory as the Studio keeps it; `gap`
// of idle before each call.
Summary straight_curl(std::uint16_t port, const std::string& path, int calls, int warm_up,
                      std::chrono::milliseconds gap = kNoGap) {
  CURL* handle = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
  std::string body;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &keep);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  std::vector<double> times;
  for (int i = 0; i < calls + warm_up; ++i) {
    body.clear();
    if (gap > kNoGap) std::this_thread::sleep_for(gap);
    const auto start = Clock::now();
    curl_easy_perform(handle);
    if (i >= warm_up) times.push_back(since_ms(start));
  }
  curl_easy_cleanup(handle);
  return summarise(std::move(times));
}

// The body awaited on a worker, call after call, as the command's task awaits it; `gap` of idle
// before each call.
runtime::Task<std::vector<double>> time_body(pelmox::testing::FixtureStudio& studio, int calls,
                                             std::chrono::milliseconds gap) {
  std::vector<double> times;
  for (int i = 0; i < calls + kWarmUp; ++i) {
    if (gap > kNoGap) co_await runtime::sleep_for(gap);
    const auto start = Clock::now();
    framework::Result<framework::JsonText> state =
        co_await api::api_get_state(studio.environment, studio.process, studio.link);
    if (i >= kWarmUp) times.push_back(since_ms(start));
    if (!state.ok()) std::fprintf(stderr, "in process: %s\n", state.error().c_str());
  }
  co_return times;
}

runtime::Task<std::vector<double>> time_pool_round_trip(int calls) {
  std::vector<double> times;
  for (int i = 0; i < calls + kWarmUp; ++i) {
    const auto start = Clock::now();
    co_await runtime::blocking([] { return 0; });
    if (i >= kWarmUp) times.push_back(since_ms(start));
  }
  co_return times;
}

// Each model call on its own: one takes far longer than the page's millisecond clock.
std::string model_script(int calls) {
  return R"(
    const one = async () => {
      const model = await window.__PELMOX_INVOKE__('api_get_item_model_glb', '{"itemId":")" +
         std::to_string(kModelItem) + R"("}');
      if (!(model instanceof ArrayBuffer) || model.byteLength !== )" +
         std::to_string(kModelSize) + R"() throw new Error('not the model: ' + String(model));
    };
    for (let i = 0; i < 5; ++i) await one();
    const times = new Float64Array()" +
         std::to_string(calls) + R"();
    for (let i = 0; i < times.length; ++i) {
      const t0 = performance.now();
      await one();
      times[i] = performance.now() - t0;
    }
    times.sort();
    const at = q => times[Math.min(times.length - 1, Math.floor(q * times.length))];
    return {p50: at(0.5), p99: at(0.99), mean: times.reduce((a, b) => a + b, 0) / times.length};
  )";
}

void print_row(const char* name, const Summary& s) {
  std::printf("  %-22s %8.3f %8.3f %8.3f\n", name, s.p50, s.p99, s.mean);
}

void print_against(const char* name, const Summary& figure, const Summary& floor, const char* target) {
  std::printf("  %-22s p50 %+.3f ms over the floor, ratio %.2f (%s)\n", name, figure.p50 - floor.p50,
              floor.p50 > 0 ? figure.p50 / floor.p50 : 0, target);
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;
  const int model_calls = argc > 2 ? std::max(10, std::atoi(argv[2])) : 100;
  pelmox::testing::FixtureProject project;
  project.start_and_wait();
  project.client().control("model", {{"id", kModelItem}, {"size", kModelSize}});
  const std::string model_path = "/preview/items/" + std::to_string(kModelItem) + "/model.glb";

  const Summary curl = straight_curl(project.port(), "/preview/state", calls, kWarmUp);
  const auto studio = pelmox::testing::make_studio(project);
  const Summary in_process =
      summarise(pelmox::testing::run_task(time_body(*studio, calls, kNoGap), std::chrono::seconds(900)));
  const Summary curl_spaced = straight_curl(project.port(), "/preview/state", calls, kWarmUp, kIdleGap);
  const Summary in_process_spaced =
      summarise(pelmox::testing::run_task(time_body(*studio, calls, kIdleGap), std::chrono::seconds(900)));
  const Summary pool_hop = summarise(pelmox::testing::run_task(time_pool_round_trip(calls)));
  const Summary model_curl = straight_curl(project.port(), model_path, model_calls, 5);

  test::Xvfb x;
  if (!x.running()) return 1;
  test::GuiProgram program({.binary = PELMOX_STUDIO_BIN,
                            .display = x.display(),
                            .environment = {{"TESSIVORK_ROOT", project.root().string()}}});
  if (!program.wait_for_page("main")) {
    std::fprintf(stderr, "the Studio did not load: %s\n", program.stderr_text().c_str());
    return 1;
  }
  // The page's own start (first answers, the first renders) is over before timing starts: the
  // figure is the one its polls pay all day.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const test::Json page_state =
      program.value("main", bench::timing_script("await window.__PELMOX_INVOKE__('api_get_state', '{}');", calls),
                    std::chrono::seconds(900));
  const test::Json page_model = program.value("main", model_script(model_calls), std::chrono::seconds(900));
  if (page_state.is_null() || page_model.is_null()) {
    std::fprintf(stderr, "the page did not answer: %s\n", program.stderr_text().c_str());
    return 1;
  }
  const Summary curl_beside = straight_curl(project.port(), "/preview/state", calls, kWarmUp);
  const Summary page = summary_of(page_state);
  const Summary model = summary_of(page_model);

  std::printf("api_get_state, %d calls (page: means of %d-call batches)\n", calls, bench::kBatch);
  std::printf("  %-22s %8s %8s %8s\n", "", "p50 ms", "p99 ms", "mean ms");
  print_row("curl (floor)", curl);
  print_row("in process", in_process);
  print_row("curl, Studio running", curl_beside);
  print_row("page", page);
  print_against("in process", in_process, curl, "target: at most 0.2 ms over");
  print_against("page", page, curl_beside, "target: at most 1 ms over");
  std::printf("  the same with 1 ms of idle before each call (threads asleep when a call comes)\n");
  print_row("curl, spaced", curl_spaced);
  print_row("in process, spaced", in_process_spaced);
  print_against("in process, spaced", in_process_spaced, curl_spaced, "for comparison only");
  std::printf("3 MiB model into an ArrayBuffer, %d calls\n", model_calls);
  print_row("curl (floor)", model_curl);
  print_row("page", model);
  print_against("page", model, model_curl, "target: p50 at most 50 ms");
  std::printf("one thread hop to weigh: worker -> blocking pool -> worker, empty job\n");
  print_row("pool round trip", pool_hop);
  return 0;
}
