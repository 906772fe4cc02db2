#pragma once
// The station tool: builds and removes train stations and bus stops at the map cursor. It finds the
// track level under the cursor, checks the track row and the free cells, prices and books the
// work, creates or deletes the station or bus-stop record and draws the station (through its
// first stage run) or the bus stop. With `rails` it first lays the five cells of straight rail a
// station needs; the rails and the station are built on copies of the network and the game state
// that are kept only when both succeed.
//
// Building or removing a station or bus stop changes the stop cells and moves the records after a
// removed one: a caller that keeps a `MoveIndex` (route.hpp) builds a new one after every call
// with `apply` whose result is `ok()`. Every other result leaves the records and the map as they
// were (a failed record creation changes only the money).
#include <cstdint>
#include <span>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/trackwork.hpp>

namespace vlk::sim::transport {

struct StationRequest {
  bool bus = false;  // a bus stop instead of a train station
  int type = 0;      // 0..7: bits 0..1 the orientation, bit 2 the large variant
  bool remove = false;
  int x = 0;
  int ys = 0;  // screen row: the cell at level L is (x, ys + 2 L)
  int view_level = 12;
  // Price words indexed like the program file's tool price table; they replace it where given.
  std::span<const std::int16_t> prices;
  bool rails = false;  // lay the missing straight rail first
};

// Refusal codes of `StationResult::code`.
inline constexpr int kStationNoLevel = -1;  // no track level under the cursor
inline constexpr int kStationAboveGround = -2;
inline constexpr int kStationBelowGround = -3;   // below the ground without the large type
inline constexpr int kStationNoTrack = -4;       // no usable track (or road) in the track row
inline constexpr int kStationWrongTrack = -5;    // wrong or mixed pieces in the track row
inline constexpr int kStationBuildingRow = -6;   // the building row is not free
inline constexpr int kStationNothingHere = -11;  // nothing to remove at any level
inline constexpr int kStationNoStation = -12;
inline constexpr int kStationNoBusStop = -13;
inline constexpr int kStationShaftBlocked = -30;  // a large station's anchor is not free up to the ground

// The record could not be created (table full, or one exists there already).
inline constexpr Message kStationRecordFailed{20, 38};

struct StationResult {
  int code = 0;
  Message message;
  bool refused_cash = false;
  int level = -1;
  int anchor_x = 0;
  int anchor_y = 0;        // includes 2 x level
  int record = -1;         // -1 none, -2 one exists at the cell already
  std::int32_t price = 0;  // the work without the land
  std::int32_t land = 0;
  std::int32_t booked = 0;
  int stage = 0;  // the stage run's result (a station's stage or refusal)
  bool on_monorail = false;
  int rails_built = 0;
  std::int32_t rails_cost = 0;
  bool ok() const noexcept { return code == 0 && message.none() && !refused_cash; }
};

// `free`: no cash test and no booking. `apply` false: a preview that changes nothing (the rails
// variant works on copies).
StationResult station_tool(Network& net, GameState& state, const StationRequest& req, bool free, bool apply);

// The direction (0..7) from the cursor cell of a station of `type` to its row of track: the side
// of the station that needs the five straight rails.
int station_track_side(const Tables& tables, int type);

}  // namespace vlk::sim::transport
