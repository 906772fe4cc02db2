/*
 * Carries out the vehicle actions on the network: buy, sell, place on the map and take off again.
 * An action checks its arguments, then the slot, then the money where it matters, and a refusal
 * leaves the vehicle record as it was. A record goes from empty (model 0) to bought, to running on
 * the map, back to bought on removal, and can be sold just from that off-map state. Buying and
 * selling finish with `sync_economy`, while placing and removing only book a fee. Placement
 * borrows the movement code to lay out the cars and to make a first step.
 */
#include <vlk/sim/transport/vehicles.hpp>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include <vlk/core/log.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/economy.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::transport {
namespace {

constexpr unsigned kLastSlot = 61;
constexpr std::uint8_t kKeptFlags = 0x24;  // bits 2 (the slot flag) and 5 (goods train)
constexpr std::uint8_t kRoadJunctionSprite = 142;

bool is_train_slot(unsigned slot) noexcept { return slot < 30; }
bool is_extra_bus_slot(unsigned slot) noexcept { return slot >= 52 && slot <= kLastSlot; }

// Held at 1 or more, so a parameter set that yields zero or a negative divisor can neither cause a
// division by zero nor turn a fee into income.
std::int32_t divisor(const Network& net) { return std::max(money_divisor(net.rules.params), 1); }

// (price / 50) x cars, kept to 16 bits as the DOS game does.
std::uint16_t fee_word(std::uint16_t price, unsigned cars, unsigned factor) {
  // The division by 50 comes first and drops its remainder: price 1,999 with 5 cars and factor 2
  // gives 39 x 5 x 2 = 390, not 399. Even price 65,535 with 5 cars and factor 2 gives 13,100,
  // which still fits 16 bits.
  return static_cast<std::uint16_t>((price / 50u) * cars * factor);
}

Category category_of(unsigned slot) noexcept { return is_bus_slot(slot) ? Category::buses : Category::trains; }

void set_name(Vehicle& v, const std::string& text) {
  // Zeroing first removes the tail of a longer earlier name. Text beyond 17 characters is cut off,
  // so the name array has to hold at least that many.
  v.name.fill(0);
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 17), v.name.begin());
}

// Buses go on kind 6, and on kind 2 as long as the bus_on_monorail fix is off; switching it on
// takes kind 2 away from them. The model matters for trains alone: 31 and 32 need kind 2, the
// others kind 1, 10 or 11.
bool piece_suits(const Network& net, unsigned model, bool bus, int kind) {
  if (bus) return kind == 6 || (kind == 2 && !net.rules.fix.bus_on_monorail);
  if (model == 31 || model == 32) return kind == 2;
  return kind == 1 || kind == 10 || kind == 11;
}

// Shared body of `sell_train` and `sell_bus`, where `bus` picks the slot range, the price formula
// and the booking category. The value has to be worked out before the record is wiped, because it
// depends on the model and the number of cars.
ActionResult sell(Network& net, GameState& state, unsigned slot, bool bus) {
  VLK_LOG_SCOPE(bus ? "sell_bus" : "sell_train", "slot={} cash={}", slot, state.cash);
  const bool fits = bus ? is_bus_slot(slot) : is_train_slot(slot);
  if (!fits) {
    VLK_LOG_ERROR("transport", "{}: invalid slot {} ({})", bus ? "sell_bus" : "sell_train", slot,
                  bus ? "30..49 or 52..61" : "0..29");
    return refuse(Refusal::invalid_argument, static_cast<int>(slot));
  }
  Vehicle& v = net.vehicles[slot];
  if (v.model == 0) return refuse(Refusal::slot_empty, static_cast<int>(slot));
  if (v.on_map()) return refuse(Refusal::on_map, static_cast<int>(slot));
  std::int32_t value = 0;
  if (bus) {
    value = bus_sale_value(net.tables, v.model, net.rules.params);
    // With the bus_sale fix off, a bus can be sold just when the cash is at least its sale value:
    // with 200 in cash, a bus worth 300 is refused.
    if (!net.rules.fix.bus_sale && !can_afford(state, value))
      return refuse(Refusal::cannot_afford, static_cast<int>(slot));
  } else {
    value = train_price(net.tables, v.model, v.cars_n, true, net.rules.params);
    // Freight is kept per slot outside the vehicle record, so wiping the record alone would leave
    // it for the next train there. `buy_train` clears it again before filling the slot.
    net.freight.clear_slot(slot);
  }
  // The empty record is what frees the slot for a new purchase. The category used below comes from
  // the slot number, so it is unaffected by the wipe.
  v = Vehicle{};
  economy::book_income(state, category_of(slot), value);
  sync_economy(net, state);
  VLK_LOG_DEBUG("transport", "sold slot {} for {}", slot, value);
  return ActionResult{Refusal::none, value, static_cast<int>(slot)};
}

}  // namespace

