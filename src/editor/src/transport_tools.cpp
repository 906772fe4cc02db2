// The commands of the editor's rail, road, station and demolish tools: the game's own player
// commands, with stations oriented and demolitions chosen by dry runs on the document.
#include <vlk/editor/transport_tools.hpp>

#include <cstdint>
#include <limits>

#include <vlk/core/log.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::editor {

namespace {

using sim::transport::MapLayers;
using sim::transport::Network;
using sim::transport::StopTable;
using sim::transport::TrackTool;

// Caps the walk in drag_line at 127 steps per direction, so every walk ends even where no map edge
// stops it.
constexpr int kMaxDragSteps = 127;
// Track layers reach only level 11, while cell stacks reach level 15, so the two limits can't be
// swapped. This one bounds tunnel levels and track sprite reads.
constexpr int kTopTrackLevel = static_cast<int>(MapLayers::kDrLevels) - 1;
constexpr int kTopCellLevel = static_cast<int>(MapLayers::kDbLevels) - 1;
// Also used for levels above the track layers, so demolish_candidates needs just one test for "no
// track piece here".
constexpr std::uint8_t kNoSprite = 0xFF;
// Sprites of kind 7 that are road tunnel mouths rather than road pieces.
constexpr std::uint8_t kRoadTunnelA = 0x79;
constexpr std::uint8_t kRoadTunnelB = 0x7B;

bool on_map(MapCell cell) noexcept { return MapLayers::inside(cell.x, cell.y); }

// The result may lie off the map, so callers test it with on_map before they use it. Directions
// run 0..7, and (dir + 4) & 7 is the opposite one.
MapCell step(const sim::transport::Tables& tables, MapCell cell, int dir) {
  const sim::transport::Cell next = sim::transport::neighbour(tables, cell.x, cell.y, dir);
  return MapCell{next.x, next.y};
}

// Squared distance of two cells' screen positions (32x + 16(y & 1), 8y).
std::int64_t screen_distance(MapCell a, MapCell b) noexcept {
  // Odd rows sit half a cell (16) to the right. From (3, 4) to (3, 5) the positions are (96, 32)
  // and (112, 40), which gives 16 * 16 + 8 * 8 = 320.
  const std::int64_t dx = (32 * std::int64_t{a.x} + 16 * (a.y & 1)) - (32 * std::int64_t{b.x} + 16 * (b.y & 1));
  const std::int64_t dy = 8 * (std::int64_t{a.y} - b.y);
  return dx * dx + dy * dy;
}

// Type bits 4..6 and orientation bits 4..5 of a stop record's byte 3.
int stop_type(const StopTable& table, std::size_t record) { return (table.byte(record, 3) >> 4) & 7; }

// Takes the level from the station's own record (byte 2), and turns the recorded cell back into
// the cursor cell that the tool expects. The index must name an existing record.
sim::cmd::StationTool removal_of_station(const Network& net, int station) {
  const auto record = static_cast<std::size_t>(station);
  const MapCell cursor = station_cursor(net, station);
  const int level = net.stations.byte(record, 2);
  return sim::cmd::StationTool{0, stop_type(net.stations, record), 1, cursor.x, cursor.y - 2 * level, level, 0};
}

// The track tools a piece kind is removed with, and whether slope removals come first.
struct Removal {
  bool slopes = true;
  std::vector<TrackTool> tools;
};

// The order of the tools matters: demolish_command takes the first candidate that passes its dry
// run. Kinds 4 and 8 get slope removals only, and a kind not listed here gets the slopes and then
// every tool.
Removal removal_for(int kind, std::uint8_t sprite) {
  switch (kind) {
    case 1:
    case 9:
      return {false, {TrackTool::rail, TrackTool::bridge_rail}};
    case 12:
    case 13:
      return {false, {TrackTool::rail, TrackTool::road}};
    case 6:
      return {false, {TrackTool::road, TrackTool::bridge_road}};
    case 7:
      // Kind 7 covers both road pieces and tunnel mouths, so the kind alone can't pick the tool
      // and the sprite has to decide.
      if (sprite == kRoadTunnelA || sprite == kRoadTunnelB) return {false, {TrackTool::tunnel_road}};
      return {false, {TrackTool::road, TrackTool::bridge_road}};
    case 2:
    case 3:
      return {false, {TrackTool::monorail}};
    case 5:
      return {false, {TrackTool::tunnel_rail}};
    case 4:
    case 8:
      return {true, {}};
    default:
      return {true,
              {TrackTool::rail, TrackTool::road, TrackTool::monorail, TrackTool::bridge_rail, TrackTool::bridge_road,
               TrackTool::tunnel_rail, TrackTool::tunnel_road}};
  }
}

// Tunnels must be tested first, because axis_only is true for them too and would give them four
// directions instead of two.
std::vector<std::int32_t> removal_directions(TrackTool tool) {
  if (sim::transport::is_tunnel(tool)) return {1, 3};
  if (axis_only(tool)) return {1, 3, 5, 7};
  return {0, 1, 2, 3, 4, 5, 6, 7};
}

bool dry_run_passes(const Document& doc, const sim::cmd::StationTool& command) {
  return doc.try_command(SimCommand{command}).result.ok();
}

}  // namespace

