#pragma once
// The network's geometry as the vehicles see it, driven by the DOS game's tables: the next cell
// and direction from the track sprite under a vehicle, slopes, junction choices, blocking by
// other vehicles, the stop a car stands at, the sprite code of each car and reversing.
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/tables.hpp>

namespace vlk::sim::transport {

// Data-segment offsets of the route tables (signed bytes, 8 directions a row).
inline constexpr unsigned kRouteRail = 14296;
inline constexpr unsigned kRouteRail2 = 13848;
inline constexpr unsigned kRouteStation = 13816;
inline constexpr unsigned kRouteRoad = 13960;
inline constexpr unsigned kRouteRoad2 = 13880;
inline constexpr unsigned kRouteMonorail = 14040;
inline constexpr unsigned kRouteSlope = 15064;
inline constexpr unsigned kRouteCrossingOpen = 15136;
inline constexpr unsigned kRouteCrossingClosed = 15152;
// Slope signs (signed bytes at 4 x sprite + direction / 2).
inline constexpr unsigned kSlopeSignRail = 18782;
inline constexpr unsigned kSlopeSignRoad = 18766;
// Sprite-code tables.
inline constexpr unsigned kT40 = 15168;
inline constexpr unsigned kT58 = 15192;
inline constexpr unsigned kT5C = 15196;
inline constexpr unsigned kT60 = 15200;
inline constexpr unsigned kT74 = 15220;
inline constexpr unsigned kT7C = 15228;
inline constexpr unsigned kTC4 = 15044;
// Neighbour offsets (signed words) and track kinds (signed bytes).
inline constexpr unsigned kNeighbourDx = 674;
inline constexpr unsigned kNeighbourDy = 710;
inline constexpr unsigned kTrackKinds = 7474;

// Results of `follow`.
inline constexpr int kFollowOk = 0;
inline constexpr int kNoWay = -1;
inline constexpr int kPortal = -2;
inline constexpr int kBlocked = -3;
inline constexpr int kBlockedByWaiting = -4;
inline constexpr int kCrossingAhead = -5;

// A position on the network: `level` holds the level (0..11) in its low 4 bits and the slope
// phase above (16 x phase 1..4 on a slope, 64 when the cell was entered from above).
struct Position {
  int x = 0;
  int y = 0;
  std::uint8_t level = 0;
  int d = 0;
  bool operator==(const Position&) const = default;
};

struct Cell {
  int x = 0;
  int y = 0;
  bool operator==(const Cell&) const = default;
};

enum class FollowMode : std::uint8_t { move = 0, look_ahead = 1 };

// The track kind of a sprite; -1 for 255 (no track).
int track_kind(const Tables& tables, std::uint8_t sprite);
bool is_slope_kind(int kind) noexcept;
// Directions are taken modulo 8.
Cell neighbour(const Tables& tables, int x, int y, int d);
int route_next(const Tables& tables, int vehicle_class, std::uint8_t sprite, int d);
int slope_sign(const Tables& tables, int kind, std::uint8_t sprite, int d);
bool road_can_enter(const Network& net, int x, int y, int level, int d, int vehicle_class);

// Follows the route one cell from `pos` for the vehicle in `slot`, advancing `pos`.
int follow(const Network& net, unsigned slot, Position& pos, FollowMode mode);

// The lowest slot other than `skip_slot` with a car at the cell and level; -1 when none.
int vehicle_at(const Network& net, int x, int y, int level, unsigned skip_slot);
// The train's choice at a rail junction: 1, 0, or -1 when no junction record matches.
int ap_choice(const Network& net, int x, int y, int level, unsigned slot);

// One cell where a vehicle stops: a station's platform cell or a bus stop's stopping cell, with
// the stop's level byte (a car's whole level byte must equal it).
struct StopCell {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t level = 0;
  std::uint8_t stop = 0;
  bool operator==(const StopCell&) const = default;
};

// The stop cells in table order (a station's in platform order), up to the first record whose
// first byte is 0. Cells outside the byte range, where no car can stand, are left out.
std::vector<StopCell> station_cells(const Network& net);
std::vector<StopCell> bus_stop_cells(const Network& net);

// The first stop in table order with a stop cell under the car; -1 when there is none.
int train_station_at(const Network& net, const Car& car);
int bus_stop_at(const Network& net, const Car& car);

// What every move looks up, kept ready: how many cars stand on each map cell, and the stop cells
// ordered by cell. The index is built from a network and kept up to date by the moves made through
// it (`vehicle_step` with the index). Whatever else places, moves or removes a vehicle calls
// `vehicle_changed` for it; a change to a stop's place, level, orientation or platform, or to the
// station track-field fix, needs a new index.
//
// A driver that cannot tell what else changed the network between two steps marks the index
// `stale` before each step instead of refreshing it: the step then refreshes it only when the
// vehicle really moves and looks things up, which most turns (empty slots, waiting vehicles) do not.
class MoveIndex {
 public:
  explicit MoveIndex(const Network& net);

