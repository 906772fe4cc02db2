/*
 * Lists and edits the timetable of one train or bus. The rows are not stored as such: a Machine
 * traces them from the network each time. An edit therefore changes a temporary row, carries it
 * into the network through the stop fields or by re-routing the vehicle, and traces again, so the
 * caller gets the list the network now yields. The diagram is a plain copy of the same trace.
 */
#include <vlk/sim/transport/timetable.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>

#include "timetable_machine.hpp"

namespace vlk::sim::transport {
namespace {

using detail::Machine;

constexpr std::uint8_t kTrainGroup = 23;
constexpr std::uint8_t kBusGroup = 26;
constexpr std::uint8_t kMessageBase = 127;
constexpr std::uint8_t kEmptyListMessage = 132;
// Lies outside the values write_row computes from an hour of 0 to 23, so it cannot be mistaken for
// one of them.
constexpr int kKeep = -1;

bool is_vehicle_slot(unsigned slot) noexcept { return slot < 30 || is_bus_slot(slot); }

void write_schedule(Network& net, unsigned slot, unsigned stop, int turn, int nibble, int pm) {
  if (!set_stop_fields(net, slot, stop, turn, nibble, pm))
    VLK_LOG_WARN("transport", "schedule: station {} outside the table", stop);
}

// Writes a row's flags and departure into the vehicle's fields at the row's stop.
void write_row(Network& net, unsigned slot, const StopRow& row, bool time_chosen) {
  const unsigned f = row.flags;
  const int d = row.departure;
  int turn = kKeep;
  // The hour splits into a half day and a nibble: 17 gives nibble 5 and pm 1. Hours fill nibbles 0
  // to 11 only, which leaves 14 and 15 free for the flag cases below.
  int nibble = d % 12;
  int pm = d / 12;
  // With a time just chosen the flags are not consulted: the hour is written and the turn is kept.
  if (!time_chosen) {
    switch (f) {
      case 0: turn = 0; nibble = 15; pm = kKeep; break;
      case 1:
      case 3: turn = 0; nibble = 0; pm = 0; break;
      case 2:
      case 7:
      case 10:
      case 11: nibble = 14; pm = kKeep; break;
      case 5: turn = 1; break;
      case 6: turn = 1; nibble = 14; pm = kKeep; break;
      default: break;  // 4, 8, 9 and 12 or more: the departure hour
    }
  }
  write_schedule(net, slot, row.station, turn, nibble, pm);
}

const StopTable& stops_of(const Network& net, unsigned slot) { return slot < 30 ? net.stations : net.bus_stops; }

// Re-routes the vehicle after an edit of row R; false (with the result refused) when it fails.
bool reroute(Network& net, const StopEditRequest& req, const StopList& list, int r, int mode, std::uint8_t group,
             StopEditResult& result) {
  Machine m(net, &net, req.slot, req.hour, req.sub_tick);
  const Vehicle& v = net.vehicles[req.slot];
  bool ok = true;
  // A vehicle that is off the map or has no model skips all routing but still reaches the refusal
  // below, which needs the error set here.
  if (!v.on_map()) {
    m.set_error(7);
    ok = false;
  } else if (v.model == 0) {
    m.set_error(6);
    ok = false;
  }
  const auto& rows = list.rows;
  const StopRow& row = rows[static_cast<std::size_t>(r)];
  const int z = row.station;
  int target_pl = mode != 0 ? row.platform : 255;
  const int target_dir = mode != 0 ? row.dir : 255;
  if (ok) {
    int prev = -1;
    // Looks backwards for the stop to drive from. Rows with the same station and platform are
    // passed over. The same station at another platform counts as a start, and then the row's
    // platform becomes the target even in mode 0.
    for (int i = r - 1; i >= 0 && prev < 0; --i) {
      const StopRow& p = rows[static_cast<std::size_t>(i)];
      if (p.empty()) continue;
      if (p.station != z) {
        prev = i;
      } else if (p.platform != row.platform) {
        prev = i;
        target_pl = row.platform;
      }
    }
    // Without an earlier stop the route begins where the vehicle is.
    if (prev < 0) {
      ok = m.start_here() != 2;
    } else {
      const StopRow& p = rows[static_cast<std::size_t>(prev)];
      ok = m.drive_to(p.station, p.platform, p.dir);
    }
  }
  if (ok) ok = m.route_to(z, target_pl, target_dir, mode) != -2;
  if (ok) {
    // The edited stop must also connect onwards, so one more leg is routed to the next row with a
    // different station; later rows are not routed.
    for (std::size_t i = static_cast<std::size_t>(r) + 1; i < kStopRows; ++i) {
      if (rows[i].empty() || rows[i].station == z) continue;
      ok = m.route_to(rows[i].station, rows[i].platform, rows[i].dir, 0) != -2;
      break;
    }
  }
  if (!ok) {
    result.refused = true;
    result.message_a = group;
    // Error 6, for example, becomes message 133.
    result.message_b = static_cast<std::uint8_t>(kMessageBase + m.error());
    VLK_LOG_DEBUG("transport", "schedule: re-routing slot {} to stop {} failed with error {}", req.slot, z, m.error());
  }
  return ok;
}

}  // namespace

StopList stop_list(const Network& net, unsigned slot, int hour, int sub_tick) {
  StopList list;
  if (!is_vehicle_slot(slot)) {
    list.result = -2;
    list.error = 6;
    return list;
  }
  Machine m(net, nullptr, slot, hour, sub_tick);
  list.result = m.trace();
  list.rows = m.rows();
  list.count = m.rows_n();
  list.error = m.error();
  // The trace lost the start stop although the vehicle still names one. The network is const here,
  // so this is only reported; stop_edit clears the field.
  list.start_lost = m.image_diagram_id() == kNoStop && net.vehicles[slot].diagram_id != kNoStop;
  return list;
}

int stop_list_last(const StopList& list) {
  // The result is never below 8: a list with only rows 0 to 3 filled still gives 8.
  int last = 8;
  for (int i = static_cast<int>(kStopRows) - 1; i > 8; --i) {
    if (!list.rows[static_cast<std::size_t>(i)].empty()) {
      last = i;
      break;
    }
  }
  return last;
}

bool stop_list_extend(StopList& list, int row) {
  if (row < 0 || row >= static_cast<int>(kStopRows)) return false;
  const int last = stop_list_last(list);
  // A full list has no room for the shift, which would write past the last row.
  if (last == static_cast<int>(kStopRows) - 1 || list.rows[static_cast<std::size_t>(row)].empty()) return false;
  // Copies from the end so that no row is overwritten before it has moved: with row 3 and last 8,
  // rows 3..8 go to 4..9.
  for (int i = last; i >= row; --i) list.rows[static_cast<std::size_t>(i) + 1] = list.rows[static_cast<std::size_t>(i)];
  list.rows[static_cast<std::size_t>(row)].station = kNoStop;
  return true;
}

StopEditResult stop_edit(Network& net, const StopEditRequest& req) {
  StopEditResult result;
  const unsigned slot = req.slot;
  if (!is_vehicle_slot(slot) || net.vehicles[slot].model == 0) return result;
  VLK_LOG_SCOPE("stop_edit", "slot={} edit={} row={} value={}", slot, static_cast<unsigned>(req.edit), req.row,
                req.value);
  const bool train = slot < 30;
  const std::uint8_t group = train ? kTrainGroup : kBusGroup;
  Vehicle& v = net.vehicles[slot];

  StopList list = stop_list(net, slot, req.hour, req.sub_tick);
  if (list.start_lost) v.diagram_id = kNoStop;
  // Holds up to four row numbers, one per byte, lowest byte first; bytes above 27 are skipped.
  // Each number applies to the list as already shifted by the ones before it.
  for (unsigned b = 0; b < 4; ++b) {
    const auto at = static_cast<int>((req.extend >> (8 * b)) & 0xFFu);
    if (at <= 27) stop_list_extend(list, at);
  }
  // The opened rows exist only in this local list, so a request without a valid row returns them
  // and edits nothing.
  if (req.row < 0 || req.row >= static_cast<int>(kStopRows)) {
    result.list = list;
    return result;
  }

  const int r = req.row;
  StopRow& row = list.rows[static_cast<std::size_t>(r)];
  const int value = req.value;
  switch (req.edit) {
    case StopEdit::action: {
      if (row.empty() || value < 0 || value > 4) break;
      // A row with flags 0 first gains bit 2, so value 2 turns 0 into 6, which write_row stores as
      // turn 1 with nibble 14.
      if (row.flags == 0 && value != 0) row.flags = 2;
      if (value == 0) row.flags = 0;
      if (value == 1) row.flags = static_cast<std::uint8_t>((row.flags & 2) | 1);
      if ((value == 0 || value == 1) && row.station == v.diagram_id) v.diagram_id = kNoStop;
      if (value == 2) row.flags |= 4;
      if (value == 3) {
        // The vehicle has a single start stop, so bit 8 is cleared on every row before this one
        // takes it.
        for (StopRow& other : list.rows) other.flags &= static_cast<std::uint8_t>(~8u);
        row.flags |= 8;
        v.diagram_link = row.dir;
        v.diagram_id = row.station;
      }
      if (value == 4) row.flags = static_cast<std::uint8_t>((row.flags & 12) | 2);
      write_row(net, slot, row, false);
      result.done = true;
      break;
    }
    case StopEdit::time:
      if (row.empty() || value < 0 || value > 23) break;
      row.departure = static_cast<std::uint8_t>(value);
      // Replaces the two low bits by 1 and keeps bits 4 and 8, so 6 becomes 5.
      row.flags = static_cast<std::uint8_t>((row.flags & 0xFC) | 1);
      write_row(net, slot, row, true);
      result.done = true;
      break;
    case StopEdit::time_all:
      if (value < 0 || value > 23) break;
      // Stops at the first empty row; if that is row r itself, nothing is done.
      for (std::size_t i = static_cast<std::size_t>(r); i < kStopRows && !list.rows[i].empty(); ++i) {
        StopRow& each = list.rows[i];
        each.departure = static_cast<std::uint8_t>(value);
        each.flags = static_cast<std::uint8_t>((each.flags & 0xFC) | 1);
        write_row(net, slot, each, true);
        result.done = true;
      }
      break;
    case StopEdit::remove: {
      const int last = stop_list_last(list);
      // Closes the gap, so row r now holds the former next stop, and reroute joins that one to the
      // stops before it.
      for (int i = r; i < last; ++i) list.rows[static_cast<std::size_t>(i)] = list.rows[static_cast<std::size_t>(i) + 1];
      list.rows[static_cast<std::size_t>(last)].station = kNoStop;
      result.done = reroute(net, req, list, r, 0, group, result);
      break;
    }
    case StopEdit::station: {
      const StopTable& table = stops_of(net, slot);
      // An empty row is accepted here, unlike in the action and time edits, so a row opened
      // through req.extend can receive its stop.
      if (value < 0 || static_cast<std::size_t>(value) >= table.count() || !table.active(static_cast<std::size_t>(value)) ||
          value == row.station)
        break;
      const std::uint8_t old = row.station;
      row.station = static_cast<std::uint8_t>(value);
      if (reroute(net, req, list, r, 0, group, result)) {
        result.done = true;
        // The start stop follows the row only after a successful re-route; a refusal leaves it
        // alone.
        if (old == v.diagram_id) {
          v.diagram_link = row.dir;
          v.diagram_id = row.station;
        }
      }
      break;
    }
    case StopEdit::platform_up:
    case StopEdit::platform_down: {
      if (!train || row.empty()) break;
      const bool up = req.edit == StopEdit::platform_up;
      const std::size_t station = row.station % kStations;
      int p = row.platform;
      int found = -1;
      // Steps over missing platforms within 0..4: going up from 1 with no platform 2 tries 3 next.
      while (found < 0 && (up ? p < 4 : p > 0)) {
        p += up ? 1 : -1;
        if (detail::platform_exists(net.stations, station, static_cast<unsigned>(p))) found = p;
      }
      if (found < 0) break;
      row.platform = static_cast<std::uint8_t>(found);
      result.done = reroute(net, req, list, r, up ? 1 : 2, group, result);
      break;
    }
  }

  result.list = stop_list(net, slot, req.hour, req.sub_tick);
  // A refusal from reroute keeps its own message. Otherwise a failed or empty trace refuses the
  // edit, even one already marked done.
  if (!result.refused) {
    if (result.list.result == -2) {
      result.refused = true;
      result.message_a = group;
      result.message_b = static_cast<std::uint8_t>(kMessageBase + result.list.error);
    } else if (result.list.count == 0) {
      result.refused = true;
      result.message_a = group;
      result.message_b = kEmptyListMessage;
    }
  }
  VLK_LOG_DEBUG("transport", "stop_edit slot {} row {}: done {} refused {} ({}, {})", slot, r, result.done,
                result.refused, result.message_a, result.message_b);
  return result;
}

Diagram schedule_diagram(const Network& net, int hour, int sub_tick, unsigned slot) {
  Diagram diagram;
  if (!(slot < 50 || (slot >= 52 && slot < kVehicleSlots))) {
    VLK_LOG_ERROR("transport", "schedule_diagram: slot {} is not a train or bus (0..49, 52..61)", slot);
    diagram.status = -2;
    return diagram;
  }
  const StopList list = stop_list(net, slot, hour, sub_tick);
  // The count is capped to the array size before indexing, and an empty row ends the diagram
  // early.
  const int n = std::min(list.count, static_cast<std::int32_t>(kStopRows));
  for (int i = 0; i < n; ++i) {
    const StopRow& row = list.rows[static_cast<std::size_t>(i)];
    if (row.empty()) break;
    diagram.rows.push_back(DiagramRow{row.station, row.flags, row.hour, row.departure, row.platform, row.dir});
  }
  diagram.status = list.result;
  diagram.error = list.error;
  VLK_LOG_DEBUG("transport", "diagram slot {} at {}:{}: {} rows, status {}, error {}", slot, hour, sub_tick,
                diagram.rows.size(), diagram.status, diagram.error);
  return diagram;
}

}  // namespace vlk::sim::transport
