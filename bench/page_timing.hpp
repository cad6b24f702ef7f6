// Timing sequential calls inside a page. WebKit coarsens performance.now() to whole
// milliseconds, too coarse for one call: the calls are timed in batches of kBatch sequential
// calls, and each batch gives its mean per call.
#pragma once

#include <string>

namespace bench {

constexpr int kBatch = 20;

// A function body for the test driver: times `calls` sequential awaits of `one()` (a function
// body itself) after 200 warm-up calls; gives {p50, p99, mean} of the batch means, in ms.
inline std::string timing_script(const std::string& one, int calls) {
  return R"(
    const one = async () => { )" +
         one + R"( };
    for (let i = 0; i < 200; ++i) await one();
    const batch = )" +
         std::to_string(kBatch) + R"(;
    const times = new Float64Array(Math.ceil()" +
         std::to_string(calls) + R"( / batch));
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

// Like timing_script, for two calls at once: their batches alternate, so a machine that is
// busier for a while weighs on both alike. Gives [{p50, p99, mean} of `first`, … of `second`].
inline std::string paired_timing_script(const std::string& first, const std::string& second, int calls) {
  return R"(
    const ones = [async () => { )" +
         first + R"( }, async () => { )" + second + R"( }];
    for (let i = 0; i < 200; ++i) { await ones[0](); await ones[1](); }
    const batch = )" +
         std::to_string(kBatch) + R"(;
    const count = Math.ceil()" +
         std::to_string(calls) + R"( / batch);
    const times = [new Float64Array(count), new Float64Array(count)];
    for (let i = 0; i < count; ++i) {
      for (let k = 0; k < 2; ++k) {
        const one = ones[(i + k) % 2];
        const t0 = performance.now();
        for (let j = 0; j < batch; ++j) await one();
        times[(i + k) % 2][i] = (performance.now() - t0) / batch;
      }
    }
    return times.map((t) => {
      t.sort();
      const at = q => t[Math.min(t.length - 1, Math.floor(q * t.length))];
      return {p50: at(0.5), p99: at(0.99), mean: t.reduce((a, b) => a + b, 0) / t.length};
    });
  )";
}

}  // namespace bench
