/*
 * Turns track, slope, station and portal commands into calls on the transport tools and folds each
 * answer into a Result. Every handler first refuses with unavailable when the target has no
 * network, then checks its fields, and only then fills a request or touches a table, so a command
 * that fails these checks changes nothing. After the call, refusals are read before the booked
 * sums. The rename handler calls no tool and edits the stop table's bytes itself.
 */
#include "track_commands.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include <vlk/sim/transport/portals.hpp>
#include <vlk/sim/transport/slope_tool.hpp>
#include <vlk/sim/transport/station_stages.hpp>
#include <vlk/sim/transport/station_tool.hpp>
#include <vlk/sim/transport/track_drag.hpp>

namespace vlk::sim::cmd {
namespace {

// The message of a tool that could not pay.
constexpr std::int32_t kNoCashA = 0;
constexpr std::int32_t kNoCashB = 12;
// Bytes 16..33 of a station or bus-stop record hold its name.
constexpr std::size_t kNameOffset = 16;
constexpr std::size_t kNameBytes = 18;

// Command flags arrive as 32-bit integers. A value such as 2 or -1 is refused here instead of
// passing as true in the later != 0 tests.
bool flag(std::int32_t v) noexcept { return v == 0 || v == 1; }
bool in(std::int32_t v, std::int32_t lo, std::int32_t hi) noexcept { return v >= lo && v <= hi; }
// The cursor cell: map column, screen row and the level the map was viewed at.
bool cursor(std::int32_t x, std::int32_t ys, std::int32_t view_level) noexcept {
  return in(x, 0, 127) && in(ys, -30, 127) && in(view_level, 0, 15);
}

// Carries the tool's own message pair along with the reason, so the caller can show the text that
// the tool chose.
Result message(Reason reason, const transport::Message& m) {
  Result r = refused(reason);
  r.message_a = m.a;
  r.message_b = m.b;
  return r;
}

Result no_cash() {
  Result r = refused(Reason::cannot_afford);
  r.message_a = kNoCashA;
  r.message_b = kNoCashB;
  return r;
}

// Road, tunnels and the road bridge are dragged only along the odd (diagonal) directions.
bool odd_directions_only(std::int32_t tool) noexcept {
  using transport::TrackTool;
  // The drag handler tests tool for 0..6 earlier in the same || chain, so this cast only sees
  // numbers from that range.
  const auto t = static_cast<TrackTool>(tool);
  return t == TrackTool::road || t == TrackTool::tunnel_rail || t == TrackTool::tunnel_road ||
         t == TrackTool::bridge_road;
}

}  // namespace

Result run(const TrackDrag& command, const Target& target, bool free) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  // A dir of -1 passes for every tool. Otherwise the parity counts: with the road tool, dir 3 is
  // accepted and dir 2 is refused, while a tool outside the odd-only list may use both.
  if (!in(command.tool, 0, 6) || !flag(command.remove) || !flag(command.connect) || !in(command.dir, -1, 7) ||
      (command.dir != -1 && command.dir % 2 == 0 && odd_directions_only(command.tool)) ||
      !in(command.steps, 0, 127) || !in(command.tunnel_level, 0, 11) ||
      !cursor(command.x, command.ys, command.view_level) || !in(command.height, -1, 11)) {
    return refused(Reason::invalid_argument);
  }
  transport::DragRequest request;
  request.tool = static_cast<transport::TrackTool>(command.tool);
  request.remove = command.remove != 0;
  request.x = command.x;
  request.ys = command.ys;
  request.view_level = command.view_level;
  request.tunnel_level = command.tunnel_level;
  request.dir = command.dir;
  request.steps = command.steps;
  request.connect = command.connect != 0;
  request.height = command.height;
  const transport::DragResult drag = transport::track_drag(*target.net, *target.state, request, free, true);

  // The price is reported in every outcome, so that the window can show what the drag would cost.
  Result r;
  // A refusal by the tool wins over missing cash, and only a drag with neither reports what was
  // built and booked. The level is returned for a cash refusal too, but not for a tool refusal.
  if (!drag.refusal.none()) {
    r = message(Reason::start_refused, drag.refusal);
  } else if (drag.refused_cash) {
    r = no_cash();
    r.index = drag.level;
  } else {
    // A drag that went through can still carry messages. The Result has room for one pair, so only
    // the first is passed on.
    if (!drag.messages.empty()) {
      r.message_a = drag.messages.front().a;
      r.message_b = drag.messages.front().b;
    }
    r.code = drag.built;
    r.amount = drag.booked;
    r.index = drag.level;
  }
  // Set after the branches because both refusals replace r as a whole, and a price stored earlier
  // would be lost.
  r.price = drag.price.shown();
  return r;
}

Result run(const TrackSlope& command, const Target& target, bool free) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (!flag(command.road) || !flag(command.remove) || !flag(command.connect) || !in(command.variant, 1, 4) ||
      !cursor(command.x, command.ys, command.view_level)) {
    return refused(Reason::invalid_argument);
  }
  transport::SlopeRequest request;
  request.road = command.road != 0;
  request.variant = command.variant;
  request.remove = command.remove != 0;
  request.x = command.x;
  request.ys = command.ys;
  request.view_level = command.view_level;
  request.connect = command.connect != 0;
  const transport::SlopeResult slope = transport::slope_tool(*target.net, *target.state, request, free, true);
  if (!slope.refusal.none()) {
    // This message pair is what tells a full catalogue from the other slope refusals. The station
    // handler tests the same pair, so the two must change together.
    const bool full = slope.refusal == transport::Message{35, 209};
    return message(full ? Reason::catalogue_full : Reason::start_refused, slope.refusal);
  }
  if (slope.refused_cash) return no_cash();
  Result r;
  r.code = slope.written;
  r.amount = slope.booked;
  // The connected value is reported only if the command asked to connect; -1 stands for no such
  // request.
  r.index = command.connect != 0 ? slope.connected : -1;
  return r;
}

