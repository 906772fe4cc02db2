/*
 * Checks vehicle and timetable commands and applies them to the network's vehicle slots. Buying,
 * selling, placing and removing go through one money wrapper; reversing, renaming and the schedule
 * commands cost nothing and ignore the free argument. Each handler tests for a network and a valid
 * slot before it looks up a vehicle, because the lookup does neither. A model of 0 marks an empty
 * slot, which the rename and schedule handlers refuse before they write anything.
 */
#include "vehicle_commands.hpp"

#include <cstdint>

#include <vlk/core/log.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/timetable.hpp>
#include <vlk/sim/transport/vehicles.hpp>

namespace vlk::sim::cmd {
namespace {

// Slots 50 and 51 hold the super-project trains, which no vehicle command touches.
bool train_slot(std::int32_t slot) noexcept { return slot >= 0 && slot <= 29; }
// The sign is tested before the cast, since -1 as an unsigned 32-bit number would become
// 4294967295.
bool bus_slot(std::int32_t slot) noexcept { return slot >= 0 && transport::is_bus_slot(static_cast<unsigned>(slot)); }
bool vehicle_slot(std::int32_t slot) noexcept { return train_slot(slot) || bus_slot(slot); }
bool flag(std::int32_t v) noexcept { return v == 0 || v == 1; }

// Has no checks of its own: the caller must already have tested target.net and the slot. It
// returns a reference into the network, so writes through it change the vehicle itself.
transport::Vehicle& vehicle(const Target& target, std::int32_t slot) {
  return target.net->vehicles[static_cast<std::size_t>(slot)];
}

// A purchase, sale, placement or removal: a free one runs with borrowed money and reports 0.
template <typename Body>
Result transaction(const Target& target, bool free, bool bus, Body&& body) {
  // The body must return a transport result, because from_transport converts it. The amount is
  // cleared after that conversion, which would otherwise bring the booked sum back in.
  Result r = from_transport(with_money(*target.state, free, body), bus);
  if (free) r.amount = 0;
  return r;
}

}  // namespace

Result run(const VehicleBuy& command, const Target& target, bool free) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  // Model and cars are tested for negative values before the casts to unsigned below. The test
  // covers cars for a bus as well, although only buy_train receives it.
  if (!vehicle_slot(command.slot) || command.model < 0 || command.cars < 0) return refused(Reason::invalid_argument);
  transport::Network& net = *target.net;
  GameState& state = *target.state;
  const auto slot = static_cast<unsigned>(command.slot);
  const auto model = static_cast<unsigned>(command.model);
  const bool bus = bus_slot(command.slot);
  // A paid train purchase clears the flag that a paid train sale sets; bus trades and free ones
  // leave it alone. It is written before the transaction, so it changes even if the purchase is
  // then refused.
  if (!bus && !free) state.vehicle_value_discount = false;
  return transaction(target, free, bus, [&] {
    return bus ? transport::buy_bus(net, state, slot, model)
               : transport::buy_train(net, state, slot, model, static_cast<unsigned>(command.cars));
  });
}

Result run(const VehicleSell& command, const Target& target, bool free) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (!vehicle_slot(command.slot)) return refused(Reason::invalid_argument);
  transport::Network& net = *target.net;
  GameState& state = *target.state;
  const auto slot = static_cast<unsigned>(command.slot);
  const bool bus = bus_slot(command.slot);
  // Set before the transaction, so sell_train already runs with the flag on.
  if (!bus && !free) state.vehicle_value_discount = true;
  return transaction(target, free, bus, [&] {
    return bus ? transport::sell_bus(net, state, slot) : transport::sell_train(net, state, slot);
  });
}

// The cell is not checked here: the placement itself refuses a cell it cannot use.
Result run(const VehiclePlace& command, const Target& target, bool free) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (!vehicle_slot(command.slot)) return refused(Reason::invalid_argument);
  const bool bus = bus_slot(command.slot);
  return transaction(target, free, bus, [&] {
    return transport::place_vehicle(*target.net, *target.state, static_cast<unsigned>(command.slot), command.x,
                                    command.y, command.level, bus);
  });
}

Result run(const VehicleRemove& command, const Target& target, bool free) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (!flag(command.bus_tool) || !vehicle_slot(command.selected) || command.x < 0 || command.x > 127 ||
      command.y < 0 || command.y > 127 || command.level < 0 || command.level > 11) {
    return refused(Reason::invalid_argument);
  }
  // The tool decides between bus and train here, not the selected slot. The two may differ:
  // bus_tool 1 with selected 3, a train slot, passes the checks and is handed on as it is.
  const bool bus = command.bus_tool != 0;
  return transaction(target, free, bus, [&] {
    return transport::remove_vehicle(*target.net, *target.state, command.x, command.y, command.level, bus,
                                     static_cast<unsigned>(command.selected));
  });
}

Result run(const VehicleReverse& command, const Target& target, bool) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (!vehicle_slot(command.slot)) return refused(Reason::invalid_argument);
  const transport::Vehicle& v = vehicle(target, command.slot);
  // An empty slot and a vehicle off the map both give invalid_argument here, where the rename and
  // schedule handlers answer slot_empty for an empty slot.
  if (v.model == 0 || !v.on_map()) return refused(Reason::invalid_argument);
  transport::reverse(*target.net, static_cast<unsigned>(command.slot));
  Result r;
  r.index = command.slot;
  return r;
}

