// Where the HQ overlay goes: the lower right corner of a monitor, kept inside its left and
// top edges. Pure arithmetic on physical pixels, no window system.
#pragma once

#include <cstdint>

namespace pelmox::main {

// The overlay's size and margins in logical pixels.
inline constexpr double kHqOverlayWidth = 372;
inline constexpr double kHqOverlayHeight = 128;
inline constexpr double kHqOverlayRightMargin = 22;
inline constexpr double kHqOverlayBottomMargin = 64;

// A monitor's full rectangle in physical pixels and its scale factor (dpi / 96).
struct MonitorArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  double scale = 1.0;
};

struct PhysicalPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPoint&) const = default;
};

// `logical` x `scale`, rounded half away from zero and clamped to the 32-bit range;
// a product that is not a number gives 0.
std::int32_t scale_to_physical(double logical, double scale);

// The overlay's top-left corner on `monitor`.
PhysicalPoint hq_overlay_position(const MonitorArea& monitor);

}  // namespace pelmox::main
