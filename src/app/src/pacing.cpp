/*
 * Formats a step's turbo tenths as a label: 20 gives X2, 15 gives X1.5.
 */
#include <vlk/app/pacing.hpp>

#include <fmt/format.h>

namespace vlk::app {

std::string turbo_label(int step) {
  const int tenths = turbo_tenths(step);
  if (tenths % 10 == 0) return fmt::format("X{}", tenths / 10);
  return fmt::format("X{}.{}", tenths / 10, tenths % 10);
}

}  // namespace vlk::app
