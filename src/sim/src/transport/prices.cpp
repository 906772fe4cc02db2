/*
 * Works out what track drags, slopes, stations and super projects cost, and tests whether a
 * footprint of cells can be built on. Amounts are formed in 64 bits and then brought to 32, by
 * capping or, in the DOS form of the drag and project prices, by wrapping. drag_price gives a cost
 * and a land part whose capped sum is DragPrice::shown, and drag_booking scales a shown amount
 * down to the part that was built. book_drag is the one function here that books an expense. Rule
 * divisors pass through divisor(), so a setting of zero cannot divide by zero.
 */
#include <vlk/sim/transport/prices.hpp>

#include <algorithm>
#include <limits>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/land.hpp>
#include <vlk/sim/hooks.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::transport {
namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t cap32(std::int64_t v) noexcept { return static_cast<std::int32_t>(std::clamp(v, kInt32Min, kInt32Max)); }
// The DOS game's 32-bit wrap-around.
std::int32_t wrap32(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu));
}
// Keeps the low 16 bits and reads them as signed, so 40000 becomes -25536.
std::int16_t w16(std::int64_t v) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFFu));
}
// Divisors from rule parameters are at least 1.
std::int64_t divisor(std::int64_t d) noexcept { return std::max<std::int64_t>(d, 1); }

constexpr std::int64_t kStageNormal = 400000;
constexpr std::int64_t kStageLarge = 800000;
constexpr std::uint8_t kLargeStation = 0x40;

bool station_valid(const Network& net, std::size_t station) { return station < net.stations.count(); }
bool large_station(const Network& net, std::size_t station) {
  return (net.stations.byte(station, 3) & kLargeStation) != 0;
}

}  // namespace

// Added in 64 bits, since two large int32 parts could overflow before the cap.
std::int32_t DragPrice::shown() const noexcept { return cap32(std::int64_t{cost} + land); }

int original_tool(TrackTool tool) noexcept {
  switch (tool) {
    case TrackTool::rail: return 0;
    case TrackTool::road: return 5;
    case TrackTool::tunnel_rail:
    case TrackTool::tunnel_road: return 20;
    case TrackTool::bridge_rail:
    case TrackTool::bridge_road: return 21;
    case TrackTool::monorail: return 24;
  }
  return 0;
}

std::int32_t filtered_price(const Network& net, const GameState& state, int tool, int cells, int level, bool remove,
                            std::int32_t price) {
  ModHooks* hooks = net.rules.hooks;
  // Without a subscriber the price passes through unchanged; a filter's answer is capped to the
  // int32 range.
  if (hooks == nullptr || !hooks->subscribed(HookId::construction_price)) return price;
  return cap32(hooks::run_filter(*hooks, HookId::construction_price, price, {tool, cells, level, remove ? 1 : 0},
                                 state));
}

DragPrice drag_price(TrackTool tool, bool remove, int steps, std::int32_t land, int level, bool even_direction,
                     bool wide, const RuleParams& params) {
  // Every product is formed in 64 bits: the DOS form keeps the low 16 bits at its cuts and wraps
  // at 32 bits elsewhere, the wide form caps at the int32 range.
  auto cut = [wide](std::int64_t v) -> std::int64_t { return wide ? cap32(v) : w16(v); };
  auto fit = [wide](std::int64_t v) -> std::int64_t { return wide ? cap32(v) : wrap32(v); };
  std::int64_t s = steps;
  std::int64_t l = land;
  if (is_tunnel(tool)) {
    // A tunnel drag in an even direction costs nothing at all, neither for its steps nor for land.
    if (even_direction) s = l = 0;
    else s = fit(s * params.tunnel_step_factor);
  } else if (is_bridge(tool)) {
    s = fit(s * params.bridge_step_factor);
  } else if (tool == TrackTool::monorail && even_direction) {
    l = 0;
  }
  s = cut(s);
  // Level 3 is the plain price. Above it the factor is the distance, below it three times the
  // distance: level 5 doubles the amounts and level 1 multiplies them by 6. Steps go through `cut`
  // and land through `fit`, so in the DOS form they wrap at different widths.
  if (level > 3) {
    s = cut(s * (level - 3));
    l = fit(l * (level - 3));
  } else if (level < 3) {
    s = cut(s * (3 - level) * 3);
    l = fit(l * (3 - level) * 3);
  }
  // The monorail value replaces the steps, so neither drag length nor level changes its cost; both
  // can still matter through the land part.
  if (tool == TrackTool::monorail) s = params.monorail_drag_value;
  else if (is_tunnel(tool)) s = fit(s * params.tunnel_value_factor);
  // The product is wrapped or capped before the division, so dividing first would change the
  // result for large drags.
  std::int64_t cost = fit(s * 1000) / divisor(money_divisor(params));
  if (remove) cost /= divisor(params.remove_divisor);
  return DragPrice{static_cast<std::int32_t>(cost), static_cast<std::int32_t>(l)};
}

