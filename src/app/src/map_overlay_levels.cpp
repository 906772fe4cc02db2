// The levels of the map overlays, computed from the transport network, the game state and the
// city. Levels 1..5 are bands of a value relative to the map's peak (see render::overlay_band).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <vlk/app/map_overlay.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/land.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::app {
namespace {

// The map is 128 cells wide and high; its 256 blocks of 8x8 cells are numbered row by row, 16 to a
// row.
constexpr int kSide = 128;
constexpr int kBlocks = 256;

// Gives the grid its full 16384 cells. Each compute function calls this first, since the later
// code indexes the levels without checking the size.
void reset(render::OverlayGrid& grid, render::OverlayKind kind) {
  grid.kind = kind;
  grid.level.assign(static_cast<std::size_t>(kSide) * kSide, 0);
}

std::uint8_t band(std::uint32_t value, std::uint32_t peak) {
  return static_cast<std::uint8_t>(render::overlay_band(value, peak));
}

// All 64 cells of block b get the level.
void fill_block(render::OverlayGrid& grid, int b, std::uint8_t level) {
  // Block 37 lies in column 5 and row 2, so its cells start at x 40, y 16.
  const int x0 = (b % 16) * 8;
  const int y0 = (b / 16) * 8;
  for (int y = y0; y < y0 + 8; ++y)
    std::fill_n(grid.level.begin() + y * kSide + x0, 8, level);
}

void fill_blocks(render::OverlayGrid& grid, const std::array<std::uint32_t, kBlocks>& values) {
  // The peak is taken from this very map, so the same value can land in another band once the
  // highest block changes.
  const std::uint32_t peak = *std::max_element(values.begin(), values.end());
  for (int b = 0; b < kBlocks; ++b) fill_block(grid, b, band(values[static_cast<std::size_t>(b)], peak));
}

// Marks one stop's catchment: a bus stop's block in front of it; a station's blocks along its
// platform, reaching as far as half the longest passenger train; the stop's own cell as 6.
void mark_stop(const sim::transport::Network& net, bool bus, std::size_t i, bool picked, int half,
               render::OverlayGrid& grid) {
  const sim::transport::StopTable& table = bus ? net.bus_stops : net.stations;
  // A zero in byte 0, the x coordinate, marks an unused entry. The count check also covers a
  // picked index that is no longer in the table.
  if (i >= table.count() || table.byte(i, 0) == 0) return;
  const int x = table.byte(i, 0);
  const int y = table.byte(i, 1);
  const int dir = table.byte(i, 3) & 7;
  // The cell one step ahead of the stop, in the direction held in the low three bits of byte 3.
  const sim::transport::Cell first = sim::transport::neighbour(net.tables, x, y, dir);
  if (bus) {
    mark_block(grid, first.x, first.y, 5);
  } else {
    if (picked) {
      // The freight radius of the picked station.
      for (int cy = std::max(0, first.y - 18); cy <= std::min(kSide - 1, first.y + 18); ++cy)
        for (int cx = std::max(0, first.x - 18); cx <= std::min(kSide - 1, first.x + 18); ++cx) {
          // Raises levels only. The blocks marked further down then lift their part of this
          // square, up to 37 cells wide, from 3 to 5.
          auto& level = grid.level[static_cast<std::size_t>(cy * kSide + cx)];
          level = std::max<std::uint8_t>(level, 3);
        }
    }
    // The platform cells as the simulation's station search walks them: field 0 ends the
    // platform, 3 is no platform cell; the unfixed reading shifts by one bit a cell unmasked.
    const bool masked = net.rules.fix.station_track_field;
    // Remembers whether at least one platform cell was found; if not, the block in front of the
    // stop is marked instead.
    bool marked = false;
    sim::transport::Cell c{x, y};
    for (unsigned j = 0; j < 7; ++j) {
      const unsigned h = table.byte(i, 58 + j / 4);
      // Four fields share a byte, so the seven fields lie in bytes 58 and 59. With h = 6 the
      // masked reading gives 2, 1, 0: two platform cells, then the end. The unmasked one gives 6,
      // 3, 1, 0: a platform cell, a skipped one, another platform cell, then the end.
      const unsigned field = masked ? (h >> (2 * (j % 4))) & 3u : h >> (j % 4);
      if (field == 0) break;
      // The step comes before the test for 3, so a cell that is no platform still counts as one
      // cell of distance.
      c = sim::transport::neighbour(net.tables, c.x, c.y, dir);
      if (field == 3) continue;
      // Walks from the platform cell both ways along the track axis, half + 1 cells each, the
      // platform cell included. Blocks are marked repeatedly, which changes nothing because
      // mark_block keeps the higher level.
      for (const int d : {dir, (dir + 4) & 7}) {
        sim::transport::Cell at = c;
        for (int k = 0; k <= half; ++k) {
          mark_block(grid, at.x, at.y, 5);
          at = sim::transport::neighbour(net.tables, at.x, at.y, d);
        }
      }
      marked = true;
    }
    if (!marked) mark_block(grid, first.x, first.y, 5);
  }
  // Written last and without max, so the stop's cell shows 6 whatever was there. Blocks of later
  // stops cannot lower it. The min keeps byte coordinates above 127 inside the grid.
  grid.level[static_cast<std::size_t>(std::min(y, kSide - 1) * kSide + std::min(x, kSide - 1))] = 6;
}

}  // namespace

