#pragma once
// What the editor's tests build their maps from: the synthetic edition's program-file tables, the
// blank map's layers and the blank map's ground stack with another sprite on level 3.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/template.hpp>
#include <vlk/world/exe_tables.hpp>

namespace vlk::editor::testkit {

// The editor tables of the synthetic edition's program file (read once).
inline const Tables& game_tables() {
  static const Tables tables = [] {
    const world::fixtures::SyntheticExe exe = content::fixtures::synthetic_exe();
    const std::array<formats::KnownExe, 1> known = {exe.known()};
    return tables_from_game(world::read_exe_tables(exe.bytes, "_.EXE", known));
  }();
  return tables;
}

inline sim::transport::MapLayers blank_map() {
  sim::transport::MapLayers layers;
  detail::blank_layers(layers);
  return layers;
}

// 0x36 on levels 0..2, `sprite` on level 3, the given sprites above, nothing else.
inline Stack ground_stack(std::uint8_t sprite, const std::vector<std::pair<std::size_t, std::uint8_t>>& above = {}) {
  Stack stack;
  stack.fill(0xFF);
  stack[0] = stack[1] = stack[2] = 0x36;
  stack[3] = sprite;
  for (const auto& [level, s] : above) stack[level] = s;
  return stack;
}

// Sets the module levels and the level of the ring of recent lines (what LogCapture reads) for
// one test, and the defaults back afterwards.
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

}  // namespace vlk::editor::testkit
