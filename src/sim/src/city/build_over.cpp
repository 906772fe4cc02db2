/*
 * Demolishes what stands at a map cell, and lets a new building take the place of town buildings
 * on its site, pricing and booking both. The work is tried on a trial copy of city and state
 * first, so a refusal found there leaves the live map and cash as they were. When building over,
 * the town buildings on the site are collected and priced, then the map is cleared, the purchase
 * booked and the building placed, on the trial and then on the live city. When demolishing, the
 * target is sorted into own, town, neutral or nothing on the trial, and the result then drives the
 * live change. The two paths share the pricing, booking and clearing of a bought building, and
 * both expect a cell list that is empty to mean the single cell at x, y.
 */
#include <vlk/sim/city/build_over.hpp>

#include <algorithm>
#include <limits>
#include <utility>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/land_tool.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city/trading.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/vehicles.hpp>

#include "building_prices.hpp"

namespace vlk::sim::city {
namespace {

using transport::Cell;
using transport::MapLayers;
using transport::Message;

// Held in 64 bits so that clamping compares wide values before the result is narrowed.
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr Message kBuyRefused{20, 57};
constexpr int kHouseA = 188;
constexpr int kHouseB = 189;

// Clamps instead of wrapping: -5 gives 0, and 3,000,000,000 gives 2,147,483,647.
std::int32_t non_negative32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, kMax32)); }

// The floor of 1 keeps the price divisions below from dividing by zero or changing sign.
std::int64_t divisor(const City& city) { return std::max<std::int64_t>(money_divisor(city.net->rules.params), 1); }

// Sprites whose MA byte holds a town tower's storeys (and the player's mark).
bool tower_storeys_sprite(int s) noexcept { return s >= 150 && s <= 161; }

// Used to keep these kinds out of the search for buildings nobody owns.
bool is_water(BuildingClass cls) noexcept {
  return cls == BuildingClass::water_small || cls == BuildingClass::water_large || cls == BuildingClass::port;
}

// The kinds that stand on land cells of their own: the ones build over clears a site for.
bool on_land_cells(BuildingClass cls) noexcept {
  return cls == BuildingClass::footprint || cls == BuildingClass::single || cls == BuildingClass::tower ||
         cls == BuildingClass::pieces;
}

// A cell outside the map reads as 0, which callers see as no player mark and one storey.
std::uint8_t ma_at(const MapLayers& map, Cell c) {
  return MapLayers::inside(c.x, c.y) ? map.ma[MapLayers::index(c.x, c.y)] : std::uint8_t{0};
}

// The level matters: track above or below the given level does not count.
bool has_track(const City& city, Cell c, int level) {
  return track_at(city.net->map, c.x, c.y, level) != transport::kNoSprite;
}

// Whether the player holds a subsidiary entry of the category at the cell.
bool has_subsidiary(const City& city, int category, Cell c) {
  // A negative category stands for no category. The bounds test has to come before the casts
  // below, since a coordinate of -1 would wrap to 255 and look up another cell.
  if (category < 0 || !MapLayers::inside(c.x, c.y)) return false;
  return city.state.subs.find(static_cast<unsigned>(category), static_cast<std::uint8_t>(c.x),
                              static_cast<std::uint8_t>(c.y)) >= 0;
}

// Adds the cell's figures for the category: (value + commission) x 100 to the purchase,
// commission x 100 to the commission.
void add_figures(const City& city, const GameState& state, Cell c, int category, ReplacedBuilding& b) {
  if (category < 0) return;
  // With a value of 50 and a commission of 3, the purchase grows by 5300 and the commission by
  // 300. The purchase therefore already contains the commission, which the booking relies on when
  // it splits the two.
  const OfferFigures f = cell_offer_figures(city, state, c.x, c.y, static_cast<unsigned>(category));
  b.purchase = economy::sat32(std::int64_t{b.purchase} + (std::int64_t{f.value} + f.commission) * 100);
  b.commission = economy::sat32(std::int64_t{b.commission} + std::int64_t{f.commission} * 100);
}

