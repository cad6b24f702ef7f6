// Command round-trip benchmark: a no-op synchronous command called from the page and answered
// (10,000 calls, p50 and p99), beside the floor: a bare script message with reply through the
// same web view (no isolated world, no JSON, no handler). Then raw bytes, 1 KiB and 3 MiB:
// both ways on the scheme (a raw-byte call echoed), and a JSON call answered with raw bytes
// (the page fetches them once by token). Also shows what a script message makes of an
// ArrayBuffer on this WebKit.
//
//   bench_command_roundtrip [calls=10000]
#include "page_timing.hpp"
#include "support/gui_session.hpp"

#include <cstdio>
#include <string>

using namespace pelmox::test;
using bench::kBatch;
using bench::paired_timing_script;
using bench::timing_script;

namespace {

constexpr const char* kBodies = R"(
  window.body = {};
  for (const [name, size] of [['small', 1024], ['large', 3 * 1024 * 1024]]) {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i += 65536) crypto.getRandomValues(bytes.subarray(i, Math.min(size, i + 65536)));
    window.body[name] = bytes;
  }
  return null;
)";

void print_row(const char* name, const Json& timing) {
  std::printf("%-34s %8.3f %8.3f %8.3f\n", name, timing["p50"].get<double>(), timing["p99"].get<double>(),
              timing["mean"].get<double>());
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
  // Batches of the two alternate, so both meet the machine in the same state.
  Json pair = host.value(
      "main",
      paired_timing_script("await call('ping');", "await window.webkit.messageHandlers.floor.postMessage(1);", calls),
      600s);
  if (!pair.is_array()) return 1;
  const Json& command = pair[0];
  const Json& floor = pair[1];
  double cp50 = command["p50"], cp99 = command["p99"], fp50 = floor["p50"], fp99 = floor["p99"];
  std::printf("%d calls each (p50/p99 over means of %d-call batches, the two alternating)\n", calls, kBatch);
  std::printf("%-34s %8s %8s %8s\n", "", "p50 ms", "p99 ms", "mean ms");
  print_row("command (ping)", command);
  print_row("floor (message+reply)", floor);
  std::printf("ratio: p50 %.2f (target <= 1.50), p99 %.2f (target <= 2.00)\n\n", fp50 > 0 ? cp50 / fp50 : 0,
              fp99 > 0 ? cp99 / fp99 : 0);

  Json carried =
      host.value("main",
                 "return Object.prototype.toString.call(await window.webkit.messageHandlers.floor.postMessage("
                 "new Uint8Array([1, 2, 3]).buffer))");
  std::printf("an ArrayBuffer sent as a script message comes back as %s\n\n", carried.dump().c_str());

  host.value("main", kBodies);
  struct Road {
    const char* name;
    const char* body;
    int calls;
  };
  const Road roads[] = {
      {"1 KiB raw call, echoed (scheme)", "await call('echo', window.body.small);", 2000},
      {"1 KiB JSON call, bytes answer", "await call('kept');", 2000},
      {"3 MiB raw call, echoed (scheme)", "await call('echo', window.body.large);", 100},
      {"3 MiB JSON call, bytes answer", "await call('kept');", 100},
  };
  std::printf("%-34s %8s %8s %8s\n", "raw bytes", "p50 ms", "p99 ms", "mean ms");
  for (const Road& road : roads) {
    // "kept" answers what the last "keep" kept: the body of the same size class.
    const bool large = std::string(road.name).starts_with("3");
    host.value("main", std::string("await call('keep', window.body.") + (large ? "large" : "small") + "); return null");
    Json timing = host.value("main", timing_script(road.body, road.calls), 600s);
    if (timing.is_null()) return 1;
    print_row(road.name, timing);
  }
  return 0;
}