const char* to_string(Refusal refusal) noexcept {
  switch (refusal) {
    case Refusal::none: return "none";
    case Refusal::invalid_argument: return "invalid_argument";
    case Refusal::cannot_afford: return "cannot_afford";
    case Refusal::slot_occupied: return "slot_occupied";
    case Refusal::slot_empty: return "slot_empty";
    case Refusal::on_map: return "on_map";
    case Refusal::slope_or_switch: return "slope_or_switch";
    case Refusal::wrong_piece: return "wrong_piece";
    case Refusal::cell_occupied: return "cell_occupied";
    case Refusal::layout_failed: return "layout_failed";
    case Refusal::no_vehicle: return "no_vehicle";
    case Refusal::bus_in_train_tool: return "bus_in_train_tool";
    case Refusal::train_in_bus_tool: return "train_in_bus_tool";
    case Refusal::project_train: return "project_train";
    case Refusal::stage_refused: return "stage_refused";
    case Refusal::catalogue_full: return "catalogue_full";
    case Refusal::rebuild_failed: return "rebuild_failed";
    case Refusal::no_track: return "no_track";
  }
  // Reached just for a value that is none of the enumerators. As the switch has no default label,
  // compilers can warn when a new enumerator lacks its case.
  return "?";
}

// The amount in a refusal is 0, and callers pass -1 as the slot when no vehicle has been
// identified yet.
ActionResult refuse(Refusal refusal, int slot) {
  VLK_LOG_DEBUG("transport", "action refused: reason {} slot {}", to_string(refusal), slot);
  return ActionResult{refusal, 0, slot};
}

// Cash equal to the price is enough. Negative cash fails even at price 0.
bool can_afford(const GameState& state, std::int64_t price) noexcept { return state.cash >= price; }

// Buying and selling go through one formula, told apart by `sell`. Model and cars are narrowed to
// 8 bits, which loses nothing for callers here: `buy_train` checks both ranges first, and `sell`
// reads them from the record.
std::int32_t train_price(const Tables& tables, unsigned model, unsigned cars, bool sell, const RuleParams& params) {
  return economy::vehicle_book_value(tables.price(model), static_cast<std::uint8_t>(model),
                                     static_cast<std::uint8_t>(cars), sell, money_divisor(params));
}

std::int32_t bus_price(const Tables& tables, unsigned model, const RuleParams& params) {
  return static_cast<std::int32_t>(std::int64_t{tables.price(model)} * 25 / std::max(money_divisor(params), 1));
}

// The factor 15 against the 25 in `bus_price` returns three fifths of the purchase price. At
// divisor 1, a table price of 4,000 means 100,000 to buy and 60,000 to sell.
std::int32_t bus_sale_value(const Tables& tables, unsigned model, const RuleParams& params) {
  return static_cast<std::int32_t>(std::int64_t{tables.price(model)} * 15 / std::max(money_divisor(params), 1));
}

// Gives the fee before the money divisor is applied, so a caller that books it must divide first,
// as `remove_vehicle` does. A slot past the last one yields 0 instead of an access outside the
// array, and removal counts double.
std::int32_t place_fee(const Network& net, unsigned slot, bool removing) {
  if (slot > kLastSlot) return 0;
  const Vehicle& v = net.vehicles[slot];
  return fee_word(net.tables.price(v.model), v.cars_n, removing ? 2 : 1);
}