// The removal price of the building at the cell: the price word of the tool that builds it.
std::int32_t removal_price(const City& city, Cell c, int level) {
  BuildingRequest req;
  // A sprite that no tool builds costs nothing to remove; the warning is the sole trace of it.
  if (!building_at(city, c.x, c.y, level, req)) {
    VLK_LOG_WARN("city", "build over: no tool builds the sprite at ({}, {}) L{}; removal priced 0", c.x, c.y, level);
    return 0;
  }
  const int index = city.net->tables.tool_price_index(req.tool, detail::price_sub_index(req));
  std::int64_t word = price_word(city, index);
  if (req.tool == kToolOffice) {
    // The low three bits of the MA byte hold the storeys less one, so 5 means 6 storeys. This has
    // to be set before the scaling below, which reads the storeys from the request.
    req.storeys = MapLayers::inside(c.x, c.y) ? (ma_at(city.net->map, c) & 7) + 1 : 1;
    word = detail::tower_scale(city, req, word);
  }
  // Multiplying before dividing keeps small words from vanishing: a word of 3 with a divisor of
  // 9000 gives 2, where dividing first would give 0.
  return economy::sat32(word * 8000 / divisor(city));
}

// The removal price of a town house (sub-index 3 of the apartments for 189, 5 for 188).
std::int32_t house_removal(const City& city, int sprite) {
  // The remaining town land sprite, 179, is no house and so carries no removal price.
  if (sprite != kHouseA && sprite != kHouseB) return 0;
  const int index = city.net->tables.tool_price_index(kToolApartments, sprite == kHouseB ? 3 : 5);
  return non_negative32(std::int64_t{price_word(city, index)} * 8000 / divisor(city));
}

// Lets a building of several cells be recognised from any one of them, so that it is not bought
// again for the next cell of the site.
bool covers(const ReplacedBuilding& b, Cell c) {
  if (b.cells.empty()) return b.x == c.x && b.y == c.y;
  return std::find(b.cells.begin(), b.cells.end(), c) != b.cells.end();
}

// ---- the building search ----

enum class Owner : std::uint8_t { player = 0, nobody = 1 };

// The cells are what the caller clears or reports; for a ski slope they are cut down to the
// anchor.
struct Found {
  BuildingRequest request;  // the removal request at the building's anchor
  BuildingResult dry;       // its dry run
  std::vector<Cell> cells;
};

// The requests that may have built the cell's sprite: the one `building_at` names, the piece
// buildings of the tools 10, 15 and 22 showing the sprite, and the buildings it cannot name
// (water, ski slopes, the port).
std::vector<BuildingRequest> candidates(const City& city, Cell at, int level) {
  // Order counts, because the search takes the first candidate that passes: the request named by
  // the sprite comes first, then the piece buildings, then the fixed ones.
  std::vector<BuildingRequest> out;
  const auto add = [&out](int tool, int variant, int group) {
    // A request already in the list is dropped, so the same dry runs are not repeated.
    for (const BuildingRequest& r : out)
      if (r.tool == tool && r.variant == variant && r.group == group) return;
    BuildingRequest r;
    r.tool = tool;
    r.variant = variant;
    r.group = group;
    // A placeholder, as the search overwrites the view level with the level it looks at.
    r.view_level = 3;
    out.push_back(r);
  };
  BuildingRequest named;
  // The position is not carried over; the search works out anchors of its own.
  if (building_at(city, at.x, at.y, level, named)) add(named.tool, named.variant, named.group);
  const std::uint8_t s = sprite_at(city.net->map, at.x, at.y, level);
  for (const int tool : {kToolFactory, kToolGreen, kToolAirport}) {
    for (int v = 0; v <= 15; ++v) {
      const BuildingKind kind = building_kind(city, tool, v, 0);
      if (kind.cls != BuildingClass::pieces) continue;
      const Footprint fp = footprint(city, kind.id);
      // One matching piece is enough to make the variant a candidate, hence the break. Whether the
      // cell really belongs to such a building is settled later by the dry run.
      for (int n = 0; n < fp.rows * fp.cells; ++n) {
        if (piece_sprite(city, kind.id, n) == s) {
          add(tool, v, 0);
          break;
        }
      }
    }
  }
  // These are added whatever the sprite is, and the dry run at the cell weeds out the wrong ones.
  add(kToolAmusement, 3, 0);
  add(kToolLeisure, 4, 0);
  add(kToolPort, 0, 0);
  add(kToolLeisure, 2, 0);
  add(kToolLeisure, 3, 0);
  return out;
}

