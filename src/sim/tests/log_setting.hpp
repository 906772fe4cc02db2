#pragma once
// The sim tests' name for the shared log set-up of one test (module levels and the level of the
// ring of recent lines that LogCapture reads).
#include <vlk/testing/support.hpp>

namespace vlk::sim::testing {

using LogSetting = vlk::testing::LogSetting;

}  // namespace vlk::sim::testing
