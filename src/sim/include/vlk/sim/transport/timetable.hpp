#pragma once
// A vehicle's timetable as the player sees and edits it. The timetable is not stored as a list:
// it lives in per-vehicle bits of the stop records (turn, pm and a departure nibble per stop) and
// of the junction records (a choice per train or bus). The list is recovered by driving a copy
// of the vehicle round its track, and an edit that changes where the vehicle goes searches the
// track for a new way and writes the bits of the way found.
#include <array>
#include <cstdint>
#include <vector>

#include <vlk/sim/transport/network.hpp>

namespace vlk::sim::transport {

inline constexpr std::size_t kStopRows = 28;
inline constexpr std::uint8_t kNoStop = 255;

// One stop of the vehicle's round. `flags`: 1 departs at a fixed hour, 2 stops for one hour,
// 4 reverses there, 8 the row where the timetable diagram starts; 0 passes without stopping.
struct StopRow {
  std::uint8_t station = kNoStop;  // a station for trains, a bus stop for buses; 255 an empty row
  std::uint8_t flags = 2;
  std::uint8_t hour = 0;       // arrival hour 0..23
  std::uint8_t departure = 0;  // departure hour 0..23 (15 for a row that passes)
  std::uint8_t platform = 0;   // 0..4 (trains)
  std::uint8_t dir = 0;        // the direction 0..7 the vehicle stands in at the stop

  bool empty() const noexcept { return station == kNoStop; }
  bool operator==(const StopRow&) const = default;
};

struct StopList {
  std::array<StopRow, kStopRows> rows{};
  std::int32_t count = 0;   // rows filled from the front
  std::int32_t result = 0;  // 0 the round closed, -1 no stop on the round, -2 failed
  std::int32_t error = 0;   // the reason of a failure (the DOS game shows message 127 + error)
  bool start_lost = false;  // the vehicle's diagram start was not on its round and was dropped
  bool operator==(const StopList&) const = default;
};

enum class StopEdit : std::uint8_t { action = 0, time = 1, time_all = 2, remove = 3, platform_up = 4, platform_down = 5, station = 6 };

struct StopEditRequest {
  std::uint32_t slot = 0;  // 0..29 trains, 30..49 buses, 52..61 extra buses
  StopEdit edit = StopEdit::action;
  std::int32_t row = 0;                // 0..27
  std::int32_t value = 0;              // the action code, hour or stop index
  std::uint32_t extend = 0xFFFFFFFFu;  // up to four rows, one a byte from the low byte, to insert first (255 none)
  std::int32_t hour = 0;
  std::int32_t sub_tick = 0;
  bool operator==(const StopEditRequest&) const = default;
};

struct StopEditResult {
  bool done = false;     // the edit changed the network
  bool refused = false;  // shown with the DOS game's message (message_a, message_b)
  std::uint8_t message_a = 0;
  std::uint8_t message_b = 0;
  StopList list;  // the vehicle's list after the edit
  bool operator==(const StopEditResult&) const = default;
};

// The vehicle's timetable from the game time (hour, sub_tick) on. Reads only.
StopList stop_list(const Network& net, unsigned slot, int hour, int sub_tick);
// The last row with a stop, at least 8 (also for an empty list).
int stop_list_last(const StopList& list);
// Inserts an empty row at `row` (0..27); false, changing nothing, when the row is empty or the
// list is full.
bool stop_list_extend(StopList& list, int row);
// Applies one edit to the vehicle's stop fields, junction choices and diagram fields. A refused
// re-route keeps what it wrote (`done` and `refused` together); a caller that must not change
// the network on a refusal edits a copy.
StopEditResult stop_edit(Network& net, const StopEditRequest& request);

struct DiagramRow {
  int station = 0;
  std::uint8_t flags = 0;
  int arrive = 0;
  int depart = 0;
  int platform = 0;
  int direction = 0;
  bool operator==(const DiagramRow&) const = default;
};

struct Diagram {
  std::vector<DiagramRow> rows;
  int status = 0;  // the stop list's result
  int error = 0;
  bool operator==(const Diagram&) const = default;
};

// The rows of the vehicle's timetable with arrival and departure hours, for display.
Diagram schedule_diagram(const Network& net, int hour, int sub_tick, unsigned slot);

}  // namespace vlk::sim::transport