// The cells a candidate covers from an anchor: its area for buildings on land cells, else its
// whole rectangle.
std::vector<Cell> candidate_cells(const City& city, BuildingKind kind, Cell anchor) {
  if (on_land_cells(kind.cls)) return area_cells(city, kind, anchor);
  // The inner loop runs along the cells of a row and the outer one along the rows, both starting
  // at the anchor.
  const AreaSize size = area_size(city, kind);
  std::vector<Cell> out;
  for (int i = 0; i < size.rows; ++i)
    for (int j = 0; j < size.cells; ++j) out.push_back(offset(city, anchor, j, i));
  return out;
}

// Decides whether a building whose removal is valid belongs to the wanted owner. For the player
// the subsidiary entry is looked up at the anchor alone; for nobody, an entry at any covered cell
// rules the building out.
bool accepted(const City& city, const BuildingRequest& req, BuildingKind kind, Cell anchor,
              const std::vector<Cell>& cells, Owner owner) {
  const CityState& cs = city.state;
  const int category = building_category(kind.id);
  if (owner == Owner::player) {
    if (req.tool == kToolGreen) return true;
    // Airports and ports are judged by the player's counts instead of a subsidiary entry. One
    // airport is accepted outright, while two or more need the more_airports tweak.
    if (req.tool == kToolAirport)
      return cs.stats.airport == 1 || (cs.stats.airport > 1 && city.net->rules.tweak.more_airports);
    if (kind.cls == BuildingClass::port) return cs.stats.ports > 0;
    return has_subsidiary(city, category, anchor);
  }
  // A tower with the player's mark is not neutral, even where no subsidiary entry exists.
  if (kind.cls == BuildingClass::tower && (ma_at(city.net->map, anchor) & kMaPlayer) != 0) return false;
  return std::none_of(cells.begin(), cells.end(), [&](const Cell c) { return has_subsidiary(city, category, c); });
}

// The building covering the cell that the owner holds: the first candidate whose removal, dry and
// free from an anchor whose area holds the cell, is valid at the level. The dry runs change the
// stored tool area: run it on a trial.
std::optional<Found> find_building(City& city, GameState& state, Cell at, int level, Owner owner) {
  const MapLayers& map = city.net->map;
  for (const BuildingRequest& cand : candidates(city, at, level)) {
    const BuildingKind kind = building_kind(city, cand.tool, cand.variant, cand.group);
    if (kind.cls == BuildingClass::none) continue;
    const bool ski = kind.cls == BuildingClass::ski;
    // These kinds are left out when looking for neutral buildings, so they can be found for the
    // player alone.
    if (owner == Owner::nobody && (cand.tool == kToolAirport || cand.tool == kToolPort || cand.tool == kToolGreen ||
                                   ski || is_water(kind.cls)))
      continue;
    int a_first = 0;
    int a_last = 0;
    int b_first = 0;
    int b_last = 0;
    // A tower may be anchored up to two cells away on either side, so 25 anchors are tried; the
    // cell list then drops those that miss the cursor cell.
    if (kind.cls == BuildingClass::tower) {
      a_first = b_first = -2;
      a_last = b_last = 2;
    } else if (!ski) {
      const AreaSize size = area_size(city, kind);
      // The anchor lies at or before the cursor cell. An area of 2 cells by 3 rows gives a from -1
      // to 0 and b from -2 to 0, six anchors. Ski slopes keep the zero range and are tried at the
      // cursor cell itself.
      a_first = 1 - size.cells;
      b_first = 1 - size.rows;
    }
    for (int a = a_first; a <= a_last; ++a) {
      for (int b = b_first; b <= b_last; ++b) {
        const Cell anchor = offset(city, at, a, b);
        if (!MapLayers::inside(anchor.x, anchor.y)) continue;
        std::vector<Cell> cells = candidate_cells(city, kind, anchor);
        // Has to precede the dry run, so that a removal valid elsewhere is not taken for the
        // building under the cursor.
        if (!ski && std::find(cells.begin(), cells.end(), at) == cells.end()) continue;
        BuildingRequest req = cand;
        req.remove = true;
        req.x = anchor.x;
        // Undoes the shift from ys to map row used when the cursor is read: row 20 at level 3
        // becomes ys 14.
        req.ys = anchor.y - 2 * level;
        req.view_level = level;
        if (req.tool == kToolOffice) req.storeys = (ma_at(map, anchor) & 7) + 1;
        // The request is tried as free and without being carried out; validity, level and prices
        // are read from the result.
        const BuildingResult dry = building_tool(city, state, req, true, false);
        // The tool picks a level itself, so a result on another level belongs to something else.
        // Ski slopes are exempt from that test.
        if (!dry.valid || (!ski && dry.level != level)) continue;
        if (!accepted(city, req, kind, anchor, cells, owner)) continue;
        if (ski) cells = {anchor};
        return Found{req, dry, std::move(cells)};
      }
    }
  }
  return std::nullopt;
}

