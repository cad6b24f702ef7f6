/*
 * Converts the overlay's logical size and margins to physical pixels with the monitor's scale and
 * places its top-left corner that far from the monitor's right and bottom edges, never left of or
 * above the monitor's origin.
 */
#include "main/hq_overlay_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelmox::main {
namespace {

std::int32_t clamp_to_int32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t scale_to_physical(double logical, double scale) {
  const double product = logical * scale;
  if (std::isnan(product)) return 0;
  const double rounded = std::round(product);  // half away from zero
  // The range checks run on the double before the cast, so infinite or huge products clamp instead
  // of converting.
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(rounded);
}

PhysicalPoint hq_overlay_position(const MonitorArea& monitor) {
  const std::int64_t w = scale_to_physical(kHqOverlayWidth, monitor.scale);
  const std::int64_t mx = scale_to_physical(kHqOverlayRightMargin, monitor.scale);
  const std::int64_t h = scale_to_physical(kHqOverlayHeight, monitor.scale);
  const std::int64_t my = scale_to_physical(kHqOverlayBottomMargin, monitor.scale);
  // Wide arithmetic, then back to 32 bits: a huge scale must not wrap the corner around.
  const std::int64_t x = std::max<std::int64_t>(monitor.x, std::int64_t{monitor.x} + monitor.width - (w + mx));
  const std::int64_t y = std::max<std::int64_t>(monitor.y, std::int64_t{monitor.y} + monitor.height - (h + my));
  return {clamp_to_int32(x), clamp_to_int32(y)};
}

}  // namespace pelmox::main
