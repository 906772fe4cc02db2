#pragma once
// The common ground of the construction tools: what a track piece number means to a tool (its
// kinds and open sides), writing one piece into the map with the supports under it and the cell
// sprites around it, the sides of a piece that still meet track, the rail (AP) and road (PB)
// junction records, the station platform lookup and the occupancy and clearance tests. The
// meaning of the piece numbers comes from the program file's tables.
//
// Changing track under a station or stop place does not touch the records; a caller that changes
// a stop's place, level, orientation or platform rebuilds its `MoveIndex` (route.hpp).
#include <array>
#include <cstdint>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::sim::transport {

enum class TrackTool : std::uint8_t {
  rail = 0,
  road = 1,
  tunnel_rail = 2,
  tunnel_road = 3,
  bridge_rail = 4,
  bridge_road = 5,
  monorail = 6,
};
inline bool is_tunnel(TrackTool t) noexcept { return t == TrackTool::tunnel_rail || t == TrackTool::tunnel_road; }
inline bool is_bridge(TrackTool t) noexcept { return t == TrackTool::bridge_rail || t == TrackTool::bridge_road; }

// A pair of the DOS game's message numbers; no message when `a` is 0.
struct Message {
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  bool none() const noexcept { return a == 0; }
  bool operator==(const Message&) const = default;
};

// The track kinds a tool works with (-9: none) and its vehicle class.
struct ToolKinds {
  int main = 0;
  int slope = 0;
  int second = 0;
  int third = 0;
  int cls = 0;
  int variant = 0;
  bool operator==(const ToolKinds&) const = default;
};

struct PlatformCell {
  int station = -1;  // -1: no platform row holds the cell
  int kind = 0;
  int index = 0;
  bool operator==(const PlatformCell&) const = default;
};

enum class RecordInsert : std::uint8_t { inserted = 0, exists = 1, full = 2 };

// Five open sides (0..7), -1 for an empty entry.
using DirList = std::array<int, 5>;
inline constexpr DirList kNoDirections{-1, -1, -1, -1, -1};

// Special pieces.
inline constexpr std::uint8_t kEraseTrack = 0xFF;
inline constexpr std::uint8_t kRoadJunctionPiece = 0x8E;
inline constexpr std::uint8_t kSupportStop = 0x0F;
inline bool is_switch_piece(std::uint8_t piece) noexcept { return piece >= 0x50 && piece <= 0x5F; }
inline bool is_slope_piece(std::uint8_t piece) noexcept { return piece >= 0x70 && piece <= 0x77; }

// Results of `write_piece`.
inline constexpr int kPieceWritten = 0;
inline constexpr int kPieceRefused = -1;
// The track catalogue has no room for the changed stack: nothing was changed. Callers pass the
// cell over without counting or booking it. (The DOS game counted such a cell as built.)
inline constexpr int kPieceCatalogueFull = -2;

ToolKinds tool_kinds(TrackTool tool) noexcept;
int set_index(TrackTool tool, std::uint8_t piece) noexcept;
int piece_of_set(TrackTool tool, int row) noexcept;
// The first direction-set row equal to the first three entries of `dirs`; -1 when none.
int lookup_set(const Network& net, TrackTool tool, const DirList& dirs);
// The open sides of a piece (its direction-set row; none for a negative row).
DirList piece_sides(const Network& net, TrackTool tool, std::uint8_t piece);
// The open sides of a piece that meet track of the tool on the neighbouring cells.
DirList connected(const Network& net, TrackTool tool, std::uint8_t piece, int x, int y, int level);
void add_direction(DirList& dirs, int d) noexcept;
void remove_direction(DirList& dirs, int d) noexcept;

// Writes one piece (0xFF erases) with its supports and cell sprites: kPieceWritten,
// kPieceRefused (nothing changed) or kPieceCatalogueFull (nothing changed).
int write_piece(Network& net, const GameState& state, TrackTool tool, int x, int y, int level, std::uint8_t piece,
                int view_level);

// 254 for an empty sprite below the ground inside the map.
int occupancy(const Network& net, int x, int y, int level);
// The distance down to the nearest occupied level, level + 1 when there is none.
int clearance(const Network& net, int x, int y, int level);

PlatformCell platform_lookup(const Network& net, int x, int y, int level);

RecordInsert junction_insert(Network& net, bool road, int x, int y, int level);
bool junction_delete(Network& net, bool road, int x, int y, int level);

namespace detail {

enum class Builder : std::uint8_t {
  rail = 0,
  road = 1,
  monorail = 2,
  bridge_rail = 3,
  bridge_road = 4,
  tunnel = 5,
  station = 6,
  project = 7,
};

Builder builder_of(TrackTool tool) noexcept;
// The piece written into the levels under a track piece; -1 for none.
int support_piece(TrackTool tool) noexcept;
// Writes (or removes) the supports under a piece: 0 done or not needed, -1 refused.
int supports(Network& net, Builder builder, int piece, int x, int y, int level, bool remove,
             std::uint16_t drag_cells);
bool pillar_free(const Network& net, Builder builder, int x, int y, int level);
int buildable_class(std::uint8_t sprite) noexcept;
bool track_catalogue_nearly_full(const Network& net, int cells);

}  // namespace detail

}  // namespace vlk::sim::transport