// ---- demolish ----

DemolishResult nothing_to_demolish(int level) {
  // Also carries the level that was looked at, or -1 when no level could be found.
  DemolishResult r;
  r.level = level;
  r.code = kBuildNothing;
  r.message = building_message(kBuildNothing);
  return r;
}

// What stands at the cursor and what taking it away costs, worked out on the trial.
DemolishResult detect(Trial& trial, int x, int ys, int view) {
  // The order of the tests is the order of precedence: the player's own building, then a town
  // building that can be bought, then neutral land or buildings if the rules allow it, and last a
  // refusal.
  City& city = trial.city;
  const MapLayers& map = trial.net.map;
  const auto near = [](int v) { return v >= -kRequestCoordinateLimit && v <= kRequestCoordinateLimit; };
  // The limit is checked first, so that extreme coordinates reach neither the level lookup nor the
  // sum below.
  const int level = near(x) && near(ys) ? top_level(city, x, ys, view) : -1;
  if (level < 0) return nothing_to_demolish(-1);
  // The view is shifted two rows per level: ys 14 at level 3 means map row 20.
  const Cell at{x, ys + 2 * level};
  if (!MapLayers::inside(at.x, at.y)) return nothing_to_demolish(level);

  DemolishResult r;
  r.level = level;
  if (auto own = find_building(city, trial.state, at, level, Owner::player)) {
    r.target = DemolishTarget::own;
    r.request = own->request;
    r.remove = own->dry;
    r.cells = std::move(own->cells);
    // Land and building parts are added in 64 bits before being brought back to 32.
    r.total = economy::sat32(std::int64_t{r.remove.land} + r.remove.build);
    return r;
  }

  int refusal = 0;
  auto town = town_building(city, trial.state, at.x, at.y, level, refusal);
  // A protected town building is passed over here. As town is still set, it skips the neutral
  // branch too and ends at the general refusal below.
  if (town && refusal != kBuildTownProtected) {
    r.target = DemolishTarget::town;
    // The list is copied, not moved, because the bought record still needs its own cells for the
    // clearing.
    r.cells = town->cells.empty() ? std::vector<Cell>{at} : town->cells;
    if (refusal != 0) {
      // Track over the building refuses it, but target and cells stay filled so the caller can
      // tell what was refused.
      r.code = refusal;
      r.message = kBuyRefused;
      return r;
    }
    r.total = economy::sat32(std::int64_t{town->purchase} + town->removal);
    r.bought = std::move(*town);
    return r;
  }

  // Without the test on town, a protected building could be taken for a neutral one.
  if (!town && demolish_town_on(trial.net.rules)) {
    const std::uint8_t s = sprite_at(map, at.x, at.y, level);
    bool found = false;
    if (town_land_sprite(s)) {
      r.cells = {at};
      // The category of -1 and the zero purchase and commission mean there is nobody to buy from;
      // just the land and removal are paid.
      r.bought = {at.x, at.y, level, s, -1, 0, 0, house_removal(city, s), {}};
      found = true;
    } else if (auto f = find_building(city, trial.state, at, level, Owner::nobody)) {
      // Copied before the next line moves the same list away.
      r.cells = f->cells;
      // A negative building price from the dry run counts as 0, so removal does not pay out.
      r.bought = {f->dry.x, f->dry.y, level, f->dry.id, -1, 0, 0, std::max(f->dry.build, 0), std::move(f->cells)};
      found = true;
    }
    if (found) {
      r.target = DemolishTarget::neutral;
      // One covered cell with track at this level refuses the whole building.
      if (std::any_of(r.cells.begin(), r.cells.end(), [&](const Cell c) { return has_track(city, c, level); })) {
        r.code = kBuildTrackCrosses;
        r.message = kBuyRefused;
        return r;
      }
      // The land price is added because the cleared cells become own land.
      r.land = land_drag_price(city, trial.state, r.cells, level);
      r.total = non_negative32(std::int64_t{r.bought.removal} + r.land);
      return r;
    }
  }

  BuildingRequest named;
  // A sprite that some tool builds gets the answer that no subsidiary is held; the rest get the
  // plain nothing-here answer.
  r.code = building_at(city, at.x, at.y, level, named) ? kBuildNoSubsidiary : kBuildNothing;
  r.message = building_message(r.code);
  return r;
}

