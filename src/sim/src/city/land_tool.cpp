/*
 * Prices, buys and sells land for the player, either by a dragged area or along the line of a
 * project. land_tool picks the level, collects the cells in the box, prices them together and, if
 * asked to apply, books the money before it writes the map. Projects split this up:
 * project_line_buy_out and project_line_land work out cells and costs, and apply_buy_out writes
 * them later. The map should not change in between, as claim_land checks only the bounds.
 */
#include <vlk/sim/city/land_tool.hpp>

#include <algorithm>
#include <limits>
#include <utility>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/super_projects.hpp>
#include <vlk/sim/transport/vehicles.hpp>

namespace vlk::sim::city {
namespace {

using transport::Cell;
using transport::kNoSprite;
using transport::MapLayers;

constexpr int kLandTool = 19;  // the tool number the price filter sees
constexpr std::uint8_t kOpenGround = 0;
constexpr std::uint8_t kLowGround = 54;  // open ground below level 3
constexpr std::uint8_t kField = 179;
constexpr std::uint8_t kHouseA = 188;
constexpr std::uint8_t kHouseB = 189;
constexpr transport::Message kNoLand{35, 57};
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();

// Held to at least 1 because the land prices are divided by it.
std::int64_t divisor(const RuleParams& params) { return std::max<std::int64_t>(money_divisor(params), 1); }

// Twice the land price of the 1 x 1 area at the cell, as the land tools count it.
std::int64_t cell_land(const transport::Network& net, int x, int y) {
  return 2 * std::int64_t{transport::land_price(net, x, y, 1, 1)};
}

bool no_track(const MapLayers& map, int x, int y, int level) { return track_at(map, x, y, level) == kNoSprite; }

// The content surcharge of a bought field or town house (Modern construction only).
std::int64_t with_surcharge(const RuleOptions& rules, std::uint8_t sprite, std::int64_t c) {
  // p is a percentage: c = 400 with p = 25 gives 500. Other sprites keep p = 0 and so their plain
  // price.
  if (!rules.tweak.land_content_surcharge || !rules.modern_construction) return c;
  std::int64_t p = 0;
  if (sprite == kField) p = rules.tweak.land_field_surcharge;
  else if (sprite == kHouseA || sprite == kHouseB) p = rules.tweak.land_house_surcharge;
  return c + c * p / 100;
}

struct Drag {
  int u0, u1, v0, v1;
};

Drag drag_box(const LandRequest& req, int level) {
  // A level shifts the screen row by two map rows, and both ends use the one level picked at the
  // first corner. Sorting the ends makes the drag direction irrelevant for a given level.
  const int y0 = req.ys0 + 2 * level;
  const int y1 = req.ys1 + 2 * level;
  const int ua = land_u(req.x0, y0);
  const int ub = land_u(req.x1, y1);
  const int va = land_v(req.x0, y0);
  const int vb = land_v(req.x1, y1);
  return {std::min(ua, ub), std::max(ua, ub), std::min(va, vb), std::max(va, vb)};
}

}  // namespace

// u and v run along the diagonals of the staggered map, so a dragged box is a plain range in each.
// Example: (10, 5) gives u = 13 and v = -8, and land_cell turns them back into y = 5 and x = 2 + 8
// = 10. Both directions must round y / 2 alike.
int land_u(int x, int y) noexcept { return x + y - y / 2; }
int land_v(int x, int y) noexcept { return y - land_u(x, y); }
Cell land_cell(int u, int v) noexcept {
  const int y = u + v;
  return {y / 2 - v, y};
}

// Without apply the result is a quote and nothing changes. free skips the cash test and the
// booking, but the map is still written.
LandResult land_tool(City& city, GameState& state, const LandRequest& req, bool free, bool apply) {
  LandResult r;
  transport::Network& net = *city.net;
  MapLayers& map = net.map;
  r.level = ground_pick_land(city, req.x0, req.ys0, req.view_level);
  if (r.level < 0) {
    r.level = -1;
    r.message = kNoLand;
    return r;
  }
  const int level = r.level;
  const Drag box = drag_box(req, level);

  // The cells that count, in drag order (u outer, v inner), with the sum of their prices.
  std::vector<Cell> chosen;
  std::int64_t sum = 0;
  for (int u = box.u0; u <= box.u1; ++u) {
    for (int v = box.v0; v <= box.v1; ++v) {
      const Cell c = land_cell(u, v);
      // A box in u and v can reach past the map edge even when both of its dragged ends lie on the
      // map.
      if (!MapLayers::inside(c.x, c.y)) continue;
      const std::uint8_t s = sprite_at(map, c.x, c.y, level);
      if (req.sell) {
        if (s != kOwnLand || !no_track(map, c.x, c.y, level)) continue;
        sum += cell_land(net, c.x, c.y);
      } else {
        if (s == kNoSprite || s == kOwnLand) continue;
        if (transport::cell_free(net, c.x, c.y, level, 1, 1, 0, req.view_level) == 0) continue;
        // A cell with track is bought and counted but adds nothing to the sum.
        if (no_track(map, c.x, c.y, level)) sum += with_surcharge(net.rules, s, cell_land(net, c.x, c.y));
      }
      chosen.push_back(c);
    }
  }
  r.cells = static_cast<int>(chosen.size());
  // A cell with land price 200 adds 400 to the sum and so 2000 before the divisor. Cells that add
  // up to 0 are charged a base of 500 instead, while a box with no cells stays at 0.
  std::int64_t raw = sum * 5;
  if (sum == 0 && !chosen.empty()) raw = 500;
  raw /= divisor(net.rules.params);
  r.price = transport::filtered_price(net, state, kLandTool, r.cells, level, req.sell, economy::sat32(raw));
  if (!apply) return r;

  if (req.sell) {
    if (!free) {
      state.cash = economy::cash_plain(state, std::int64_t{r.price}, false);
      // Selling much of the land at once leaves an eighth of the asset rather than a small rest.
      if (r.price < state.land / 10 * 8) state.land = economy::money_add(state, state.land, -std::int64_t{r.price});
      else state.land = state.land / 8;
      r.booked = r.price;
    }
  } else if (!free) {
    // The refusal comes before the first map write, so only the flag and the quoted price remain
    // in the result.
    if (!transport::can_afford(state, r.price)) {
      r.refused_cash = true;
      return r;
    }
    book_land(state, r.price);
    r.booked = -r.price;
  }

  const std::uint8_t written = req.sell ? (level < 3 ? kLowGround : kOpenGround) : kOwnLand;
  for (const Cell c : chosen) set_sprite(map, c.x, c.y, level, written);
  VLK_LOG_DEBUG("city", "land tool {} ({}, {})-({}, {}) L{}: {} cells, price {}", req.sell ? "sell" : "buy", req.x0,
                req.ys0, req.x1, req.ys1, level, r.cells, r.price);
  return r;
}

std::optional<std::int32_t> land_hover_price(const City& city, int x, int ys, int view_level) {
  const int l = ground_pick_land(city, x, ys, view_level);
  if (l < 0) return std::nullopt;
  const int y = ys + 2 * l;
  const transport::Network& net = *city.net;
  if (transport::cell_free(net, x, y, l, 1, 1, transport::kFreeNoTrack | transport::kFreeGroundOnly, view_level) == 0)
    return std::nullopt;
  // This figure leaves out the divisor, the surcharge and the price filter, so it can differ from
  // what land_tool charges.
  return 4 * transport::land_price(net, x, y, 1, 1);
}

LandOverview land_overview(const City& city) {
  const auto counts = land_counts(city);
  return {counts[0], counts[1], counts[2], counts[3]};
}

void book_land(GameState& state, std::int32_t price) {
  // The price moves from cash into the land asset. Cash is not tested here; land_tool does that
  // before it calls.
  state.cash = economy::cash_plain(state, -std::int64_t{price}, false);
  state.land = economy::money_add(state, state.land, price);
}

std::int32_t land_drag_price(const City& city, const GameState& state, const std::vector<Cell>& cells, int level) {
  // Without this exit an empty list would be priced at the base of 500 that stands in for a sum of
  // 0.
  if (cells.empty()) return 0;
  const transport::Network& net = *city.net;
  std::int64_t sum = 0;
  // The caller decides which cells count. Unlike in land_tool, sprites are not tested and no
  // surcharge is added.
  for (const Cell c : cells) sum += cell_land(net, c.x, c.y);
  const std::int64_t raw = std::clamp<std::int64_t>((sum < 1 ? 500 : sum * 5) / divisor(net.rules.params), 0, kMax32);
  const std::int32_t price = transport::filtered_price(net, state, kLandTool, static_cast<int>(cells.size()), level,
                                                       false, static_cast<std::int32_t>(raw));
  return std::max(price, 0);
}

LineLand project_line_land(const City& city, const GameState& state, int flag, int px, int py) {
  LineLand land;
  const transport::Network& net = *city.net;
  const MapLayers& map = net.map;
  std::vector<Cell> claimed;
  for (const Cell c : transport::project_cells(net.tables, flag, px, py)) {
    if (!MapLayers::inside(c.x, c.y)) continue;
    const int l = detail::ground_level(map, c.x, c.y);
    const std::uint8_t s = sprite_at(map, c.x, c.y, l);
    if (s == kOwnLand || s == kHouseA || s == kHouseB || s == kNoSprite) continue;
    if (!no_track(map, c.x, c.y, l)) continue;
    if (transport::cell_free(net, c.x, c.y, l, 1, 1, 0, 3) == 0) continue;
    land.cells.push_back({c.x, c.y, l});
    claimed.push_back(c);
  }
  // Each cell keeps its own ground level for claiming, but the price filter takes a single level,
  // that of the first cell.
  if (!land.cells.empty()) land.price = land_drag_price(city, state, claimed, land.cells.front().level);
  return land;
}

LineBuyOut project_line_buy_out(const City& city, const GameState& state, int flag, int px, int py) {
  LineBuyOut out;
  const MapLayers& map = city.net->map;
  std::int64_t purchase = 0;
  std::int64_t removal = 0;
  for (const Cell c : transport::project_cells(city.net->tables, flag, px, py)) {
    if (!MapLayers::inside(c.x, c.y)) continue;
    const int l = detail::ground_level(map, c.x, c.y);
    const std::uint8_t s = sprite_at(map, c.x, c.y, l);
    if (!replaceable_sprite(s)) continue;
    // A refused building stays and costs nothing, and the rest of the line is still priced.
    if (const int refusal = replace_refusal(city, c, l, s); refusal != 0) {
      VLK_LOG_TRACE("city", "sp build over: ({}, {}) L{} sprite {:#04x} stays ({})", c.x, c.y, l, s, refusal);
      continue;
    }
    ReplacedBuilding b = price_replaced(city, state, c, l, s);
    // With the parts held to 0 or more the totals can only rise, and they stop at the 32-bit
    // maximum instead of wrapping. The commission may not exceed the purchase it belongs to.
    b.purchase = std::max(b.purchase, 0);
    b.commission = std::clamp(b.commission, 0, b.purchase);
    b.removal = std::max(b.removal, 0);
    purchase = std::min<std::int64_t>(purchase + b.purchase, kMax32);
    removal = std::min<std::int64_t>(removal + b.removal, kMax32);
    out.replaced.push_back(std::move(b));
  }
  out.purchase = static_cast<std::int32_t>(purchase);
  out.removal = static_cast<std::int32_t>(removal);
  out.buildings = static_cast<std::int32_t>(std::min<std::int64_t>(purchase + removal, kMax32));
  out.land = project_line_land(city, state, flag, px, py);
  out.total = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{out.buildings} + out.land.price, 0, kMax32));
  VLK_LOG_TRACE("city", "sp build over: flag {} P ({}, {}): {} building(s), purchase {}, removal {}; {} land cell(s), {}",
                flag, px, py, out.replaced.size(), out.purchase, out.removal, out.land.cells.size(), out.land.price);
  return out;
}

void apply_buy_out(MapLayers& map, const LineBuyOut& buy_out) {
  // The claim is written last, so own land stands where both lists name the same cell.
  clear_bought(map, buy_out.replaced);
  claim_land(map, buy_out.land.cells);
}

void claim_land(MapLayers& map, const std::vector<LandCell>& cells) {
  for (const LandCell& c : cells) {
    if (!MapLayers::inside(c.x, c.y)) {
      VLK_LOG_WARN("city", "sp build over: land cell ({}, {}) outside the map skipped", c.x, c.y);
      continue;
    }
    set_sprite(map, c.x, c.y, c.level, kOwnLand);
  }
}

}  // namespace vlk::sim::city
