#pragma once
// The editor's rules for raw transport edits: the strictness the transport, tower and demolition
// tools work under, the check that refuses what a strictness does not allow, the junction tables
// a piece needs, the executors of the raw track, portal, stop-name and junction-repair commands,
// and the cells two map states differ in.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/editor/commands.hpp>
#include <vlk/editor/result.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::editor {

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