// Takes away a field, a town house or a building nobody owns: the cells become own land.
void clear_neutral(City& city, const DemolishResult& r) {
  MapLayers& map = city.net->map;
  for (const Cell c : r.cells) {
    if (!MapLayers::inside(c.x, c.y)) {
      VLK_LOG_WARN("city", "demolish: cell ({}, {}) outside the map skipped", c.x, c.y);
      continue;
    }
    // Read before the sprite is replaced, since the MA reset depends on what stood there. The
    // range reset here, 150 to 167, is wider than the storey sprites.
    const std::uint8_t s = sprite_at(map, c.x, c.y, r.level);
    if (s >= 150 && s <= 167) map.ma[MapLayers::index(c.x, c.y)] = 0;
    set_sprite(map, c.x, c.y, r.level, kOwnLand);
  }
}

// The level build over buys at: open land under the cursor, else the level of a town building
// there; -1 when the kind builds on no land cells of its own or the request removes.
int replace_level(const City& city, const GameState& state, const BuildingRequest& req, BuildingKind kind) {
  // A result of -1 sends the request down the ordinary building path with no purchase.
  if (!on_land_cells(kind.cls) || req.remove || !near_map(req)) return -1;
  const int level = ground_pick_land(city, req.x, req.ys, req.view_level);
  if (level >= 0) return level;
  // Reached when there is no open land under the cursor. The refusal is ignored here, as just the
  // level is wanted; the scan of the site tests it again.
  const int top = ground_pick(city, req.x, req.ys, req.view_level);
  int refusal = 0;
  if (top >= 0 && town_building(city, state, req.x, req.ys + 2 * top, top, refusal)) return top;
  return -1;
}

}  // namespace

// These are priced and cleared as a single cell.
bool replaceable_sprite(int s) noexcept {
  return (s >= 147 && s <= 161) || (s >= 224 && s <= 229) || (s >= 232 && s <= 237) || (s >= 240 && s <= 245) ||
         (s >= 248 && s <= 250);
}

// These cover several cells, which have to be collected from the map before pricing.
bool replaceable_multi_sprite(int s) noexcept {
  return s == 170 || s == 171 || s == 172 || s == 174 || s == 175 || s == 178;
}

bool town_land_sprite(int s) noexcept { return s == 179 || s == kHouseA || s == kHouseB; }

// Both settings are needed; the tweak alone has no effect.
bool demolish_town_on(const RuleOptions& rules) { return rules.modern_construction && rules.tweak.demolish_town; }

// Leaves the cell list empty, which marks a single-cell building; for larger ones the caller adds
// the other cells and their figures.
ReplacedBuilding price_replaced(const City& city, const GameState& state, Cell c, int level, int sprite) {
  ReplacedBuilding b;
  b.x = c.x;
  b.y = c.y;
  b.level = level;
  b.sprite = sprite;
  b.category = building_category(sprite);
  add_figures(city, state, c, b.category, b);
  b.removal = removal_price(city, c, level);
  return b;
}

// Ownership is tested before track, so a building with both is reported as protected. A result of
// 0 means it may be bought.
int replace_refusal(const City& city, Cell c, int level, int sprite) {
  const bool marked = tower_storeys_sprite(sprite) && (ma_read(city, c.x, c.y) & kMaPlayer) != 0;
  if (marked || has_subsidiary(city, building_category(sprite), c)) return kBuildTownProtected;
  return has_track(city, c, level) ? kBuildTrackCrosses : 0;
}

