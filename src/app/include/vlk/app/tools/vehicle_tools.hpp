#pragma once
// The vehicle windows of the map screen: the purchase windows (trains and buses), where vehicles
// are bought into free slots and sold, and the placement tools, which put bought vehicles on the
// map, take them off again and mark them for reversal. Both are made by the registry's
// `vehicle_tools` factory; this header holds what they share and what tests look at.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <vlk/app/tools/tool_geometry.hpp>
#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::app::tools {

// A map cell and the level at which a click on the map hit it.
struct MapClick {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t level = 0;
  bool operator==(const MapClick&) const = default;
};

// The map cell under a screen cell: the highest level from 11 down to 0 at which the cell lies on
// the map and holds track or is the ground; none when no level does.
std::optional<MapClick> click_cell(const sim::transport::Network& net, ScreenCell cell);

// The slots of a vehicle class in window order: trains 0..29; buses 30..49, then 52..61 when the
// network has 30 bus slots.
std::vector<int> class_slots(const sim::transport::Network* net, bool buses);

// The placement tool of a registry row (events 257 and 262) and the purchase window of any other.
std::unique_ptr<GameWindow> make_placement_tool(const WindowEntry& row);
std::unique_ptr<GameWindow> make_purchase_window(const WindowEntry& row);

}  // namespace vlk::app::tools
