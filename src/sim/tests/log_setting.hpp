#pragma once
// Sets the log up for one test (module levels and the level of the ring of recent lines that
// LogCapture reads) and back to the defaults afterwards.
#include <gtest/gtest.h>

#include <vlk/core/log.hpp>

namespace vlk::sim::testing {

class LogSetting {
 public:
  LogSetting(const char* levels, log::Level ring_level) {
    log::Config config;
    config.levels = levels;
    config.recent_level = ring_level;
    config.read_env = false;
    EXPECT_TRUE(log::init(config, nullptr));
  }
  ~LogSetting() {
    log::Config config;
    config.read_env = false;
    log::init(config, nullptr);
  }
  LogSetting(const LogSetting&) = delete;
  LogSetting& operator=(const LogSetting&) = delete;
};

}  // namespace vlk::sim::testing
