#pragma once
// The checks of one validation run, each adding its findings to the run's collector. The driver
// in validate.cpp calls them in a fixed order: the order decides which findings fill a rule's cap.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/network.hpp>

#include "validation/collector.hpp"

namespace vlk::editor::validation {

// Whether the per-cell layers and the catalogue counts have the sizes every check indexes with.
bool layers_usable(const sim::transport::MapLayers& map) noexcept;

// Stop records: density, position, names (one table, "AS" or "SB").
void check_stops(const sim::transport::StopTable& table, std::string_view name, Collector& out);
// A junction table's records of `size` bytes: positions before the terminator, nothing after it.
void check_junctions(std::span<const std::uint8_t> records, std::size_t size, std::string_view name, Collector& out);
// Keys, stages and pieces of the stations (or, with `bus`, the bus stops).
void check_stop_pieces(const sim::transport::Network& net, bool bus, bool track_kinds, Collector& out);
// Keys and cells of a junction table's records, then the junction pieces without a record.
void check_junction_cells(const sim::transport::Network& net, bool road, Collector& out);

// The vehicle slots: records and cells; pieces and chains (with `track_kinds`); flags and
// schedules; extra buses.
void check_vehicles(const sim::transport::Network& net, bool track_kinds, Collector& out);
// Both super projects of the game state.
void check_super_projects(const sim::transport::Network& net, const sim::GameState& state, Collector& out);

}  // namespace vlk::editor::validation
