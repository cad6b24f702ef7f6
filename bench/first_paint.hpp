// The page's first paint, read the same way in the Studio and in the bare floor window.
#pragma once

namespace bench {

// A function body: waits (up to 5 s) for the first-contentful-paint entry and gives its time
// in ms since the epoch, or -1.
constexpr const char* kFirstPaint = R"(
  const find = () => performance.getEntriesByName('first-contentful-paint')[0];
  let entry = find();
  for (let i = 0; !entry && i < 500; ++i) { await new Promise(r => setTimeout(r, 10)); entry = find(); }
  return entry ? performance.timeOrigin + entry.startTime : -1;
)";

}  // namespace bench
