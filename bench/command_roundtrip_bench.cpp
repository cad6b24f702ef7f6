// Command round-trip benchmark: a no-op synchronous command called from the page and answered
// (10,000 calls, p50 and p99), beside the floor: a bare script-message round trip with reply
// through the same web view (no scheme request, no JSON, no handler).
//
//   bench_command_roundtrip [calls=10000]
#include "page_timing.hpp"
#include "support/gui_session.hpp"

#include <cstdio>
#include <string>

using namespace pelmox::test;
using bench::kBatch;
using bench::timing_script;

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
  Json floor =
      host.value("main", timing_script("await window.webkit.messageHandlers.floor.postMessage(1);", calls), 600s);
  if (command.is_null() || floor.is_null()) return 1;
  double cp50 = command["p50"], cp99 = command["p99"], fp50 = floor["p50"], fp99 = floor["p99"];
  std::printf("%d calls (p50/p99 over means of %d-call batches)\n", calls, kBatch);
  std::printf("                        p50 ms   p99 ms   mean ms\n");
  std::printf("command (ping)         %7.3f  %7.3f  %7.3f\n", cp50, cp99, command["mean"].get<double>());
  std::printf("floor (message+reply)  %7.3f  %7.3f  %7.3f\n", fp50, fp99, floor["mean"].get<double>());
  std::printf("p50 ratio %.2f (target: p50 < 0.5 ms and ratio <= 1.50)\n", fp50 > 0 ? cp50 / fp50 : 0);
  return 0;
}
