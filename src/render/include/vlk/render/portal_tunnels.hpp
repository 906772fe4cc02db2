#pragma once
// Portal tunnels: track leaves the map through portal pieces near its edge; the map view draws
// such a portal as a tunnel mouth and continues the tube over the cells up to the visible
// world's edge. All coordinates here are map coordinates.
#include <array>
#include <cstdint>
#include <vector>

#include <vlk/render/framebuffer.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::render {

struct PortalTunnel {
  std::uint16_t back = 0;   // drawn first
  std::uint16_t mouth = 0;  // drawn over it; 0: no tunnel
  std::int32_t exit = -1;   // direction 0..7 in which the tunnel leaves the visible world, or -1
  bool operator==(const PortalTunnel&) const = default;
};

using TrackKinds = std::array<std::int8_t, 256>;

// The neighbour in direction d & 7 (0 two rows up, then anticlockwise through up-left, left,
// down-left, two rows down, down-right, right, up-right) for the row parity of y.
Point map_neighbour(std::int32_t x, std::int32_t y, std::int32_t d);
// Whether a cell lies in the visible world at a level.
bool world_visible(std::int32_t x, std::int32_t y, std::int32_t level);
// The track piece of a cell at a level, 255 for none or when the files do not hold it.
std::uint16_t map_piece(const world::MapFiles& files, std::int32_t x, std::int32_t y, std::int32_t level);
// The tunnel sprites and exit of a portal piece at (x, y); {0, 0, -1} for none.
PortalTunnel portal_tunnel(const world::MapFiles& files, const TrackKinds& kinds, std::int32_t x, std::int32_t y,
                           std::int32_t level);
// The tunnel's mouth sprite, 0 for none.
std::uint16_t portal_tunnel_piece(const world::MapFiles& files, const TrackKinds& kinds, std::int32_t x,
                                  std::int32_t y, std::int32_t level);
// The cells beyond the portal that the tunnel tube covers, nearest first.
std::vector<Point> portal_tunnel_cells(const world::MapFiles& files, const TrackKinds& kinds, std::int32_t x,
                                       std::int32_t y, std::int32_t level);

}  // namespace vlk::render