// True for tools that may run only in the odd directions 1, 3, 5 and 7. Rail, monorail and
// bridge_rail may use all eight.
bool axis_only(TrackTool tool) noexcept {
  return tool == TrackTool::road || tool == TrackTool::tunnel_rail || tool == TrackTool::tunnel_road ||
         tool == TrackTool::bridge_road;
}

// Walks from start in each allowed direction and keeps the cell that is nearest to the target on
// screen. When start equals target, or no step stays on the map, the result keeps dir -1 and 0
// steps. The bool parameter hides the function of the same name in here.
DragLine drag_line(const sim::transport::Tables& tables, MapCell start, MapCell target, bool axis_only) {
  DragLine line{-1, 0, start};
  if (start == target) return line;
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  for (int dir = 0; dir < 8; ++dir) {
    if (axis_only && dir % 2 == 0) continue;
    MapCell at = start;
    for (int steps = 1; steps <= kMaxDragSteps; ++steps) {
      const MapCell next = step(tables, at, dir);
      if (!on_map(next) || next == at) break;
      at = next;
      const std::int64_t distance = screen_distance(at, target);
      // The strict comparison settles ties: the lower direction wins, and within one direction the
      // shorter drag.
      if (distance < best) {
        best = distance;
        line = DragLine{dir, steps, at};
      }
    }
  }
  return line;
}

// A press without movement passes on dir -1 and 0 steps from drag_line unchanged.
sim::cmd::TrackDrag track_drag_command(const sim::transport::Tables& tables, TrackTool tool, bool remove,
                                       MapCell start, MapCell target, int level) {
  const DragLine line = drag_line(tables, start, target, axis_only(tool));
  sim::cmd::TrackDrag drag;
  drag.tool = static_cast<std::int32_t>(tool);
  drag.remove = remove ? 1 : 0;
  drag.x = start.x;
  // Commands carry a row shifted up by two per level: row 20 at level 3 becomes 14.
  // station_footprint adds the 2 * level back, so both sides must use the same formula.
  drag.ys = start.y - 2 * level;
  drag.view_level = level;
  drag.tunnel_level = std::clamp(level, 0, kTopTrackLevel);
  drag.dir = line.dir;
  drag.steps = line.steps;
  drag.connect = 0;
  drag.height = -1;
  return drag;
}

// The connect flag is dropped for removals, whatever the caller passes.
sim::cmd::TrackSlope slope_command(bool road, int variant, bool remove, MapCell cell, int level, bool connect) {
  return sim::cmd::TrackSlope{road ? 1 : 0,           variant, remove ? 1 : 0, cell.x, cell.y - 2 * level, level,
                              connect && !remove ? 1 : 0};
}

