// Commands and tables for tests that play the synthetic edition's playable map (MAP01) with the
// synthetic program file, the way the player's tools issue them.
#pragma once

#include <filesystem>
#include <span>

#include <vlk/app/gamedata/game_data.hpp>
#include <vlk/content/fixtures.hpp>
#include <vlk/content/synthetic_map.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/world/exe_tables.hpp>

namespace vlk::app::playable_kit {

inline constexpr int kGround = content::fixtures::playable::kGround;

// The synthetic program file's tables, read once.
inline const world::GameTables& synthetic_tables() {
  static const world::GameTables kTables = [] {
    const world::fixtures::SyntheticExe exe = content::fixtures::synthetic_exe();
    const formats::KnownExe row = exe.known();
    return world::read_exe_tables(exe.bytes, "_.EXE", std::span(&row, 1));
  }();
  return kTables;
}

// The playable map written into `folder`, as the new-game list names it.
inline MapEntry write_playable_entry(const std::filesystem::path& folder) {
  content::fixtures::write_playable_map(folder);
  MapEntry map;
  map.scenario = content::fixtures::kPlayableMap;
  map.folder = folder;
  map.name = "ZWEI STAEDTE";
  return map;
}

// A drag of `cells` cells from `from` in direction 3 with the rail (tool 0) or road (tool 1) tool.
inline sim::cmd::TrackDrag drag(int tool, sim::transport::Cell from, int cells) {
  sim::cmd::TrackDrag d;
  d.tool = tool;
  d.x = from.x;
  d.ys = from.y - 2 * kGround;
  d.view_level = kGround;
  d.dir = 3;
  d.steps = cells - 1;
  return d;
}

// A type-0 station or bus stop whose building stands at `building`, beside the track or road.
inline sim::cmd::StationTool station_at(sim::transport::Cell building, bool bus) {
  sim::cmd::StationTool s;
  s.bus = bus ? 1 : 0;
  s.x = building.x;
  s.ys = building.y - 2 * kGround;
  s.view_level = kGround;
  return s;
}

}  // namespace vlk::app::playable_kit
