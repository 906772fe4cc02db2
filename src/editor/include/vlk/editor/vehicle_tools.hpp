#pragma once
// The editor's vehicle tool: which slots it edits, the level a click means, the vehicle on a cell,
// the game's own place, remove and reverse commands, a slot's timetable entry and junction
// choices, and the executors of the junction-choice and rename commands.
//
// Slots: trains 0..29, buses 30..49, the two super-project trains 50 and 51, extra buses 52..61.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <vlk/editor/result.hpp>
#include <vlk/editor/transport_tools.hpp>
#include <vlk/editor/vehicle_commands.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::editor {

// One junction record a vehicle slot uses, with the slot's choices there.
struct JunctionChoiceRow {
  std::size_t record = 0;
  MapCell cell{};
  std::int32_t level = 0;
  std::uint8_t piece = 0xFF;  // the track sprite at the cell and level
  // Trains: {the slot's bit, 0, 0, 0}; buses: the four 2-bit fields from bit 0 up.
  std::array<std::int32_t, 4> values{};
  bool operator==(const JunctionChoiceRow&) const = default;
};

// A slot's timetable fields at one stop.
struct ScheduleEntry {
  std::int32_t departure = 14;
  bool pm = false;
  bool turn = false;
  bool operator==(const ScheduleEntry&) const = default;
};

// The cars a train may be bought with.
inline constexpr int kMinTrainCars = 2;
inline constexpr int kMaxTrainCars = 5;

// 0..49 and 52..61 (50 and 51 are the super-project trains).
bool editable_slot(int slot) noexcept;
// 30..49 and 52..61.
bool bus_slot(int slot) noexcept;
// The models a slot may hold: trains 1..42, buses 43..52, any other slot 0..0.
std::pair<int, int> model_range(int slot) noexcept;
// The level a click on the cell means: the working level (0..11) when one is set, else the
// highest level holding track, else the ground level (0..11).
std::int32_t vehicle_level(const sim::transport::MapLayers& layers, MapCell cell, std::optional<int> working);
// The first slot with a car on the cell and level; nothing outside the map or above level 11.
std::optional<int> vehicle_at(const sim::transport::Network& net, MapCell cell, int level);
sim::cmd::VehiclePlace place_command(int slot, MapCell cell, int level);
// The game's commands for the vehicle found there, when its slot is editable.
std::optional<sim::cmd::VehicleRemove> remove_command(const sim::transport::Network& net, MapCell cell, int level);
std::optional<sim::cmd::VehicleReverse> reverse_command(const sim::transport::Network& net, MapCell cell, int level);
// A train slot's entry at a station, a bus slot's at a bus stop; {14, false, false} otherwise.
ScheduleEntry schedule_entry(const sim::transport::Network& net, int slot, int stop);
// The AP records (train slot) or PB records (bus slot) up to the terminator with the slot's
// choices; empty for other slots.
std::vector<JunctionChoiceRow> junction_choices(const sim::transport::Network& net, int slot);

namespace detail {

// Every check runs before the only write; a refusal (logged as a warning) changes nothing.
Result run_vehicle(const SetJunctionChoice& command, sim::transport::Network& net);
// Renames through the game's own rename command, free of charge.
Result run_vehicle(const SetVehicleName& command, const sim::cmd::Target& target);

}  // namespace detail

}  // namespace vlk::editor