sim::cmd::StationTool station_command(bool bus, int type, bool remove, MapCell cell, int level) {
  return sim::cmd::StationTool{bus ? 1 : 0, type, remove ? 1 : 0, cell.x, cell.y - 2 * level, level, 0};
}

// The search ends at the first inactive record, so it relies on active records standing together
// at the front of the table.
std::optional<int> bus_stop_at(const Network& net, MapCell cell, int level) {
  for (std::size_t i = 0; i < net.bus_stops.count(); ++i) {
    if (!net.bus_stops.active(i)) break;
    if (net.bus_stops.byte(i, 0) == cell.x && net.bus_stops.byte(i, 1) == cell.y && net.bus_stops.byte(i, 2) == level)
      return static_cast<int>(i);
  }
  return std::nullopt;
}

// The record holds the third cell of a row of five, while commands name the first one. Two steps
// against the row direction lead there; station_footprint walks the same row forwards.
MapCell station_cursor(const Network& net, int station) {
  const auto record = static_cast<std::size_t>(station);
  const int orientation = (net.stations.byte(record, 3) >> 4) & 3;
  const int back = (kRowDirection[static_cast<std::size_t>(orientation)] + 4) & 7;
  MapCell cell{net.stations.byte(record, 0), net.stations.byte(record, 1)};
  cell = step(net.tables, cell, back);
  return step(net.tables, cell, back);
}

std::optional<sim::cmd::StationStage> stage_command(const Network& net, MapCell cell, int level, bool expand) {
  const std::optional<int> station = station_at(net, cell, level);
  if (!station) return std::nullopt;
  return sim::cmd::StationStage{*station, expand ? 1 : 0, level};
}

// A bus stop covers one cell. A station covers two parallel rows of five, the second one step
// along the track direction. Cells off the map are left out, so the result can hold fewer than ten
// or be empty.
std::vector<MapCell> station_footprint(const sim::transport::Tables& tables, const sim::cmd::StationTool& command) {
  const MapCell start{command.x, command.ys + 2 * command.view_level};
  std::vector<MapCell> cells;
  if (command.bus != 0) {
    if (on_map(start)) cells.push_back(start);
    return cells;
  }
  const auto orientation = static_cast<std::size_t>(command.type & 3);
  const int along = kRowDirection[orientation];
  for (MapCell row : {start, step(tables, start, kTrackDirection[orientation])}) {
    for (int i = 0; i < 5; ++i) {
      if (i > 0) row = step(tables, row, along);
      if (on_map(row)) cells.push_back(row);
    }
  }
  return cells;
}

// A removal looks up the stop under the pointer and isn't dry-run here. A placement is returned
// only after its dry run passes; nullopt means that nothing was found or nothing fits.
std::optional<sim::cmd::StationTool> auto_station_command(const Document& doc, bool bus, int type, MapCell pointer,
                                                          int level, bool remove) {
  const Network& net = doc.network();
  if (remove) {
    if (bus) {
      const std::optional<int> stop = bus_stop_at(net, pointer, level);
      if (!stop) return std::nullopt;
      return station_command(true, stop_type(net.bus_stops, static_cast<std::size_t>(*stop)), true, pointer, level);
    }
    const std::optional<int> station = station_at(net, pointer, level);
    if (!station) return std::nullopt;
    const MapCell cursor = station_cursor(net, *station);
    return station_command(false, stop_type(net.stations, static_cast<std::size_t>(*station)), true, cursor, level);
  }
  const sim::cmd::StationTool direct = station_command(bus, type & 7, false, pointer, level);
  if (dry_run_passes(doc, direct)) return direct;
  // Turns through all four orientations, starting with the requested one, and keeps bit 2 of the
  // type: type 6 tries 6, 7, 4, 5. The first round isn't a repeat of the direct try, because its
  // cell is shifted so that the pointer falls on the middle of the station's second row.
  for (int k = 0; k < 4; ++k) {
    const int orientation = (type + k) & 3;
    MapCell cell = step(net.tables, pointer, (kTrackDirection[static_cast<std::size_t>(orientation)] + 4) & 7);
    if (!bus) {
      const int back = (kRowDirection[static_cast<std::size_t>(orientation)] + 4) & 7;
      cell = step(net.tables, step(net.tables, cell, back), back);
    }
    if (!on_map(cell)) continue;
    const sim::cmd::StationTool candidate = station_command(bus, (type & 4) | orientation, false, cell, level);
    if (dry_run_passes(doc, candidate)) return candidate;
  }
  return std::nullopt;
}

