// The page's first paint, read the same way in the Studio and in the bare floor window.
#pragma once

namespace bench {

// A function body: waits (up to 5 s) for the first-contentful-paint entry and gives the page's
// milestones in ms since the epoch: {origin: the navigation's start, html: the whole HTML
// received (0 when the page came without a request), parsed: DOMContentLoaded over (the page's
// deferred and module scripts have run by then), paint: the first paint (-1 when none)}.
constexpr const char* kPaintMilestones = R"(
  const find = () => performance.getEntriesByName('first-contentful-paint')[0];
  let entry = find();
  for (let i = 0; !entry && i < 500; ++i) { await new Promise(r => setTimeout(r, 10)); entry = find(); }
  const origin = performance.timeOrigin;
  const navigation = performance.getEntriesByType('navigation')[0];
  return JSON.stringify({
    origin,
    html: navigation && navigation.responseEnd > 0 ? origin + navigation.responseEnd : 0,
    parsed: navigation && navigation.domContentLoadedEventEnd > 0 ? origin + navigation.domContentLoadedEventEnd : 0,
    paint: entry ? origin + entry.startTime : -1,
  });
)";

}  // namespace bench
