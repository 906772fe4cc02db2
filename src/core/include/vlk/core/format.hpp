#pragma once
// The one place that names the formatting library. g++ 12 ships no <format>, so {fmt} stands in
// for it; code formats through vlk::fmt (an alias of the library's namespace).
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace vlk {
namespace fmt = ::fmt;
}  // namespace vlk