// Lists commands from the most specific to the most general, without testing them. Off-map cells
// and levels outside the cell stack give an empty list.
std::vector<Command> demolish_candidates(const Document& doc, MapCell cell, int level, Strictness strictness) {
  std::vector<Command> candidates;
  if (!on_map(cell) || level < 0 || level > kTopCellLevel) return candidates;
  const Network& net = doc.network();
  const int ys = cell.y - 2 * level;
  if (const std::optional<int> station = station_at(net, cell, level)) {
    candidates.emplace_back(SimCommand{removal_of_station(net, *station)});
  }
  if (const std::optional<int> stop = bus_stop_at(net, cell, level)) {
    candidates.emplace_back(
        SimCommand{station_command(true, stop_type(net.bus_stops, static_cast<std::size_t>(*stop)), true, cell, level)});
  }
  const std::uint8_t sprite = level <= kTopTrackLevel ? net.map.track_sprite(cell.x, cell.y, level) : kNoSprite;
  if (sprite != kNoSprite) {
    // Removing a portal piece is offered only under format_only, ahead of the track removals for
    // the same sprite.
    if (sprite == kPortalPiece && strictness == Strictness::format_only) {
      candidates.emplace_back(SetPortal{cell.x, cell.y, level, 1});
    }
    const Removal removal = removal_for(net.tables.track_kind(sprite), sprite);
    if (removal.slopes) {
      for (const bool road : {false, true}) candidates.emplace_back(SimCommand{slope_command(road, 1, true, cell, level, false)});
    }
    for (const TrackTool tool : removal.tools) {
      // The piece's direction isn't worked out. One drag of zero steps is listed per direction and
      // the dry run picks: a kind 6 piece gives 4 road and 4 bridge_road drags.
      for (const std::int32_t dir : removal_directions(tool)) {
        sim::cmd::TrackDrag drag;
        drag.tool = static_cast<std::int32_t>(tool);
        drag.remove = 1;
        drag.x = cell.x;
        drag.ys = ys;
        drag.view_level = level;
        // Needs no clamp, since a sprite is found only at levels up to kTopTrackLevel.
        drag.tunnel_level = level;
        drag.dir = dir;
        drag.steps = 0;
        drag.connect = 0;
        drag.height = -1;
        candidates.emplace_back(SimCommand{drag});
      }
    }
  }
  // The general demolition stays last, so it is used only when no specific removal works.
  candidates.emplace_back(SimCommand{sim::cmd::Demolish{cell.x, cell.y, level}});
  return candidates;
}

// Returns the first candidate whose dry run succeeds and also lists cells. One that is accepted
// but touches no cell is skipped, so that the search goes on to a later candidate.
std::optional<Command> demolish_command(const Document& doc, MapCell cell, int level, Strictness strictness) {
  for (const Command& candidate : demolish_candidates(doc, cell, level, strictness)) {
    const CommandPreview preview = doc.try_command(candidate);
    if (!preview.result.ok() || preview.cells.empty()) continue;
    VLK_LOG_DEBUG("editor.cmd", "demolish ({}, {}) L{}: {}", cell.x, cell.y, level,
                  log::untrusted(to_string(candidate), 256));
    return candidate;
  }
  return std::nullopt;
}

}  // namespace vlk::editor