ActionResult buy_train(Network& net, GameState& state, unsigned slot, unsigned model, unsigned cars) {
  VLK_LOG_SCOPE("buy_train", "slot={} model={} cars={} cash={}", slot, model, cars, state.cash);
  // Must come before the slot is used as an index. The parameters are unsigned, so a negative
  // number converted on the way in turns into a huge one and is refused as well.
  if (slot >= 30 || model < 1 || model > 42 || cars < 2 || cars > kCarsMax) {
    VLK_LOG_ERROR("transport", "buy_train: invalid slot {} / model {} / cars {} (0..29, 1..42, 2..5)", slot, model,
                  cars);
    return refuse(Refusal::invalid_argument, static_cast<int>(slot));
  }
  Vehicle& v = net.vehicles[slot];
  if (v.model != 0) return refuse(Refusal::slot_occupied, static_cast<int>(slot));
  const std::int32_t price = train_price(net.tables, model, cars, false, net.rules.params);
  if (!can_afford(state, price)) return refuse(Refusal::cannot_afford, static_cast<int>(slot));

  // All refusals lie above this point, so nothing has been written when one is returned. Starting
  // from a fresh record keeps position, route and timers of an earlier vehicle out of the new one.
  v = Vehicle{};
  net.freight.clear_slot(slot);
  // The slot flag lands in bit 2 and the goods mark in bit 5, so the sum cannot carry from one
  // into the other. Slot flag 1 on a goods model gives 4 + 32 = 36, exactly the bits that
  // kKeptFlags saves on removal.
  v.flags = static_cast<std::uint8_t>((net.tables.slot_flag(slot) << 2) + (is_goods_model(model) ? Vehicle::kGoods : 0));
  v.model = static_cast<std::uint8_t>(model);
  v.cars_n = static_cast<std::uint8_t>(cars);
  v.state = VehicleState::bought;
  v.speed_delay = net.tables.speed_delay(model);
  std::string name = net.tables.train_name_template;
  // The digits are added to the template's characters rather than written over them, so the
  // template needs '0' in both places. Slot 11 is shown as 12: 1 is added at index 6 and 2 at
  // index 7. A template too short for index 7 is used unchanged.
  if (name.size() > 7) {
    // The slot number goes over the template's two digit characters.
    name[6] = static_cast<char>(name[6] + static_cast<char>((slot + 1) / 10));
    name[7] = static_cast<char>(name[7] + static_cast<char>((slot + 1) % 10));
  }
  set_name(v, name);

  economy::book_expense(state, Category::trains, price);
  sync_economy(net, state);
  VLK_LOG_DEBUG("transport", "bought model {} x {} into slot {} for {}", model, cars, slot, price);
  return ActionResult{Refusal::none, price, static_cast<int>(slot)};
}

ActionResult buy_bus(Network& net, GameState& state, unsigned slot, unsigned model) {
  VLK_LOG_SCOPE("buy_bus", "slot={} model={} cash={}", slot, model, state.cash);
  const bool model_ok = model >= 43 && model <= 52;
  // Tested ahead of the general check because 52..61 also count as bus slots there, and would
  // otherwise pass with the tweak off.
  if (model_ok && is_extra_bus_slot(slot) && !net.rules.tweak.more_buses) {
    VLK_LOG_WARN("transport", "buy_bus: slot {} is bus {}, which needs tweak.more_buses", slot, slot - 31);
    return refuse(Refusal::invalid_argument, static_cast<int>(slot));
  }
  if (!model_ok || !is_bus_slot(slot)) {
    VLK_LOG_ERROR("transport", "buy_bus: invalid slot {} / model {} (30..49 or 52..61, 43..52)", slot, model);
    return refuse(Refusal::invalid_argument, static_cast<int>(slot));
  }
  Vehicle& v = net.vehicles[slot];
  if (v.model != 0) return refuse(Refusal::slot_occupied, static_cast<int>(slot));
  const std::int32_t price = bus_price(net.tables, model, net.rules.params);
  if (!can_afford(state, price)) return refuse(Refusal::cannot_afford, static_cast<int>(slot));

  v = Vehicle{};
  v.model = static_cast<std::uint8_t>(model);
  // A bus is a single car, so its placing fee is just price / 50 before the divisor.
  v.cars_n = 1;
  v.state = VehicleState::bought;
  v.speed_delay = net.tables.speed_delay(model);
  // The numbering closes the gap at slots 50 and 51: slot 30 is BUS 01, slot 49 is BUS 20, slot 52
  // is BUS 21 and slot 61 is BUS 30.
  set_name(v, fmt::format("BUS {:02}", slot <= 49 ? slot - 29 : slot - 31));

  economy::book_expense(state, Category::buses, price);
  sync_economy(net, state);
  VLK_LOG_DEBUG("transport", "bought bus model {} into slot {} for {}", model, slot, price);
  return ActionResult{Refusal::none, price, static_cast<int>(slot)};
}

