/*
 * Answers where super project guideways and their pillars may stand, which track pieces belong to
 * them, and how a pillar is taken away. The queries read the cell sprites, the track pieces and
 * the `ma` bytes of the map; remove_project_pillar is the one function here that changes anything.
 * Both pillar functions find the pillar through pillar_top, so they agree on what counts as one.
 */
#include <vlk/sim/transport/project_lines.hpp>

#include <vlk/core/log.hpp>
#include <vlk/sim/transport/route.hpp>

#include "table_reads.hpp"

namespace vlk::sim::transport {
namespace {

constexpr unsigned kOccupancy = 7218;
using OccupancyTable = detail::FixedTable<2, kOccupancy, kOccupancy + 255>;

constexpr std::uint8_t kPillar = 0x37;
constexpr std::uint8_t kPillarStop = 0x0F;
constexpr int kPillarBase = 3;

// The level of the guideway piece on top of a pillar, or -1 when the cell has no pillar.
int pillar_top(const MapLayers& map, int x, int y) {
  // A pillar must have its piece on level 3. From there the walk goes up to the first other piece,
  // which must be 0x64 or 0x65.
  if (!MapLayers::inside(x, y) || map.track_sprite(x, y, kPillarBase) != kPillar) return -1;
  int level = kPillarBase + 1;
  while (level < static_cast<int>(MapLayers::kDrLevels) && map.track_sprite(x, y, level) == kPillar) ++level;
  const std::uint8_t top = map.track_sprite(x, y, level);
  return top == 0x64 || top == 0x65 ? level : -1;
}

}  // namespace

std::uint8_t occupancy_byte(const Tables& tables, std::uint8_t sprite) noexcept {
  return OccupancyTable::u8(tables, kOccupancy + sprite);
}

// Classes 0 to 4 come from the occupancy byte of the sprite at ground level; -1 means off the map
// or a byte with no class.
int project_terrain_class(const Network& net, int x, int y) {
  if (!MapLayers::inside(x, y)) return -1;
  const int g = net.map.ground_level(x, y);
  const unsigned o = occupancy_byte(net.tables, net.map.cell_sprite(x, y, g));
  if ((o >= 138 && o <= 151) || (o >= 240 && o <= 242) || o == 253) return 4;
  if (o == 254 || o == 130 || o == 132) return 2;
  if (o == 133 || o == 134) return 3;
  if (o == 0 || o == 128) return 1;
  if (o == 129) return 0;
  return -1;
}

bool project_blocked(const Network& net, int x, int y, int level) {
  // Cells off the map never block a line.
  if (!MapLayers::inside(x, y)) return false;
  if (net.map.cell_sprite(x, y, level) != kNoSprite) return true;
  if (level >= 0 && level <= 11 && net.map.track_sprite(x, y, level) != kNoSprite) return true;
  const unsigned ma = net.map.ma[MapLayers::index(x, y)];
  return ma != 0 && level < net.map.ground_level(x, y) + static_cast<int>(ma & 8u);
}

// Stricter than project_blocked: the level above must be free of track too, and on the map the
// cell needs a zero `ma` byte and a terrain class other than 4.
bool step_cell_free(const Network& net, int x, int y, int level) {
  if (project_blocked(net, x, y, level)) return false;
  if (net.map.track_sprite(x, y, level + 1) != kNoSprite) return false;
  if (!MapLayers::inside(x, y)) return true;
  return net.map.ma[MapLayers::index(x, y)] == 0 && project_terrain_class(net, x, y) != 4;
}

std::uint8_t piece_aliased(const Network& net, int x, int y) noexcept {
  if (!MapLayers::inside(x, y)) return kNoSprite;
  const std::size_t entry = net.map.track_entry(x, y);
  if (entry == 0) return kNoSprite;
  // Reads the byte just before this cell's own entry, which is what level -1 would address. Entry
  // 0 has been ruled out above, so the index cannot drop below zero.
  return net.map.dr[entry * MapLayers::kDrLevels - 1];
}

// True when the track at this level belongs to a super project line. Only levels directly above a
// project's level qualify; then a piece of kind 3 below settles it at once.
bool project_line_guard(const Network& net, const GameState& state, int x, int y, int level) {
  bool rail_level = false;
  for (const SuperProject& p : state.super_projects) rail_level = rail_level || p.level + 1 == level;
  if (!rail_level) return false;
  const std::uint8_t below = level == 0 ? piece_aliased(net, x, y) : net.map.track_sprite(x, y, level - 1);
  if (track_kind(net.tables, below) == 3) return true;
  const std::uint8_t here = net.map.track_sprite(x, y, level);
  if (here != 0x45 && here != 0x47) return false;
  const int d = here == 0x45 ? 1 : 7;
  Cell c{x, y};
  // Pieces 0x45 and 0x47 are followed in directions 1 and 7 until the walk reaches the map's rim.
  // The line is guarded only if it stops exactly on a project's px, py; the step limit ends the
  // loop in any case.
  for (int i = 0; i < 128 && c.x >= 1 && c.x <= 126 && c.y > 0; ++i) c = neighbour(net.tables, c.x, c.y, d);
  for (const SuperProject& p : state.super_projects)
    if (c.x == p.px && c.y == p.py) return true;
  return false;
}

bool project_pillar(const Network& net, int x, int y) { return pillar_top(net.map, x, y) >= 0; }

bool remove_project_pillar(Network& net, int x, int y) {
  const int top = pillar_top(net.map, x, y);
  if (top < 0) return false;
  // Clears downwards from just under the guideway, past level 3 to the ground if pillar pieces go
  // on, and stops at the first other piece.
  for (int level = top - 1; level >= 0; --level) {
    const std::uint8_t piece = net.map.track_sprite(x, y, level);
    if (piece != kPillar && piece != kPillarStop) break;
    if (!net.map.set_track_sprite(x, y, level, kNoSprite)) break;
  }
  // Adding 2 turns 0x64 into 0x66 and 0x65 into 0x67, pieces that pillar_top no longer accepts, so
  // a second call finds no pillar.
  const auto guideway = static_cast<std::uint8_t>(net.map.track_sprite(x, y, top) + 2);
  net.map.set_track_sprite(x, y, top, guideway);
  VLK_LOG_DEBUG("transport", "super project pillar at ({}, {}) removed; guideway {:#04x} on level {}", x, y, guideway,
                top);
  return true;
}

}  // namespace vlk::sim::transport