// Needs two passes: the raw price classes are parked in the grid first, because the bands depend
// on a peak known only at the end.
void compute_land_value(const sim::transport::Network& net, render::OverlayGrid& grid) {
  reset(grid, render::OverlayKind::land_value);
  std::uint32_t peak = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int c = std::clamp(sim::city::price_class(net, x, y), 0, 15);
      grid.level[static_cast<std::size_t>(y * kSide + x)] = static_cast<std::uint8_t>(c);
      peak = std::max(peak, static_cast<std::uint32_t>(c));
    }
  for (auto& level : grid.level) level = band(level, peak);
}

void compute_population(const sim::transport::Network& net, render::OverlayGrid& grid) {
  reset(grid, render::OverlayKind::population);
  std::array<std::uint32_t, kBlocks> values{};
  for (std::size_t b = 0; b < values.size(); ++b) {
    const unsigned a = net.city.a[b];
    const unsigned bb = net.city.b[b];
    const unsigned c0 = a & 15u, c1 = a >> 4, c2 = bb & 15u, c3 = bb >> 4;
    // The four 4-bit counts are weighted unevenly, c0 more than the rest. With a = 0x84 and b =
    // 0x62 they are 4, 8, 2 and 6: (4 + 16 / 2) / 2 = 6.
    values[b] = (c0 + (c1 + c2 + c3) / 2) / 2;
  }
  fill_blocks(grid, values);
}

void compute_demand(const sim::transport::Network& net, const sim::GameState& state, render::OverlayGrid& grid) {
  reset(grid, render::OverlayKind::demand);
  std::array<std::uint32_t, kBlocks> values{};
  for (int b = 0; b < kBlocks; ++b) {
    // The demand at a block's top left cell stands for all its 64 cells.
    const std::int32_t d = sim::transport::demand_fine(net, state, (b % 16) * 8, (b / 16) * 8);
    // Negative demand becomes 0; cast to unsigned, it would turn into a huge peak and push the
    // other blocks into the lowest bands.
    values[static_cast<std::size_t>(b)] = d > 0 ? static_cast<std::uint32_t>(d) : 0u;
  }
  const std::uint32_t peak = *std::max_element(values.begin(), values.end());
  VLK_LOG_DEBUG("app", "demand overlay: hour={} day_type={} economy={} peak={}", state.hour, state.day_type,
                state.economy_index, peak);
  fill_blocks(grid, values);
}

void compute_catchment(const sim::transport::Network& net, std::optional<StationRef> station,
                       render::OverlayGrid& grid) {
  reset(grid, render::OverlayKind::catchment);
  // Worked out once here, since it walks the whole vehicle table and is the same for each stop.
  const int half = longest_half_train(net);
  if (station) {
    mark_stop(net, station->bus, station->index, true, half, grid);
    return;
  }
  // The order of the stops does not affect the result: blocks only raise levels, and 6 is the
  // highest level written.
  for (std::size_t i = 0; i < net.stations.count(); ++i) mark_stop(net, false, i, false, half, grid);
  for (std::size_t i = 0; i < net.bus_stops.count(); ++i) mark_stop(net, true, i, false, half, grid);
}

