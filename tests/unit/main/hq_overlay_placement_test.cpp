/*
 * Checks hq_overlay_position, which places the overlay in the monitor's lower right corner. The
 * overlay's logical 372 by 128 size and its 22 by 64 margin are each scaled to physical pixels and
 * taken from the monitor's far edges, and a monitor too small for that yields its own origin. It
 * also checks how scale_to_physical rounds and clamps, and that extreme geometry neither wraps
 * around nor leaves the monitor.
 */
#include "main/hq_overlay_placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelmox::main {
namespace {

// Bounds that scale_to_physical clamps to, also used to build a monitor at the edge of the 32-bit
// range.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(HqOverlayPlacement, LowerRightCornerOfTheMonitor) {
  struct Case {
    const char* situation;
    MonitorArea monitor;
    PhysicalPoint expected;
  };
  const Case cases[] = {
      // 372+22 = 394 across, 128+64 = 192 down.
      {"full HD at scale 1", {0, 0, 1920, 1080, 1.0}, {1526, 888}},
      // 465+28 (27.5 rounds up) = 493, 160+80 = 240.
      {"full HD at scale 1.25", {0, 0, 1920, 1080, 1.25}, {1427, 840}},
      {"4K at scale 2", {0, 0, 3840, 2160, 2.0}, {3052, 1776}},
      {"second monitor to the right", {1920, 0, 2560, 1440, 1.0}, {4086, 1248}},
      {"monitor left of and above the primary", {-1280, -1024, 1280, 1024, 1.0}, {-394, -192}},
      {"monitor smaller than the overlay", {0, 0, 300, 100, 1.0}, {0, 0}},
      {"small monitor at a negative origin", {-300, -100, 300, 100, 1.0}, {-300, -100}},
      {"just wide enough", {0, 0, 394, 192, 1.0}, {0, 0}},
      // 1.5: 558, 33, 192, 96.
      {"scale 1.5", {100, 50, 1600, 900, 1.5}, {1109, 662}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hq_overlay_position(c.monitor), c.expected) << c.situation;
  }
}

// Halves round away from zero, so 27.5 gives 28 and -27.5 gives -28; overflow clamps to kMin or
// kMax, and NaN gives 0.
TEST(HqOverlayPlacement, ScalingRoundsHalfAwayFromZeroAndClamps) {
  struct Case {
    double logical;
    double scale;
    std::int32_t expected;
  };
  const Case cases[] = {
      {22, 1.25, 28},    // 27.5
      {22, -1.25, -28},  // -27.5: away from zero, not towards +infinity
      {372, 1.0, 372},        {128, 1.125, 144},
      {64, 1.0078125, 65},  // 64.5
      {372, 1e12, kMax},      {372, -1e12, kMin},
      {372, std::nan(""), 0}, {372, std::numeric_limits<double>::infinity(), kMax},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scale_to_physical(c.logical, c.scale), c.expected) << c.logical << " x " << c.scale;
  }
}

TEST(HqOverlayPlacement, ExtremeGeometryDoesNotWrapAround) {
  // A monitor at the far right of the 32-bit range: the corner stays on it.
  EXPECT_EQ(hq_overlay_position({kMax - 1000, 0, 1000, 1000, 1.0}), (PhysicalPoint{kMax - 394, 808}));
  // A nonsensical scale makes the overlay larger than any monitor: it starts at the origin.
  EXPECT_EQ(hq_overlay_position({-50, -60, 1920, 1080, 1e12}), (PhysicalPoint{-50, -60}));
  // NaN scales every size to 0, so the corner is the monitor's far corner: 10+1920 = 1930 and
  // 20+1080 = 1100.
  EXPECT_EQ(hq_overlay_position({10, 20, 1920, 1080, std::nan("")}), (PhysicalPoint{1930, 1100}));
}

}  // namespace
}  // namespace pelmox::main
