#pragma once
// The stages of a train station: a new station has its building row and one platform track; each
// expansion adds rows of platform tracks and buildings across the track, each reduction takes them
// away again. A station's stage lives only in its platform word (record bytes 58 and 59), whose
// 2-bit field f describes row f + 1: 0 absent, 1 platform track, 3 building, 2 present but not
// drawn. This header runs a stage (the new word, the checks of the rows to be built and the
// drawing or erasing of the rows in the map), sells expansions and reductions, draws the access
// shafts of low stations and bus stops, and lists the extra cells that the larger country
// stations show.
//
// A stage changes a station's platform cells: a caller that keeps a `MoveIndex` (route.hpp)
// builds a new one after every stage run or `apply_station_stage` that did not refuse.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/vehicles.hpp>

namespace vlk::sim::transport {

// Stage run codes of `station_stage`.
enum class StageCode : int { create = 0, erase = 1, expand = 2, reduce = 3 };

// Refusals of `station_stage`.
inline constexpr int kStageCheckFailed = -21;  // cells off the map, over water, not free or holding foreign track
inline constexpr int kStageNotAtGround = -22;
inline constexpr int kStageCannotExpand = -23;
inline constexpr int kStageCannotReduce = -24;

// A cell the map drawing adds for a larger country station.
struct MirroredStationCell {
  int x = 0;
  int y = 0;
  int level = 0;
  std::uint8_t sprite = 0xFF;  // 255: none
  int piece = -1;              // -1: none
  bool operator==(const MirroredStationCell&) const = default;
};

// Runs a stage without money: creates (stage 1), erases (2), expands (3 or 4) or reduces (5 or 6)
// the station's rows in the map and writes its new platform word. Returns the stage, or one of the
// refusals above, with the word and the map as they were (a station index outside the table or an
// unknown code is logged and refused as a failed check). `view_level` is the level the player
// views (for the free-cell tests).
int station_stage(Network& net, std::size_t station, StageCode code, int view_level);

// Expands (`expand`) or reduces a train station by one stage: checks, prices, books (unless
// `free`) and redraws it. `amount` is the amount booked; `slot` is always -1.
ActionResult apply_station_stage(Network& net, GameState& state, std::size_t station, bool expand, int view_level,
                                 bool free);

// The land price of the station's area at its anchor: 5 x 1 when the network's tool variant points
// along one axis (variant & 3 is 0 or 3), else 1 x 5; 0 for an index outside the table.
std::int32_t station_land(const Network& net, std::size_t station);

// The extra cells of the larger country stations (`tweak.larger_country_station`): for every
// small station with the country word 53, its building and platform cells mirrored across.
std::vector<MirroredStationCell> country_station_mirror(const Network& net);

// Builds (or removes) the access shaft above a station or bus-stop cell below level 3 that lies
// under the ground.
void shaft(Network& net, int x, int y, int level, bool remove);

namespace detail {

// A station's geometry from its record: row r, cell j (0..4, cell 2 in the anchor's column) lies
// r steps in direction `c` from the anchor and |j - 2| steps along direction `a`.
struct Geometry {
  int type = 0;  // record byte 3 >> 4
  int o = 0;     // type & 3
  int a = 0;     // direction along the rows (program-file table)
  int c = 0;     // direction from row to row (record byte 3 & 15)
  int level = 0;
  Cell anchor;
  bool operator==(const Geometry&) const = default;
};

Geometry station_geometry(const Network& net, std::size_t station);
Cell row_cell(const Network& net, const Geometry& g, int r, int j);
// Draws (or erases, `removing`) row r with row template t, given the station's platform word.
void stamp_row(Network& net, const Geometry& g, int r, int t, bool removing, std::uint16_t word);

}  // namespace detail

}  // namespace vlk::sim::transport