Category track_category(TrackTool tool) noexcept {
  return tool == TrackTool::road || tool == TrackTool::tunnel_road || tool == TrackTool::bridge_road ? Category::buses
                                                                                                      : Category::trains;
}

// Charges the built share of the shown price, rounded towards zero: 2 of 3 cells at 1000 book 666.
// No visited cells means no charge.
std::int32_t drag_booking(std::int32_t shown, int built, int visited) noexcept {
  if (visited <= 0) return 0;
  return cap32(std::int64_t{shown} * built / visited);
}

void book_drag(GameState& state, TrackTool tool, std::int32_t shown, int built, int visited) {
  if (visited < 1) {
    VLK_LOG_ERROR("transport", "book_drag: visited {} < 1 (built {}, shown {})", visited, built, shown);
    return;
  }
  economy::book_expense(state, track_category(tool), drag_booking(shown, built, visited));
}

std::int32_t slope_price(int level, bool remove, const RuleParams& params) noexcept {
  std::int64_t base = 0;
  // Levels 0, 1 and 2 give 360000, 240000 and 120000. Level 3 has its own case because the last
  // formula would give 0 there; levels 4 and 5 give 40000 and 80000.
  if (level <= 2) base = 360000 - std::int64_t{120000} * level;
  else if (level == 3) base = 40000;
  else base = std::int64_t{40000} * level - 120000;
  if (remove) base /= divisor(params.remove_divisor);
  return cap32(base / divisor(money_divisor(params)));
}

// An exact amount is compared as it stands; otherwise the price is scaled down by the money
// divisor first.
std::int32_t slope_afford_amount(std::int32_t price, bool exact, const RuleParams& params) noexcept {
  return exact ? price : static_cast<std::int32_t>(price / divisor(money_divisor(params)));
}

int land_class_price(const Network& net, int x, int y) { return city::price_class(net, x, y); }

std::int32_t land_price(const Network& net, int x, int y, int a, int b) { return city::land_price(net, x, y, a, b); }

// Returns 0 as soon as one cell of the w by h footprint fails, and otherwise 1 plus the sum of the
// land price classes. The extra 1 keeps a free footprint with a sum of 0 apart from a blocked one;
// an empty footprint also gives 1.
int cell_free(const Network& net, int x, int y, int level, int w, int h, unsigned flags, int view_level) {
  if (w <= 0 || h <= 0) return 1;
  const MapLayers& map = net.map;
  int sum = 0;
  Cell row{x, y};
  for (int r = 0; r < h; ++r) {
    Cell c = row;
    for (int i = 0; i < w; ++i) {
      if (!MapLayers::inside(c.x, c.y)) return 0;
      const std::uint8_t s = map.cell_sprite(c.x, c.y, level);
      const std::uint8_t t = map.track_sprite(c.x, c.y, level);
      const int top = map.max_corner(c.x, c.y);
      // Corner heights count four to a level. At or above the highest corner a missing sprite
      // fails only for view levels up to 2; below it just sprites 0, 1 and 54 pass.
      if (4 * level >= top) {
        if (view_level <= 2 && s == kNoSprite) return 0;
      } else if (s != 0 && s != 1 && s != 54) {
        return 0;
      }
      if (level > 2 && s == 54) return 0;
      const int cls = detail::buildable_class((flags & kFreeTrackClass) != 0 ? t : s);
      if (cls == 0) return 0;
      const int g = map.ground_level(c.x, c.y);
      if (cls == 5 && level > g) {
        if ((flags & kFreeGroundOnly) != 0) return 0;
        const std::uint8_t base = map.cell_sprite(c.x, c.y, g);
        // Bits 4 to 6 hold the storeys. With ground level 3 and 2 storeys, levels 4 to 6 are
        // refused above base sprites 150 to 167, and level 7 is clear.
        const int storeys = (map.ma[MapLayers::index(c.x, c.y)] >> 4) & 7;
        if (base >= 150 && base <= 167 && g + storeys + 1 >= level) return 0;
      }
      // Asking for no track and for track at once refuses every cell.
      if ((flags & kFreeNoTrack) != 0) {
        if (t != kNoSprite || (flags & kFreeNeedTrack) != 0) return 0;
      } else if ((flags & kFreeNeedTrack) != 0 && t == kNoSprite) {
        return 0;
      }
      sum += land_class_price(net, c.x, c.y);
      // Cells in a row follow direction 5 and rows follow direction 3. The steps go through
      // neighbour because the x offset depends on the row's parity.
      c = neighbour(net.tables, c.x, c.y, 5);
    }
    row = neighbour(net.tables, row.x, row.y, 3);
  }
  return 1 + sum;
}

