#pragma once
// The editor's rules for raw transport edits: the strictness the transport, tower and demolition
// tools work under, the check that refuses what a strictness does not allow, the junction tables
// a piece needs, the executors of the raw track, portal, stop-name and junction-repair commands,
// and the cells two map states differ in.
//
// The tool commands: the rail, road, station and demolish tools build the game's own player
// commands (track drags, slopes, stations, stages, demolition), so that a map edited this way
// stays buildable by the game's rules. Stations are oriented and demolitions chosen by dry runs
// on the document.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/editor/commands.hpp>
#include <vlk/editor/result.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/tables.hpp>
#include <vlk/sim/transport/trackwork.hpp>

namespace vlk::editor {

class Document;

// game_rules: only what the game's own rules allow. format_only: also what the map files can hold
// (raw track sprites and pieces, placing portals, reducing a small station, removing a portal by
// demolition, towers of 1..8 storeys whatever the city's height limit).
enum class Strictness : std::uint8_t { game_rules = 0, format_only = 1 };

// The junction table a track piece needs a record in.
enum class JunctionTable : std::uint8_t { none = 0, ap = 1, pb = 2 };

struct MapCell {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const MapCell&) const = default;
};

inline constexpr std::uint8_t kPortalPiece = 0x08;

// "game_rules" for game_rules, "format_only" for anything else.
std::string_view strictness_name(Strictness strictness) noexcept;
// SetTrackSprite, SetTrackPiece and placing a portal need format_only.
bool needs_format_tier(const Command& command) noexcept;
// The refusal text for a command the strictness does not allow; empty when it is allowed.
std::string tier_refusal(const sim::transport::Network& net, const Command& command, Strictness strictness);
// The station record is in the table, in use and of a large type (4..7).
bool large_station(const sim::transport::Network& net, int station);
// A cell inside the map with x or y in 0, 1, 126 or 127.
bool is_map_edge_cell(int x, int y) noexcept;
// AP for the rail switches 0x50..0x5F, PB for the road junction 0x8E, none otherwise.
JunctionTable junction_table(std::uint8_t sprite) noexcept;
// The cells whose MB, MR, MH or MA entries, cell sprites or track sprites differ, y outer, x inner.
std::vector<MapCell> changed_cells(const sim::transport::MapLayers& a, const sim::transport::MapLayers& b);
// The station whose platform covers the cell on that level, when its record is in use.
std::optional<int> station_at(const sim::transport::Network& net, MapCell cell, int level);

// ---- tool commands ----

// A straight drag on the staggered grid: its direction (0..7, -1 for none), its number of steps
// and the cell it ends on.
struct DragLine {
  std::int32_t dir = -1;
  std::int32_t steps = 0;
  MapCell end{};
  bool operator==(const DragLine&) const = default;
};

// The first cell of a station's two rows, by orientation 0..3, steps to the second row in this
// direction; each row runs four steps in the row direction.
inline constexpr std::array<std::int32_t, 4> kTrackDirection = {1, 7, 3, 5};
inline constexpr std::array<std::int32_t, 4> kRowDirection = {3, 5, 5, 3};

// Road, tunnels and the road bridge drag only along the axes (the odd directions).
bool axis_only(sim::transport::TrackTool tool) noexcept;
// The direction and number of steps from start whose end lies closest on screen to the target
// (ties keep the earlier direction and the fewer steps).
DragLine drag_line(const sim::transport::Tables& tables, MapCell start, MapCell target, bool axis_only);
// The game's drag command from start toward target on a level.
sim::cmd::TrackDrag track_drag_command(const sim::transport::Tables& tables, sim::transport::TrackTool tool,
                                       bool remove, MapCell start, MapCell target, int level);
// The game's slope command; `connect` only when placing.
sim::cmd::TrackSlope slope_command(bool road, int variant, bool remove, MapCell cell, int level, bool connect);
sim::cmd::StationTool station_command(bool bus, int type, bool remove, MapCell cell, int level);
// The first in-use bus-stop record at the cell and level; the scan ends at the first record not
// in use.
std::optional<int> bus_stop_at(const sim::transport::Network& net, MapCell cell, int level);
// The cell a player points at to build the station: two steps from its record's cell against its
// row direction.
MapCell station_cursor(const sim::transport::Network& net, int station);
// The stage command of the station whose platform covers the cell on that level.
std::optional<sim::cmd::StationStage> stage_command(const sim::transport::Network& net, MapCell cell, int level,
                                                    bool expand);
// The cells a station command covers (a bus stop its one cell, a train station two rows of five),
// those outside the map left out.
std::vector<MapCell> station_footprint(const sim::transport::Tables& tables, const sim::cmd::StationTool& command);
// The station tool's command: removing takes the stop or station found there; placing takes the
// pointer's cell when its dry run passes, else the first of the four orientations of the same size
// whose dry run passes. Nothing when none does.
std::optional<sim::cmd::StationTool> auto_station_command(const Document& doc, bool bus, int type, MapCell pointer,
                                                          int level, bool remove);
// The commands that could clear the cell on that level, in the order the demolish tool tries them:
// station, bus stop, portal (format_only), slopes and track drags by the piece's kind, and last
// the game's demolition. Empty outside the map or above level 15.
std::vector<Command> demolish_candidates(const Document& doc, MapCell cell, int level, Strictness strictness);
// The first candidate whose dry run is carried out and changes at least one cell.
std::optional<Command> demolish_command(const Document& doc, MapCell cell, int level, Strictness strictness);

namespace detail {

// The executors of the transport commands. Every check runs before the first change; a refused
// command leaves the network as it was.
Result run_transport(const SetTrackPiece& command, sim::transport::Network& net);
Result run_transport(const SetPortal& command, sim::transport::Network& net);
Result run_transport(const SetStopName& command, sim::transport::Network& net);
// Never refuses; records that found no room are counted in the message.
Result run_transport(const RepairJunctions& command, sim::transport::Network& net);

}  // namespace detail

}  // namespace vlk::editor
