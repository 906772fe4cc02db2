#pragma once
// The slope tool: four rail or road slope pieces in a row whose track rises one level from the low
// end to the high end, in one of four directions (variants 1..4), each cell carrying its position
// on the slope in the top two bits of its MH byte.
#include <array>
#include <cstdint>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/trackwork.hpp>
#include <vlk/sim/transport/prices.hpp>

namespace vlk::sim::transport {

// The direction a slope piece (rail 0x70..0x73, road 0x74..0x77) climbs in, by its two low bits.
inline constexpr std::array<int, 4> kSlopePieceClimbs{1, 5, 7, 3};
constexpr int slope_piece_climbs(std::uint8_t piece) noexcept { return kSlopePieceClimbs[piece & 3u]; }

struct SlopeRequest {
  bool road = false;
  int variant = 1;
  bool remove = false;
  int x = 0;
  int ys = 0;  // screen row: the cell at level L is (x, ys + 2 L)
  int view_level = 12;
  bool connect = false;
};

struct SlopeResult {
  Message refusal;
  bool refused_cash = false;
  int level = -1;
  DragPrice price;
  int written = 0;
  std::int32_t booked = 0;
  int connected = 0;
  std::int32_t connect_cost = 0;
  bool ok() const noexcept { return refusal.none() && !refused_cash; }
};

// One slope at the cursor; with `connect` the track beyond its ends is first opened toward it, on
// copies of the network and the game state that are kept only when the slope is then built.
SlopeResult slope_tool(Network& net, GameState& state, const SlopeRequest& req, bool free, bool apply);

}  // namespace vlk::sim::transport