// A refused building is still returned with its prices, so callers have to test the refusal as
// well as the result. An empty result means no town building that can be replaced.
std::optional<ReplacedBuilding> town_building(const City& city, const GameState& state, int x, int y, int level,
                                              int& refusal) {
  refusal = 0;
  if (!MapLayers::inside(x, y)) return std::nullopt;
  const int s = sprite_at(city.net->map, x, y, level);
  const Cell c{x, y};
  if (replaceable_sprite(s)) {
    refusal = replace_refusal(city, c, level, s);
    return price_replaced(city, state, c, level, s);
  }
  if (!replaceable_multi_sprite(s)) return std::nullopt;
  std::vector<Cell> cells = footprint_cells(city, x, y, level);
  if (cells.empty()) return std::nullopt;
  const int category = building_category(s);
  if (std::any_of(cells.begin(), cells.end(), [&](const Cell at) { return has_subsidiary(city, category, at); }))
    refusal = kBuildTownProtected;
  else if (std::any_of(cells.begin(), cells.end(), [&](const Cell at) { return has_track(city, at, level); }))
    refusal = kBuildTrackCrosses;
  // The removal is priced once, at the first cell, while value and commission are summed over the
  // cells. The loop below starts at 1 so that the first cell is not counted twice.
  ReplacedBuilding b = price_replaced(city, state, cells.front(), level, s);
  for (std::size_t i = 1; i < cells.size(); ++i) add_figures(city, state, cells[i], category, b);
  b.cells = std::move(cells);
  return b;
}

// Splits the cost over two accounts. A purchase of 5300 with a commission of 300 books 300 as fees
// and 5000 under subsidiaries, so together they match the purchase in the quoted total.
void book_bought(GameState& state, const std::vector<ReplacedBuilding>& bought) {
  std::int64_t removals = 0;
  for (const ReplacedBuilding& b : bought) {
    state.expense_fees = economy::money_add(state, state.expense_fees, b.commission);
    state.cash = economy::cash_plain(state, -std::int64_t{b.commission}, false);
    economy::book_expense(state, Category::subsidiaries, economy::sat32(std::int64_t{b.purchase} - b.commission));
    removals += b.removal;
  }
  // The removals are booked as one sum for the whole purchase.
  economy::book_expense(state, Category::subsidiaries, economy::sat32(removals));
}

void clear_bought(MapLayers& map, const std::vector<ReplacedBuilding>& bought) {
  for (const ReplacedBuilding& b : bought) {
    const std::vector<Cell> own{{b.x, b.y}};
    for (const Cell c : b.cells.empty() ? own : b.cells) {
      if (!MapLayers::inside(c.x, c.y)) {
        VLK_LOG_WARN("city", "build over: bought cell ({}, {}) outside the map skipped", c.x, c.y);
        continue;
      }
      // Must run before the sprite is overwritten, because the test reads the old one. A storey
      // count left behind would stay in the MA byte of what is now open land.
      if (tower_storeys_sprite(sprite_at(map, c.x, c.y, b.level))) map.ma[MapLayers::index(c.x, c.y)] = 0;
      set_sprite(map, c.x, c.y, b.level, kOwnLand);
    }
  }
}