ActionResult sell_train(Network& net, GameState& state, unsigned slot) { return sell(net, state, slot, false); }

ActionResult sell_bus(Network& net, GameState& state, unsigned slot) { return sell(net, state, slot, true); }

ActionResult place_vehicle(Network& net, GameState& state, unsigned slot, int x, int y, int level, bool bus_tool) {
  VLK_LOG_SCOPE("place_vehicle", "slot={} cell=({}, {}) level={} cash={}", slot, x, y, level, state.cash);
  const int s = static_cast<int>(slot);
  // The slot bound is tested first, since later lines index with it. The two project slots cannot
  // be placed by hand, and the tool has to match the kind of slot.
  if (slot > kLastSlot || slot == kProjectSlot[0] || slot == kProjectSlot[1] || bus_tool != is_bus_slot(slot) ||
      !MapLayers::inside(x, y) || level < 0 || level > 11) {
    VLK_LOG_ERROR("transport", "place_vehicle: slot {} does not fit the {} tool or cell ({}, {}) L{} is invalid", slot,
                  bus_tool ? "bus" : "train", x, y, level);
    return refuse(Refusal::invalid_argument, s);
  }
  Vehicle& v = net.vehicles[slot];
  if (v.model == 0) return refuse(Refusal::slot_empty, s);
  if (v.on_map()) return refuse(Refusal::invalid_argument, s);

  const std::uint8_t t = net.map.track_sprite(x, y, level);
  const int k = track_kind(net.tables, t);
  if (is_slope_kind(k) || t == kRoadJunctionSprite || (t >= 80 && t <= 95)) return refuse(Refusal::slope_or_switch, s);
  // An empty cell gets its own refusal with the train tool. With the bus tool it goes on to
  // `piece_suits`, which judges it by its track kind.
  if (t == MapLayers::kNoSprite && !bus_tool) return refuse(Refusal::no_track, s);
  if (!piece_suits(net, v.model, bus_tool, k)) return refuse(Refusal::wrong_piece, s);
  if (vehicle_at(net, x, y, level, static_cast<unsigned>(kVehicleSlots)) >= 0) return refuse(Refusal::cell_occupied, s);

  // Lay the cars out along the track from the placement cell on. Following reads the vehicle from
  // the network, so the layout is made there and the record put back when it fails.
  const Vehicle before = v;
  const int vclass = vehicle_class(v.model);
  // Picks the lowest of the eight directions in which this class of vehicle has a route over the
  // sprite. If none has one, d0 stays -1 and the layout counts as failed.
  int d0 = -1;
  for (int d = 0; d < 8 && d0 < 0; ++d)
    if (route_next(net.tables, vclass, t, d) != -1) d0 = d;
  bool laid = d0 >= 0;
  if (laid) {
    const unsigned n = v.n();
    v.flags |= Vehicle::kOnMap | Vehicle::kReversed;
    v.state = VehicleState::running;
    v.dirs[n] = static_cast<std::uint8_t>(d0);
    Position pos{x, y, static_cast<std::uint8_t>(level), d0};
    // Cars are filled from the highest index down, one `follow` step each. With n = 3 the first
    // step sets cars[2], the next cars[1] and the last cars[0]. The start direction sits in
    // dirs[n], so `dirs` needs one entry more than there are cars.
    for (unsigned i = 0; i < n && laid; ++i) {
      laid = follow(net, slot, pos, FollowMode::move) == kFollowOk;
      if (!laid) break;
      v.cars[n - 1 - i] = Car{static_cast<std::uint8_t>(pos.x), static_cast<std::uint8_t>(pos.y), pos.level};
      v.dirs[n - 1 - i] = static_cast<std::uint8_t>(pos.d & 7);
    }
  }
  if (!laid) {
    // Undoes flags, state, cars and directions in one go, so a layout that broke off halfway
    // leaves the vehicle bought and off the map.
    v = before;
    return refuse(Refusal::layout_failed, s);
  }

  v.diagram_id = 255;
  // The cars were laid out under the reversed flag, and turning the vehicle round ends that
  // arrangement. The flag is cleared after the call, so the vehicle starts unreversed whatever
  // `reverse` did to it.
  reverse(net, slot);
  v.flags &= static_cast<std::uint8_t>(~Vehicle::kReversed);
  // Delay and countdowns are zero for this one step, so no waiting time holds it back. The delay
  // has to be saved and put back, or the vehicle would go on without it.
  const std::uint8_t delay = v.speed_delay;
  v.speed_delay = 0;
  v.speed_countdown = 0;
  v.countdown = 0;
  vehicle_step(net, state, slot);
  net.vehicles[slot].speed_delay = delay;

  // Booked without a look at the cash, unlike a purchase. Price 4,000 with 3 cars at divisor 10
  // costs 80 x 3 / 10 = 24.
  const std::int32_t fee = fee_word(net.tables.price(v.model), v.cars_n, 1) / divisor(net);
  economy::book_expense(state, category_of(slot), fee);
  VLK_LOG_DEBUG("transport", "placed slot {} at ({}, {}) L{}, fee {}", slot, x, y, level, fee);
  return ActionResult{Refusal::none, fee, s};
}