Result run(const StationTool& command, const Target& target, bool free) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (!flag(command.bus) || !flag(command.remove) || !flag(command.rails) || !in(command.type, 0, 7) ||
      !cursor(command.x, command.ys, command.view_level)) {
    return refused(Reason::invalid_argument);
  }
  transport::StationRequest request;
  request.bus = command.bus != 0;
  request.type = command.type;
  request.remove = command.remove != 0;
  request.x = command.x;
  request.ys = command.ys;
  request.view_level = command.view_level;
  request.rails = command.rails != 0;
  // The city's building prices replace the program file's where the city has any.
  if (target.city != nullptr) {
    // One nonzero price is enough to hand over the whole table, zeros included. If all are zero,
    // request.prices keeps its default. The span points into the city's state and copies nothing.
    const auto& prices = target.city->state.building_prices;
    if (std::any_of(prices.begin(), prices.end(), [](std::int16_t p) { return p != 0; })) {
      request.prices = std::span<const std::int16_t>(prices);
    }
  }
  const transport::StationResult station = transport::station_tool(*target.net, *target.state, request, free, true);
  // On this path code holds the tool's refusal number, while further down it holds the station's
  // stage, so a caller must look at the reason before reading code.
  if (station.code != 0) {
    Result r = refused(Reason::position_refused);
    r.code = station.code;
    return r;
  }
  if (station.refused_cash) return no_cash();
  Result r;
  // Unlike the returns above, these two reasons do not end the handler early: stage, booked amount
  // and record are still filled in below.
  if (station.message == transport::Message{35, 209}) {
    r.reason = Reason::catalogue_full;
  } else if (!station.message.none()) {
    r.reason = Reason::record_failed;
  }
  r.message_a = station.message.a;
  r.message_b = station.message.b;
  r.code = station.stage;
  r.amount = station.booked;
  r.index = station.record;
  return r;
}

Result run(const StationStage& command, const Target& target, bool free) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (!in(command.station, 0, static_cast<std::int32_t>(transport::kStations) - 1) || !flag(command.expand) ||
      !in(command.view_level, 0, 15)) {
    return refused(Reason::invalid_argument);
  }
  // The false marks the result as a station's and not a bus stop's, since this command has no bus
  // variant. The index is set afterwards so that it names the station whatever the conversion put
  // there.
  Result r = from_transport(transport::apply_station_stage(*target.net, *target.state,
                                                           static_cast<std::size_t>(command.station),
                                                           command.expand != 0, command.view_level, free),
                            false);
  r.index = command.station;
  return r;
}

Result run(const StationRename& command, const Target& target, bool) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (!flag(command.bus) || command.station < 0) return refused(Reason::invalid_argument);
  transport::StopTable& table = command.bus != 0 ? target.net->bus_stops : target.net->stations;
  const auto record = static_cast<std::size_t>(command.station);
  // The count is compared first, so active is only asked about a record inside the table.
  if (record >= table.count() || !table.active(record)) return refused(Reason::invalid_argument);
  // The new name is built in a copy and written back only once write_name accepts it, so a
  // rejected name leaves the record as it was. The copy starts from the stored bytes, so those
  // that write_name does not touch go back unchanged.
  std::array<std::uint8_t, kNameBytes> name{};
  for (std::size_t i = 0; i < kNameBytes; ++i) name[i] = table.byte(record, kNameOffset + i);
  if (!write_name(name, command.name)) return refused(Reason::invalid_argument);
  for (std::size_t i = 0; i < kNameBytes; ++i) table.set_byte(record, kNameOffset + i, name[i]);
  Result r;
  r.index = command.station;
  return r;
}

// Player portals are an option of Modern construction: the fields are checked first, then the
// switch.
Result run(const PortalBuild& command, const Target& target, bool free) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (!flag(command.remove) || !in(command.x, 0, 127) || !in(command.y, 0, 127) || !in(command.level, 0, 11)) {
    return refused(Reason::invalid_argument);
  }
  transport::Network& net = *target.net;
  if (!transport::player_portals_on(net.rules)) return refused(Reason::unavailable);
  const transport::PortalResult portal = transport::portal_build(net, *target.state, command.x, command.y,
                                                                 command.level, command.remove != 0, free);
  // For a cash refusal amount is the price that could not be paid; on success it is the sum
  // booked.
  if (portal.refused_cash) {
    Result r = no_cash();
    r.amount = portal.price;
    return r;
  }
  if (portal.catalogue_full) return message(Reason::catalogue_full, portal.refusal);
  if (portal.check != transport::PortalCheck::ok) {
    // Only a vehicle in the way gets its own reason. The other failed checks share wrong_piece,
    // and code keeps the exact check value to tell them apart.
    Result r = message(portal.check == transport::PortalCheck::vehicle ? Reason::cell_occupied : Reason::wrong_piece,
                       portal.refusal);
    r.code = static_cast<std::int32_t>(portal.check);
    return r;
  }
  Result r;
  r.amount = portal.booked;
  r.index = command.level;
  return r;
}

}  // namespace vlk::sim::cmd