ReplaceResult building_replace(City& city, GameState& state, const BuildingRequest& req) {
  VLK_LOG_SCOPE("building_replace", "tool={} variant={} group={} at=({}, {}) view={} cash={}", req.tool, req.variant,
                req.group, req.x, req.ys, req.view_level, state.cash);
  ReplaceResult r;
  // Has to come first, as the steps below read the map and tables through the network.
  if (city.net == nullptr) {
    VLK_LOG_ERROR("city", "build over: the city has no network");
    r.build.code = kBuildNothing;
    r.build.message = building_message(kBuildNothing);
    return r;
  }
  const BuildingKind kind = building_kind(city, req.tool, req.variant, req.group);
  const int level = replace_level(city, state, req, kind);

  std::int64_t purchase = 0;
  std::int64_t removal = 0;
  // Lower levels, including the -1 for no site, leave the list empty.
  if (level >= 3) {
    for (const Cell c : area_cells(city, kind, {req.x, req.ys + 2 * level})) {
      if (!MapLayers::inside(c.x, c.y)) continue;
      // A building of four cells lying wholly on the site is met four times but priced and bought
      // once.
      if (std::any_of(r.replaced.begin(), r.replaced.end(), [&](const ReplacedBuilding& b) { return covers(b, c); }))
        continue;
      int refusal = 0;
      auto town = town_building(city, state, c.x, c.y, level, refusal);
      if (!town) continue;
      if (refusal != 0) {
        VLK_LOG_DEBUG("city", "build over: ({}, {}) L{} sprite {:#04x} refused with {}", c.x, c.y, level, town->sprite,
                      refusal);
        // A fresh result is returned, so buildings gathered before the refusal do not show up as
        // replaced.
        ReplaceResult refused;
        refused.build.code = refusal;
        refused.build.message = kBuyRefused;
        refused.build.id = kind.id;
        refused.build.cls = kind.cls;
        refused.build.x = c.x;
        refused.build.y = c.y;
        refused.build.level = level;
        return refused;
      }
      // Summed in 64 bits, so a large site does not overflow before the total is saturated.
      purchase += town->purchase;
      removal += town->removal;
      r.replaced.push_back(std::move(*town));
    }
  }

  // With no town building to buy, this is an ordinary build on the live city, with the tool's own
  // checks.
  if (r.replaced.empty()) {
    r.build = building_tool(city, state, req, false, true);
    r.total = economy::sat32(std::int64_t{r.build.land} + r.build.build);
    r.booked = r.build.booked;
    return r;
  }

  r.purchase = economy::sat32(purchase);
  r.removal = economy::sat32(removal);
  // The site is cleared and the building tried on a trial: a refusal leaves the town standing
  // and the cash untouched.
  const auto trial = make_trial(city, state);
  clear_bought(trial->net.map, r.replaced);
  // Runs after the clearing, since the tool has to see own land where the town stood.
  const BuildingResult dry = building_tool(trial->city, trial->state, req, false, false);
  if (!dry.valid) {
    r.build = dry;
    return r;
  }
  // Covers everything in one cash test: build 40000, land 8000, purchase 5300 and removal 2400
  // make 55700.
  r.total = economy::sat32(std::int64_t{dry.build} + dry.land + purchase + removal);
  if (!transport::can_afford(state, r.total)) {
    r.build = dry;
    r.build.refused_cash = true;
    VLK_LOG_DEBUG("city", "build over: tool {} at ({}, {}) L{} costs {}, cash {}: refused", req.tool, dry.x, dry.y,
                  dry.level, r.total, state.cash);
    return r;
  }
  // The building step can still refuse after the cash test (material, catalogue, subsidiary
  // table); it runs on the trial first so that such a refusal buys nothing.
  book_bought(trial->state, r.replaced);
  // The purchase is booked on the trial beforehand, so the tool judges the cash that would really
  // be left.
  const BuildingResult tried = building_tool(trial->city, trial->state, req, false, true);
  if (!tried.ok()) {
    r.build = tried;
    VLK_LOG_DEBUG("city", "build over: tool {} at ({}, {}) L{}: building step refused with {} ({:#x}, {:#x})",
                  req.tool, tried.x, tried.y, tried.level, tried.code, tried.message.a, tried.message.b);
    return r;
  }

  // The live city goes through the same steps as the trial. Clearing has to precede the building,
  // and changing one sequence without the other would make the trial's verdict meaningless.
  clear_bought(city.net->map, r.replaced);
  book_bought(state, r.replaced);
  r.build = building_tool(city, state, req, false, true);
  // The tool knows nothing of the purchase, so its booked sum is completed here.
  r.booked = economy::sat32(removal + purchase + r.build.booked);
  if (r.build.ok()) city.state.build_over_used = true;
  VLK_LOG_INFO("city",
               "build over: tool {} variant {} at ({}, {}) L{} replaced {} building(s): purchase {}, removal {}, build "
               "{}, land {}, code {}",
               req.tool, req.variant, r.build.x, r.build.y, r.build.level, r.replaced.size(), r.purchase, r.removal,
               r.build.build, r.build.land, r.build.code);
  return r;
}