ActionResult remove_vehicle(Network& net, GameState& state, int x, int y, int level, bool bus_tool,
                            unsigned selected_slot) {
  VLK_LOG_SCOPE("remove_vehicle", "cell=({}, {}) level={} selected={} cash={}", x, y, level, selected_slot, state.cash);
  if (!MapLayers::inside(x, y) || level < 0 || level > 11) {
    VLK_LOG_ERROR("transport", "remove_vehicle: cell ({}, {}) L{} is invalid", x, y, level);
    return refuse(Refusal::invalid_argument, -1);
  }
  const int k = track_kind(net.tables, net.map.track_sprite(x, y, level));
  // Slopes count as removable just with the remove_on_slope fix, so without it a vehicle standing
  // on a slope has to move on first.
  const bool slope_ok = net.rules.fix.remove_on_slope && is_slope_kind(k);
  if (!(k == 1 || k == 2 || k == 6 || k == 10 || k == 11 || slope_ok)) return refuse(Refusal::wrong_piece, -1);
  // The lookup goes by cell, so the slot is known only from here on. Refusals above carry -1,
  // those below carry the slot that was found.
  const int found = vehicle_at(net, x, y, level, static_cast<unsigned>(kVehicleSlots));
  if (found < 0) return refuse(Refusal::no_vehicle, -1);
  const auto slot = static_cast<unsigned>(found);
  if (bus_tool && !is_bus_slot(slot)) return refuse(Refusal::train_in_bus_tool, found);
  if (!bus_tool && is_bus_slot(slot)) return refuse(Refusal::bus_in_train_tool, found);
  if (!bus_tool && (slot == kProjectSlot[0] || slot == kProjectSlot[1])) return refuse(Refusal::project_train, found);

  Vehicle& v = net.vehicles[slot];
  std::int32_t fee = 0;
  // With the removal_fee fix, the removed vehicle itself sets the price. Otherwise the vehicle in
  // the selected slot does, at double rate, even if it is a different one: taking off a bus priced
  // 4,000 costs 80 with the fix, but 800 with a selected 4-car train priced 5,000, both at divisor
  // 1. A selection past the last slot costs nothing.
  if (net.rules.fix.removal_fee) {
    fee = fee_word(net.tables.price(v.model), v.cars_n, 1) / divisor(net);
  } else if (selected_slot <= kLastSlot) {
    fee = place_fee(net, selected_slot, true) / divisor(net);
  }

  // Built from a fresh record, so cars, directions, countdowns and diagram are dropped and just
  // the fields copied here survive. The flag mask also drops the on-map bit, which allows the
  // vehicle to be sold or placed again. The fee has to be worked out before the overwrite.
  Vehicle off;
  off.model = v.model;
  off.cars_n = v.cars_n;
  off.speed_delay = v.speed_delay;
  off.name = v.name;
  off.flags = static_cast<std::uint8_t>(v.flags & kKeptFlags);
  off.state = VehicleState::bought;
  v = off;

  economy::book_expense(state, category_of(slot), fee);
  VLK_LOG_DEBUG("transport", "removed slot {} from ({}, {}) L{}, fee {}", slot, x, y, level, fee);
  return ActionResult{Refusal::none, fee, found};
}

}  // namespace vlk::sim::transport
