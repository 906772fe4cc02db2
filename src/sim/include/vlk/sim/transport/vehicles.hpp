#pragma once
// The player's vehicle operations: buying a train or a bus into a free slot, selling it, putting
// a bought vehicle onto the track and taking it off again, with their prices and fees. Each
// operation either changes the network and books money, or changes nothing and returns the
// reason it refused; none of them throws on player input.
#include <cstdint>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/tables.hpp>

namespace vlk::sim::transport {

// Why a transport operation refused; `none` is success.
enum class Refusal : std::uint8_t {
  none = 0,
  invalid_argument = 1,
  cannot_afford = 2,
  slot_occupied = 3,
  slot_empty = 4,
  on_map = 5,
  slope_or_switch = 6,
  wrong_piece = 7,
  cell_occupied = 8,
  layout_failed = 9,
  no_vehicle = 10,
  bus_in_train_tool = 11,
  train_in_bus_tool = 12,
  project_train = 13,
  stage_refused = 14,
  catalogue_full = 15,
  rebuild_failed = 16,
  no_track = 17,
};

const char* to_string(Refusal refusal) noexcept;

// `amount` is the price paid, the value received or the fee booked; a refusal carries 0.
struct ActionResult {
  Refusal refusal = Refusal::none;
  std::int32_t amount = 0;
  int slot = -1;
  bool operator==(const ActionResult&) const = default;
};

// Logs "action refused" and returns {reason, 0, slot}.
ActionResult refuse(Refusal refusal, int slot);

bool can_afford(const GameState& state, std::int64_t price) noexcept;

// A train of `cars` cars of `model`: its purchase price, or its sale value with `sell`.
std::int32_t train_price(const Tables& tables, unsigned model, unsigned cars, bool sell, const RuleParams& params);
std::int32_t bus_price(const Tables& tables, unsigned model, const RuleParams& params);
std::int32_t bus_sale_value(const Tables& tables, unsigned model, const RuleParams& params);
// The fee of putting the slot's vehicle on the map (twice that when removing), before the money
// divisor; 0 for a slot above 61.
std::int32_t place_fee(const Network& net, unsigned slot, bool removing);

ActionResult buy_train(Network& net, GameState& state, unsigned slot, unsigned model, unsigned cars);
ActionResult buy_bus(Network& net, GameState& state, unsigned slot, unsigned model);
ActionResult sell_train(Network& net, GameState& state, unsigned slot);
ActionResult sell_bus(Network& net, GameState& state, unsigned slot);
// Puts the bought vehicle of `slot` on the track next to (x, y) at `level`, pointing back over
// that cell; `bus_tool` says which tool asked, and the slot must fit it.
ActionResult place_vehicle(Network& net, GameState& state, unsigned slot, int x, int y, int level, bool bus_tool);
// Takes the vehicle standing at (x, y, level) off the map; `selected_slot` is the vehicle the
// tool has selected (its fee is charged unless fix.transport.removal_fee is on).
ActionResult remove_vehicle(Network& net, GameState& state, int x, int y, int level, bool bus_tool,
                            unsigned selected_slot);

}  // namespace vlk::sim::transport