// With free set, town and neutral targets skip the cash test, the bookings and the used flags; for
// an own building the flag is handed to the building tool.
DemolishResult building_demolish(City& city, GameState& state, int x, int ys, int view_level, bool free) {
  VLK_LOG_SCOPE("building_demolish", "at=({}, {}) view={} free={} cash={}", x, ys, view_level, free, state.cash);
  if (city.net == nullptr) {
    VLK_LOG_ERROR("city", "demolish: the city has no network");
    return nothing_to_demolish(-1);
  }
  DemolishResult r;
  {
    // The search changes the stored tool area, so it runs on a copy that is gone before the live
    // city is touched.
    const auto trial = make_trial(city, state);
    r = detect(*trial, x, ys, view_level);
  }

  if (r.target == DemolishTarget::own) {
    // The dry result is replaced by the live one, and code, cash refusal and prices are taken over
    // from it, since the tool may still refuse.
    r.remove = building_tool(city, state, r.request, free, true);
    r.code = r.remove.code;
    r.message = r.remove.message;
    r.refused_cash = r.remove.refused_cash;
    r.total = economy::sat32(std::int64_t{r.remove.land} + r.remove.build);
    r.booked = r.remove.booked;
    VLK_LOG_DEBUG("city", "demolish: own tool {} variant {} at ({}, {}) L{}: code {}, price {}, booked {}",
                  r.request.tool, r.request.variant, r.remove.x, r.remove.y, r.remove.level, r.code, r.total, r.booked);
    return r;
  }
  // Catches an empty spot as well as track crossing a town or neutral building, before any money
  // moves.
  if (!r.ok() || r.refused_cash) {
    VLK_LOG_DEBUG("city", "demolish at ({}, {}) L{}: refused with {} ({:#x}, {:#x})", x, ys, r.level, r.code,
                  r.message.a, r.message.b);
    return r;
  }

  const ReplacedBuilding& b = r.bought;
  if (r.target == DemolishTarget::neutral) {
    if (!free) {
      if (!transport::can_afford(state, r.total)) {
        r.refused_cash = true;
        VLK_LOG_DEBUG("city", "demolish: town cell {:#04x} at ({}, {}) L{} costs {}, cash {}: refused", b.sprite, b.x,
                      b.y, r.level, r.total, state.cash);
        return r;
      }
      // Land and removal are booked apart but add up to the total tested above. A field has no
      // removal price, so the second booking is skipped.
      book_land(state, r.land);
      if (b.removal != 0) economy::book_expense(state, Category::subsidiaries, b.removal);
      r.booked = r.total;
      city.state.demolish_town_used = true;
    }
    clear_neutral(city, r);
    VLK_LOG_INFO("city", "demolish: town cell {:#04x} at ({}, {}) L{} ({} cells) removed: land {}, removal {}, booked {}",
                 b.sprite, b.x, b.y, r.level, r.cells.size(), r.land, b.removal, r.booked);
    return r;
  }

  if (!free) {
    if (!transport::can_afford(state, r.total)) {
      r.refused_cash = true;
      VLK_LOG_DEBUG("city", "demolish: town building {:#04x} at ({}, {}) L{} costs {}, cash {}: refused", b.sprite, b.x,
                    b.y, r.level, r.total, state.cash);
      return r;
    }
    // Comes after the cash test and before the clearing, so a refusal for lack of cash leaves the
    // building standing.
    book_bought(state, {b});
    r.booked = r.total;
    city.state.demolish_used = true;
  }
  clear_bought(city.net->map, {b});
  VLK_LOG_INFO("city", "demolish: town building {:#04x} at ({}, {}) L{} bought ({}) and removed ({}), booked {}",
               b.sprite, b.x, b.y, r.level, b.purchase, b.removal, r.booked);
  return r;
}

// Gives the same target and price as a demolition would find, but drops the trial afterwards, so
// the live city and state stay unchanged.
DemolishResult demolish_target(const City& city, const GameState& state, int x, int ys, int view_level) {
  if (city.net == nullptr) return nothing_to_demolish(-1);
  const auto trial = make_trial(city, state);
  trial->city.rng = nullptr;  // a look at the map draws nothing
  return detect(*trial, x, ys, view_level);
}

}  // namespace vlk::sim::city
