/*
 * Works out from the pieces around a map cell which way a tunnel there points, and lists the empty
 * cells beyond it. portal_tunnel reads neighbours with map_neighbour and map_piece, and reports an
 * exit when world_visible fails close behind the cell. portal_tunnel_cells then follows that exit
 * until the map ends or a piece is in the way.
 */
#include <vlk/render/portal_tunnels.hpp>

namespace vlk::render {
namespace {

struct Step {
  std::int32_t dx_even;
  std::int32_t dx_odd;
  std::int32_t dy;
};
// Opposite directions are four apart, so (d + 4) & 7 turns round. Odd entries go to an adjacent
// row, where the x step depends on the row's parity.
constexpr std::array<Step, 8> kSteps{{{0, 0, -2}, {-1, 0, -1}, {-1, -1, 0}, {-1, 0, 1},
                                      {0, 0, 2}, {0, 1, 1}, {1, 1, 0}, {0, 1, -1}}};

constexpr std::size_t kFullMr = 32768;

bool inside(Point p) { return p.x >= 0 && p.x <= 127 && p.y >= 0 && p.y <= 127; }

}  // namespace

Point map_neighbour(std::int32_t x, std::int32_t y, std::int32_t d) {
  const Step& s = kSteps[static_cast<std::size_t>(d & 7)];
  return {x + ((y & 1) != 0 ? s.dx_odd : s.dx_even), y + s.dy};
}

bool world_visible(std::int32_t x, std::int32_t y, std::int32_t level) {
  // Counted in half cells: x = 125 passes in row 0 (250) but not in row 1 (251).
  const std::int32_t column = 2 * x + (y & 1);
  return x >= 0 && x <= 127 && y >= 0 && y <= 127 && column >= 2 && column <= 250 && y >= 2 * level &&
         y <= 2 * level + 114;
}

std::uint16_t map_piece(const world::MapFiles& files, std::int32_t x, std::int32_t y, std::int32_t level) {
  // The level has no upper check here: 12 would read the next entry's first piece, so callers must
  // keep it to 11.
  if (x < 0 || x > 127 || y < 0 || y > 127 || level < 0) return 255;
  const auto i = static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x);
  if (2 * i + 1 >= files.mr.size()) return 255;
  const unsigned entry = (files.mr[2 * i] | (unsigned{files.mr[2 * i + 1]} << 8)) & 0x3FFu;
  if (entry == 0) return 255;
  const std::size_t at = std::size_t{entry} * 12 + static_cast<std::size_t>(level);
  return at < files.dr.size() ? files.dr[at] : std::uint16_t{255};
}

PortalTunnel portal_tunnel(const world::MapFiles& files, const TrackKinds& kinds, std::int32_t x, std::int32_t y,
                           std::int32_t level) {
  if (level > 11 || files.mr.size() < kFullMr) return {};
  std::int32_t d = -1;
  // The first match ends the search, so lower directions win. Opposite directions accept the same
  // piece, as dir & 3 is equal for both.
  for (std::int32_t dir = 0; dir < 8 && d < 0; ++dir) {
    const Point n = map_neighbour(x, y, dir);
    if (inside(n) && map_piece(files, n.x, n.y, level) == 64 + (dir & 3)) d = dir;
  }
  bool chain = false;
  if (d < 0) {
    for (std::int32_t dir = 1; dir < 8 && d < 0; dir += 2) {
      const Point n = map_neighbour(x, y, dir);
      if (!inside(n)) continue;
      const std::uint16_t p = map_piece(files, n.x, n.y, level);
      if (p != 255 && kinds[p] > 0) d = dir;
    }
  }
  if (d < 0) {
    // Last resort; a tunnel found this way never gets an exit.
    chain = true;
    for (std::int32_t dir = 1; dir < 8 && d < 0; dir += 2) {
      const Point n = map_neighbour(x, y, dir);
      if (inside(n) && map_piece(files, n.x, n.y, level) == 8) d = dir;
    }
  }
  if (d < 0) return {};
  PortalTunnel t;
  if ((d & 3) == 1) {
    t.back = 68;
    t.mouth = 69;
  } else if ((d & 3) == 3) {
    t.back = 70;
    t.mouth = 71;
  } else {
    t.back = static_cast<std::uint16_t>(64 + (d & 3));
    t.mouth = ((d + 4) & 7) == 6 ? 71 : 69;
  }
  if (!chain) {
    const std::int32_t e = (d + 4) & 7;
    Point p{x, y};
    // Either of the two cells behind being out of view is enough for an exit.
    for (int step = 0; step < 2; ++step) {
      p = map_neighbour(p.x, p.y, e);
      if (!world_visible(p.x, p.y, level)) {
        t.exit = e;
        break;
      }
    }
  }
  return t;
}

std::uint16_t portal_tunnel_piece(const world::MapFiles& files, const TrackKinds& kinds, std::int32_t x,
                                  std::int32_t y, std::int32_t level) {
  return portal_tunnel(files, kinds, x, y, level).mouth;
}

std::vector<Point> portal_tunnel_cells(const world::MapFiles& files, const TrackKinds& kinds, std::int32_t x,
                                       std::int32_t y, std::int32_t level) {
  std::vector<Point> cells;
  if (level > 11 || files.mr.size() < kFullMr) return cells;
  const PortalTunnel t = portal_tunnel(files, kinds, x, y, level);
  if (t.exit < 0) return cells;
  Point p{x, y};
  for (;;) {
    p = map_neighbour(p.x, p.y, t.exit);
    // map_piece also gives 255 off the map, so without inside() this loop would not end.
    if (!inside(p) || map_piece(files, p.x, p.y, level) != 255) break;
    cells.push_back(p);
  }
  return cells;
}

}  // namespace vlk::render