Result run(const VehicleRename& command, const Target& target, bool) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (!vehicle_slot(command.slot)) return refused(Reason::invalid_argument);
  transport::Vehicle& v = vehicle(target, command.slot);
  if (v.model == 0) return refused(Reason::slot_empty);
  // The name is written straight into the vehicle, without the local copy that station renaming
  // uses.
  if (!write_name(v.name, command.name)) return refused(Reason::invalid_argument);
  Result r;
  r.index = command.slot;
  return r;
}

Result run(const ScheduleSet& command, const Target& target, bool) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (command.slot < 0) return refused(Reason::invalid_argument);
  // Accepted departures are 0..11, 14 and 15, so 12 and 13 are refused. The half of the day comes
  // separately in pm.
  const bool departure = (command.departure >= 0 && command.departure <= 11) || command.departure == 14 ||
                         command.departure == 15;
  if (!departure || !flag(command.pm) || !flag(command.turn) || !vehicle_slot(command.slot)) {
    return refused(Reason::invalid_argument);
  }
  transport::Network& net = *target.net;
  // The kind of slot picks the table that stop refers to: the same stop number means a station for
  // a train and a bus stop for a bus.
  const transport::StopTable& stops = train_slot(command.slot) ? net.stations : net.bus_stops;
  if (command.stop < 0 || static_cast<std::size_t>(command.stop) >= stops.count() ||
      !stops.active(static_cast<std::size_t>(command.stop))) {
    return refused(Reason::invalid_argument);
  }
  // Tested after the stop, so a bad stop is reported as invalid_argument even when the slot is
  // empty.
  if (vehicle(target, command.slot).model == 0) return refused(Reason::slot_empty);
  transport::set_stop_fields(net, static_cast<unsigned>(command.slot), static_cast<unsigned>(command.stop),
                             command.turn, command.departure, command.pm);
  Result r;
  r.index = command.slot;
  return r;
}

Result run(const ScheduleMonths& command, const Target& target, bool) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  // 4095 is twelve set bits, the widest mask allowed, so the cast to 16 bits below loses nothing.
  // A mask of 0 is accepted.
  if (!vehicle_slot(command.slot) || command.mask < 0 || command.mask > 4095) return refused(Reason::invalid_argument);
  transport::Vehicle& v = vehicle(target, command.slot);
  if (v.model == 0) return refused(Reason::slot_empty);
  v.month_mask = static_cast<std::uint16_t>(command.mask);
  Result r;
  r.index = command.slot;
  return r;
}

Result run(const ScheduleStop& command, const Target& target, bool) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (!vehicle_slot(command.slot) || command.edit < 0 || command.edit > 6 || command.row < 0 ||
      command.row >= static_cast<std::int32_t>(transport::kStopRows)) {
    return refused(Reason::invalid_argument);
  }
  if (vehicle(target, command.slot).model == 0) return refused(Reason::slot_empty);
  transport::StopEditRequest request;
  request.slot = static_cast<std::uint32_t>(command.slot);
  request.edit = static_cast<transport::StopEdit>(command.edit);
  request.row = command.row;
  request.value = command.value;
  request.extend = static_cast<std::uint32_t>(command.extend);
  // stop_edit receives the network but not the game state, so the current time has to travel in
  // the request.
  request.hour = target.state->hour;
  request.sub_tick = target.state->sub_tick;
  const transport::StopEditResult edit = transport::stop_edit(*target.net, request);
  // There are three outcomes: a refusal with its message, an edit that was neither refused nor
  // done, which becomes no_effect, and a finished edit.
  if (edit.refused) {
    Result r = refused(Reason::schedule_refused);
    r.message_a = edit.message_a;
    r.message_b = edit.message_b;
    r.index = command.slot;
    return r;
  }
  if (!edit.done) return refused(Reason::no_effect);
  Result r;
  r.index = command.slot;
  return r;
}

// Freight stops are an option: with it off the command is unavailable whatever it names.
Result run(const FreightStop& command, const Target& target, bool) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (!train_slot(command.slot) || command.stop < 0 || command.stop >= static_cast<std::int32_t>(transport::kStations) ||
      !flag(command.load) || !flag(command.unload)) {
    return refused(Reason::invalid_argument);
  }
  transport::Network& net = *target.net;
  // The switch is read after the plain field checks, so a bus slot or a bad flag gives
  // invalid_argument even with the option off. The model and station are looked at only when it is
  // on.
  if (!net.rules.tweak.freight_stop_control) return refused(Reason::unavailable);
  const transport::Vehicle& v = vehicle(target, command.slot);
  if (v.model == 0) return refused(Reason::slot_empty);
  const auto stop = static_cast<std::size_t>(command.stop);
  if (!transport::is_goods_model(v.model) || !net.stations.active(stop)) return refused(Reason::invalid_argument);
  // The stored byte says what is blocked, the reverse of the command's flags. Load 1 with unload 0
  // stores just kNoUnload; both at 1 store 0, which blocks nothing.
  const std::uint8_t bits = static_cast<std::uint8_t>((command.load == 0 ? transport::FreightStops::kNoLoad : 0) |
                                                      (command.unload == 0 ? transport::FreightStops::kNoUnload : 0));
  std::uint8_t& stored = net.freight.blocked[static_cast<std::size_t>(command.slot)][stop];
  if (bits == stored) return refused(Reason::no_effect);
  // Logged before the assignment, because stored still holds the old bits that the message prints.
  VLK_LOG_DEBUG("cmd", "freight_stop: train slot {} at station {}: load {} unload {} (was {})", command.slot,
                command.stop, command.load, command.unload, stored);
  stored = bits;
  Result r;
  r.index = command.slot;
  return r;
}

}  // namespace vlk::sim::cmd