// Unlike the other kinds, the bands are relative to a fixed 8 units, not to the map's peak, so a
// cell's colour does not depend on other cells.
void compute_material(const sim::transport::Network& net, const sim::city::City* city, render::OverlayGrid& grid) {
  reset(grid, render::OverlayKind::material);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      std::uint32_t units = 0;
      for (int level = 0; level < 12; ++level) {
        const unsigned code = net.map.track_sprite(x, y, level);
        // Codes 251 to 254 stand for 1 to 4 units. A cell with 254 on one level and 252 on another
        // holds 4 + 2 = 6 units.
        if (code >= 251 && code <= 254) units += code - 250;
      }
      grid.level[static_cast<std::size_t>(y * kSide + x)] = band(units, 8);
    }
  // Without a city the piles are still shown; only the factory marks are left out. These come last
  // because they replace the pile level of their cell.
  if (city == nullptr) return;
  const auto& subs = city->state.subs;
  const unsigned first = subs.first(0);
  for (unsigned j = first; j < first + subs.count[0] && j < sim::city::Subsidiaries::kEntries; ++j) {
    const unsigned x = subs.x[j];
    const unsigned y = subs.y[j];
    if (x >= 128 || y >= 128) continue;
    grid.level[static_cast<std::size_t>(y) * kSide + x] = 6;
  }
}

// Looks only at vehicles on the map that are neither buses nor goods trains. A train with n() = 5
// gives 2, one with n() = 4 gives 1; with no such train the result is 0.
int longest_half_train(const sim::transport::Network& net) {
  int half = 0;
  for (unsigned slot = 0; slot < net.vehicles.size(); ++slot) {
    const auto& v = net.vehicles[slot];
    if (!v.on_map() || sim::transport::is_bus_slot(slot) || (v.flags & sim::transport::Vehicle::kGoods) != 0)
      continue;
    half = std::max(half, static_cast<int>((v.n() - 1) / 2));
  }
  return half;
}

// Rounds down to the block's corner, so x = 21 marks columns 16 to 23. Cells off the map are
// ignored, which lets mark_stop walk past the edge.
void mark_block(render::OverlayGrid& grid, int x, int y, std::uint8_t level) {
  if (x < 0 || y < 0 || x >= kSide || y >= kSide) return;
  const int x0 = x / 8 * 8;
  const int y0 = y / 8 * 8;
  for (int cy = y0; cy < y0 + 8; ++cy)
    for (int cx = x0; cx < x0 + 8; ++cx) {
      auto& cell = grid.level[static_cast<std::size_t>(cy * kSide + cx)];
      cell = std::max(cell, level);
    }
}

// A bus stop within 1 cell wins over any station, even a closer one; stations are searched only
// after that, up to 4 cells away.
std::optional<StationRef> station_near(const sim::transport::Network& net, int x, int y) {
  const auto nearest = [&](const sim::transport::StopTable& table, int reach, bool bus) -> std::optional<StationRef> {
    std::optional<StationRef> best;
    int best_distance = reach + 1;
    for (std::size_t i = 0; i < table.count(); ++i) {
      if (table.byte(i, 0) == 0) continue;
      // The larger of the two axis distances counts, so the reach is a square. Starting at reach +
      // 1 lets the strict comparison accept a stop exactly at the limit, and on a tie the earlier
      // entry stays.
      const int distance = std::max(std::abs(table.byte(i, 0) - x), std::abs(table.byte(i, 1) - y));
      if (distance < best_distance) {
        best_distance = distance;
        best = StationRef{bus, i};
      }
    }
    return best;
  };
  if (auto bus = nearest(net.bus_stops, 1, true)) return bus;
  return nearest(net.stations, 4, false);
}

}  // namespace vlk::app
