/*
 * Plans, places and removes the lines of the two super projects. A command is checked first and
 * then replayed on a copy of the network; the copy and the changed project record are stored
 * together at the end, so a refusal leaves the map and the game state as they were. The record
 * keeps the pick point, while commands and the drawn line use the start cell six rows below it.
 * Setting needs a project in state 0, so an existing line has to be cleared before it can be
 * placed anew.
 */
#include <vlk/editor/super_project.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/super_projects.hpp>

namespace vlk::editor {

namespace {

using sim::SuperProject;
using sim::transport::MapLayers;
using sim::transport::Network;

// The pick point lies six rows above the line's first cell.
constexpr int kStartRow = 6;
// The most cells a line is taken up over.
constexpr int kMaxLineCells = 257;
// The sprites that count as the line's rail one level above the guideway; clear_cell leaves any
// other sprite there alone.
constexpr std::array<std::uint8_t, 6> kRailPieces = {0x41, 0x43, 0x45, 0x47, 0x1C, 0x08};

// Logs before the message is moved into the result.
Result refuse_logged(Refusal refusal, std::string message) {
  VLK_LOG_WARN("editor.cmd", "{}", message);
  return refuse(refusal, std::move(message));
}

// Run before a project number is used as an index into the two records and their vehicle slots.
bool valid_project(int project) noexcept { return project == 0 || project == 1; }

std::int16_t i16(int v) noexcept { return static_cast<std::int16_t>(v); }

// Writes a track sprite when it differs; false when the track catalogue had no room.
bool put_track(MapLayers& map, int x, int y, int level, std::uint8_t sprite) {
  return map.track_sprite(x, y, level) == sprite || map.set_track_sprite(x, y, level, sprite);
}

// Takes one cell of a line up: its rail above the guideway, the guideway, and with `supports` the
// pillars below when nothing but pillars and support stops stands there.
bool clear_cell(MapLayers& map, int x, int y, int level, bool supports) {
  bool ok = true;
  // The rail lies one level above the guideway, so a line on level 3 has its rail on level 4.
  const std::uint8_t rail = map.track_sprite(x, y, level + 1);
  if (std::find(kRailPieces.begin(), kRailPieces.end(), rail) != kRailPieces.end())
    ok = put_track(map, x, y, level + 1, MapLayers::kNoSprite) && ok;
  const std::uint8_t guideway = map.track_sprite(x, y, level);
  // Only the guideway sprites 0x64..0x67 are removed. A cell that holds something else on this
  // level keeps it, and its pillars are still looked at.
  if (guideway >= 0x64 && guideway <= 0x67) ok = put_track(map, x, y, level, MapLayers::kNoSprite) && ok;
  if (!supports || level <= 0) return ok;
  const auto support = [](std::uint8_t s) {
    return s == sim::transport::kProjectPillar || s == sim::transport::kSupportStop;
  };
  // Looks at the whole column before removing any of it: one foreign sprite, such as a road's
  // track on level 0, keeps all the pillars of this cell.
  for (int below = 0; below < level; ++below) {
    const std::uint8_t s = map.track_sprite(x, y, below);
    if (s != MapLayers::kNoSprite && !support(s)) return ok;
  }
  for (int below = 0; below < level; ++below)
    if (support(map.track_sprite(x, y, below))) ok = put_track(map, x, y, below, MapLayers::kNoSprite) && ok;
  return ok;
}

}  // namespace

// Takes the start cell, not the pick point: start row 6 is tested as pick row 0.
bool allowed_project_start(int flag, int x, int y) noexcept {
  return (flag == 0 || flag == 1) && sim::transport::valid_pick_point(flag, x, y - kStartRow);
}

// A dry run for showing the line: the replay builds on a copy, with no limit of cells (-1), and
// only the cells it built and whether it was blocked come back. A bad argument or a site without a
// level gives an empty result.
ProjectLine project_line_cells(const Network& net, int project, int flag, int x, int y) {
  if (!valid_project(project) || !allowed_project_start(flag, x, y)) return {};
  const int level = sim::transport::project_level(net, flag, x, y);
  if (level < 0) return {};
  SuperProject record;
  record.flag = i16(flag);
  record.level = i16(level);
  record.px = i16(x);
  record.py = i16(y - kStartRow);
  Network copy = net;
  const sim::transport::ReplayResult replay = sim::transport::project_replay(copy, record, project, -1);
  return ProjectLine{replay.built, replay.blocked};
}

namespace detail {

// State 0 only stores the start, state 1 builds up to `cells` cells, and state 2 builds the whole
// line and completes the project. `cells` is range-checked for every state but used for state 1
// alone.
Result run_super_project(const SetSuperProject& command, Network& net, sim::GameState& state) {
  const auto [project, flag, x, y, wanted, cells] = command;
  if (!valid_project(project) || !allowed_project_start(flag, x, y) || wanted < 0 || wanted > 2 || cells < 0 ||
      cells > 256) {
    return refuse_logged(Refusal::invalid_argument,
                         fmt::format("set_super_project project {} flag {} start ({}, {}) state {} cells {}: project "
                                     "0..1, flag 0..1, start on row 6 or column {} (rows 7..126), state 0..2, cells "
                                     "0..256",
                                     project, flag, x, y, wanted, cells, flag == 0 ? 127 : 0));
  }
  const auto p = static_cast<std::size_t>(project);
  // Works on a copy of the record, which is written back only on success; fields not set below
  // keep their values.
  SuperProject record = state.super_projects[p];
  if (record.state != 0) {
    return refuse_logged(Refusal::invalid_argument,
                         fmt::format("set_super_project {}: the project is in state {}; clear it first", project,
                                     record.state));
  }
  record.flag = i16(flag);
  record.px = i16(x);
  record.py = i16(y - kStartRow);
  // (hx, hy) begins at the start cell. After a replay it tells how far the line came, and clearing
  // walks from the start up to it.
  record.hx = i16(x);
  record.hy = i16(y);
  record.level = i16(sim::transport::project_level(net, flag, x, y));
  // Without a positive level there is no line to survey, and the record keeps its previous cost
  // lines.
  if (record.level > 0) {
    const sim::transport::ProjectSurvey survey = sim::transport::project_survey(net, flag, record.px, record.py);
    record.lines = sim::transport::project_cost(project, survey, false, sim::Currency::dm).lines;
  }
  // Ends before the site checks: a start on an unsuitable site is stored too, with its negative
  // level, and the network stays untouched.
  if (wanted == 0) {
    state.super_projects[p] = record;
    VLK_LOG_DEBUG("editor.cmd", "set_super_project {}: state 0, P ({}, {}) flag {} L {}", project, record.px,
                  record.py, flag, record.level);
    return {};
  }
  if (record.level < 0) {
    return refuse_logged(Refusal::sim_refused,
                         fmt::format("set_super_project {} start ({}, {}) flag {}: the site is unsuitable (no free level "
                                     "3 / 4 along the line, message 0x39)",
                                     project, x, y, flag));
  }
  // With two projects, 1 - p is the other one. Its state is not asked, so a start that is merely
  // stored for it counts as well.
  const SuperProject& other = state.super_projects[1 - p];
  if (other.flag == record.flag && other.px == record.px && other.py == record.py) {
    return refuse_logged(Refusal::invalid_argument,
                         fmt::format("set_super_project {}: the other project has the same direction and start (the "
                                     "original's ACCEPT refuses that)",
                                     project));
  }
  const unsigned slot = sim::transport::kProjectSlot[p];
  // Only a finished project takes its vehicle slot; model 0 marks the slot as empty.
  if (wanted == 2 && net.vehicles[slot].model != 0) {
    return refuse_logged(Refusal::invalid_argument,
                         fmt::format("set_super_project {}: slot {} is not empty", project, slot));
  }
  Network copy = net;
  const sim::transport::ReplayResult replay =
      sim::transport::project_replay(copy, record, project, wanted == 1 ? cells : -1);
  if (wanted == 2) {
    // A finished line must have reached the edge. In state 1 a blocked line is accepted and waits
    // where it stopped.
    if (!replay.edge) {
      return refuse_logged(Refusal::sim_refused,
                           fmt::format("set_super_project {}: the line is blocked at ({}, {}) after {} cells; it cannot "
                                       "be finished on this map",
                                       project, record.hx, record.hy, replay.built));
    }
    sim::transport::project_complete(copy, project, record);
  }
  record.state = i16(wanted);
  // From here on nothing can refuse, so the network and the record change together.
  net = std::move(copy);
  state.super_projects[p] = record;
  VLK_LOG_DEBUG("editor.cmd", "set_super_project {}: state {}, S ({}, {}) flag {} L {}, {} cells built{}", project,
                wanted, x, y, flag, record.level, replay.built, replay.blocked ? ", waits at a blocked cell" : "");
  return {};
}

Result run_super_project(const ClearSuperProject& command, Network& net, sim::GameState& state) {
  const int project = command.project;
  if (!valid_project(project)) {
    return refuse_logged(Refusal::invalid_argument, fmt::format("clear_super_project {}: project 0..1", project));
  }
  const auto p = static_cast<std::size_t>(project);
  SuperProject record = state.super_projects[p];
  // Turns the stored pick point back into the start cell, the reverse of the subtraction made when
  // the project was set.
  const int sx = record.px;
  const int sy = record.py + kStartRow;
  // Without a built line there is nothing to take up, and only the record is reset below.
  if ((record.state == 1 || record.state == 2) && record.level > 0) {
    // The line comes up on a copy: a track catalogue without room for a changed row leaves the map
    // and the record as they were instead of half a line.
    Network copy = net;
    MapLayers& map = copy.map;
    const int level = record.level;
    const int step = sim::transport::project_direction(record.flag);
    // Directions run 0..7, so adding 4 turns about: step 6 gives 10 & 7 = 2. The cell behind the
    // start is cleared as well, but its pillars stay.
    const sim::transport::Cell before = sim::transport::neighbour(copy.tables, sx, sy, (step + 4) & 7);
    bool ok = true;
    if (MapLayers::inside(before.x, before.y)) ok = clear_cell(map, before.x, before.y, level, false) && ok;
    if (MapLayers::inside(sx, sy)) {
      sim::transport::Cell cell{sx, sy};
      for (int n = 0; n < kMaxLineCells; ++n) {
        // The start cell (n = 0) keeps what stands below it. The call comes before `&& ok`, so a
        // failure does not skip the remaining cells.
        ok = clear_cell(map, cell.x, cell.y, level, n > 0) && ok;
        // Tested after clearing, so that the last built cell is taken up too. If the walk never
        // meets it, the map edge or the cell limit ends the loop.
        if (cell.x == record.hx && cell.y == record.hy) break;
        cell = sim::transport::neighbour(copy.tables, cell.x, cell.y, step);
        if (!MapLayers::inside(cell.x, cell.y)) break;
      }
    }
    if (!ok) {
      return refuse_logged(Refusal::catalogue_full,
                           fmt::format("clear_super_project {}: the track catalogue is full", project));
    }
    net = std::move(copy);
  }
  // Only state 2 filled the slot; in state 1 a vehicle there does not belong to this project and
  // must stay.
  if (record.state == 2) net.vehicles[sim::transport::kProjectSlot[p]] = sim::transport::Vehicle{};
  record.state = 0;
  // Level -1 marks the record as having no line. The direction and pick point remain, so the start
  // is still known after clearing.
  record.level = -1;
  record.hx = i16(sx);
  record.hy = i16(sy);
  state.super_projects[p] = record;
  VLK_LOG_DEBUG("editor.cmd", "clear_super_project {}", project);
  return {};
}

}  // namespace detail

}  // namespace vlk::editor