  // Counts the cars of `slot` where they stand now instead of where they stood before.
  void vehicle_changed(const Network& net, unsigned slot);
  // Brings the index up to date whatever changed in the network since: a different set of stop
  // cells makes it anew, vehicles that moved are counted again. Afterwards the index equals one
  // made from the network now.
  void refresh(const Network& net);
  // Anything may have changed since the last step: the next `catch_up` refreshes.
  void mark_stale() noexcept { stale_ = true; }
  bool stale() const noexcept { return stale_; }
  // Refreshes when the index is stale; what a step calls before its first look-up.
  void catch_up(const Network& net) {
    if (stale_) refresh(net);
  }
  // False when no car stands on the cell at any level; always true off the map, where cars are
  // not counted.
  bool maybe_occupied(int x, int y) const noexcept;
  // What train_station_at and bus_stop_at answer for the network.
  int train_station_at(const Car& car) const noexcept;
  int bus_stop_at(const Car& car) const noexcept;

  // Equal when both answer alike (whether they are stale does not count).
  bool operator==(const MoveIndex& other) const;

 private:
  static std::uint8_t cars_on_map(const Vehicle& v) noexcept {
    return static_cast<std::uint8_t>(v.on_map() ? v.n() : 0);
  }
  // Whether the vehicle's cars stand elsewhere than where they were counted: a refresh asks it of
  // every slot, so the five cars compare as two overlapping eight-byte words.
  bool moved(const Vehicle& v, unsigned slot) const noexcept {
    static_assert(std::has_unique_object_representations_v<Car> && sizeof v.cars == 15, "cars compare as bytes");
    const auto* now = reinterpret_cast<const unsigned char*>(v.cars.data());
    const auto* then = reinterpret_cast<const unsigned char*>(counted_[slot].data());
    std::uint64_t now_lo = 0, now_hi = 0, then_lo = 0, then_hi = 0;
    std::memcpy(&now_lo, now, 8);
    std::memcpy(&now_hi, now + 7, 8);
    std::memcpy(&then_lo, then, 8);
    std::memcpy(&then_hi, then + 7, 8);
    return cars_on_map(v) != counted_n_[slot] || ((now_lo ^ then_lo) | (now_hi ^ then_hi)) != 0;
  }
  // Counts the vehicle's cars again.
  void recount(const Vehicle& v, unsigned slot);

  std::vector<std::uint16_t> cars_on_cell_ = std::vector<std::uint16_t>(MapLayers::kCells, 0);
  std::array<std::array<Car, kCarsMax>, kVehicleSlots> counted_{};  // the cars as last counted
  std::array<std::uint8_t, kVehicleSlots> counted_n_{};
  std::vector<StopCell> stations_;  // ordered by cell, then stop
  std::vector<StopCell> bus_stops_;
  std::vector<bool> stop_here_ = std::vector<bool>(MapLayers::kCells, false);  // map cells with stop cells
  std::vector<std::uint8_t> place_key_;  // what the stop cells were made of (see `refresh`)
  bool stale_ = false;
};

std::uint8_t car_sprite_code(const Network& net, unsigned slot, unsigned j, bool after_reversal);
void update_sprite_codes(Network& net, unsigned slot, bool after_reversal);
void reverse(Network& net, unsigned slot);

Position head_position(const Vehicle& vehicle) noexcept;

}  // namespace vlk::sim::transport