std::int32_t station_build_price(std::int32_t tool_price, std::int32_t land, bool remove,
                                 const RuleParams& params) noexcept {
  const std::int64_t md = divisor(money_divisor(params));
  const std::int64_t c = std::int64_t{tool_price} * 1000 / md;
  // Land counts only when building; removal gives back a share of the tool price part alone.
  if (remove) return cap32(c / divisor(params.remove_divisor));
  return cap32(c + land / md);
}

bool country_station_rule(const Network& net, std::size_t station) {
  return net.rules.tweak.larger_country_station && station_valid(net, station) && net.stations.active(station) &&
         !large_station(net, station);
}

// Gives 0 when the platform cannot grow, otherwise land plus the stage price for the station's
// size.
std::int32_t station_expand_price(const Network& net, std::size_t station, std::int32_t land) {
  if (!station_valid(net, station) || (net.stations.byte(station, 59) & 0x30) != 0) return 0;
  const unsigned w = net.stations.byte(station, 59) * 256u + net.stations.byte(station, 58);
  const bool large = large_station(net, station);
  // Read as two-bit fields from the low end, w == 1 is a single platform cell, while 53 is the
  // fields 1, 1, 3. A small station at 53 does not grow unless the country rule applies, and under
  // that rule only a single cell does.
  const bool grows = country_station_rule(net, station) ? w == 1 : (w != 53 || large);
  if (!grows) return 0;
  return cap32(std::int64_t{land} + (large ? kStageLarge : kStageNormal));
}

std::int32_t station_reduce_price(const Network& net, std::size_t station) {
  // The 0x0C bits are the second two-bit platform field; when it is empty there is no further
  // stage to take away.
  if (!station_valid(net, station) || (net.stations.byte(station, 58) & 0x0C) == 0) return 0;
  const std::int64_t base = large_station(net, station) ? kStageLarge : kStageNormal;
  return cap32(base / divisor(net.rules.params.remove_divisor));
}

// One plus the number of stations with a higher value, so equal stations share a rank: values 9,
// 7, 7, 4 rank 1, 2, 2, 4. The count ends at the first inactive station, and an invalid index
// gives 1.
int station_rank(const Network& net, std::size_t station) {
  if (!station_valid(net, station)) return 1;
  const std::uint16_t own = net.stations.stat(station, 8);
  int rank = 1;
  for (std::size_t i = 0; i < net.stations.count() && net.stations.active(i); ++i)
    if (net.stations.stat(i, 8) > own) ++rank;
  return rank;
}

// For project 0 with 10 cells, land 100 and terrain 20, the lines are 110, 150, 1300, 1400 and
// 285, which sum to 3245 before the currency multiplier.
ProjectCost super_project_cost(int project, int cells, int land, int terrain, bool wide, Currency currency) {
  const std::int64_t n = cells;
  const bool first = project == 0;
  std::array<std::int64_t, 5> line{};
  line[0] = n + land;
  line[1] = (first ? 15 : 30) * n;
  line[2] = std::int64_t{50} * terrain + (first ? 30 : 35) * n;
  line[3] = land + 50 * n + std::int64_t{first ? 40 : 45} * terrain;
  auto cut = [wide](std::int64_t v) -> std::int64_t { return wide ? v : w16(v); };
  for (std::size_t i = 0; i < 4; ++i) line[i] = cut(line[i]);
  // Each line is divided by ten on its own, after its cut, so the remainders are dropped
  // separately and a wrapped line carries over into this one.
  line[4] = cut(line[1] / 10 + line[2] / 10 + line[3] / 10);
  std::int64_t sum = 0;
  for (const std::int64_t v : line) sum += v;
  sum = wide ? cap32(sum) : w16(sum);
  const std::int64_t multiplier = currency_rules(currency).project_multiplier[first ? 0 : 1];
  ProjectCost out;
  for (std::size_t i = 0; i < 5; ++i) out.lines[i] = w16(line[i]);
  out.total = wide ? cap32(sum * multiplier) : wrap32(sum * multiplier);
  return out;
}

}  // namespace vlk::sim::transport
