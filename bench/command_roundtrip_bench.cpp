// Command round-trip benchmark: a no-op synchronous command called from the page and answered
// (10,000 calls, p50 and p99), beside the floor: a bare script-message round trip with reply
// through the same web view (no scheme request, no JSON, no handler).
//
//   bench_command_roundtrip [calls=10000]
#include "support/gui_session.hpp"

#include <cstdio>
#include <string>

using namespace pelmox::test;

namespace {

// WebKit coarsens performance.now() to whole milliseconds, too coarse for one call: the calls
// are timed in batches of kBatch sequential calls, and each batch gives its mean per call.
constexpr int kBatch = 20;

// Times `calls` sequential awaits of `one()` after a warm-up; gives p50 and p99 (of the batch
// means) and the overall mean, in ms.
std::string timing_script(const std::string& one, int calls) {
  return R"(
    const one = async () => { )" + one + R"( };
    for (let i = 0; i < 200; ++i) await one();
    const batch = )" + std::to_string(kBatch) + R"(;
    const times = new Float64Array(Math.ceil()" + std::to_string(calls) + R"( / batch));
    for (let i = 0; i < times.length; ++i) {
      const t0 = performance.now();
      for (let j = 0; j < batch; ++j) await one();
      times[i] = (performance.now() - t0) / batch;
    }
    times.sort();
    const at = q => times[Math.min(times.length - 1, Math.floor(q * times.length))];
    return {p50: at(0.5), p99: at(0.99), mean: times.reduce((a, b) => a + b, 0) / times.length};
  )";
}

}  // namespace

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
  Xvfb x;
  if (!x.running()) return 1;
  GuiProgram host({.binary = FRAMEWORK_HOST_BIN, .args = {"--message-floor"}, .display = x.display()});
  if (!host.wait_for_page("main")) {
    std::fprintf(stderr, "host did not load: %s\n", host.stderr_text().c_str());
    return 1;
  }
  Json command = host.value("main", timing_script("await call('ping');", calls), 600s);
  Json floor = host.value("main", timing_script("await window.webkit.messageHandlers.floor.postMessage(1);", calls), 600s);
  if (command.is_null() || floor.is_null()) return 1;
  double cp50 = command["p50"], cp99 = command["p99"], fp50 = floor["p50"], fp99 = floor["p99"];
  std::printf("%d calls (p50/p99 over means of %d-call batches)\n", calls, kBatch);
  std::printf("                        p50 ms   p99 ms   mean ms\n");
  std::printf("command (ping)         %7.3f  %7.3f  %7.3f\n", cp50, cp99, command["mean"].get<double>());
  std::printf("floor (message+reply)  %7.3f  %7.3f  %7.3f\n", fp50, fp99, floor["mean"].get<double>());
  std::printf("p50 ratio %.2f (target: p50 < 0.5 ms and ratio <= 1.50)\n", fp50 > 0 ? cp50 / fp50 : 0);
  return 0;
}
