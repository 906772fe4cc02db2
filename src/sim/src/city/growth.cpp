/*
 * Lets the town around stations and bus stops grow or shrink, at most one site per tick.
 * town_growth_tick moves the growth index on and hands its site to town_growth_site, which spends
 * one unit of the site's budget, waits while 1 to 99 are left, and otherwise searches random cells
 * nearby. A budget of 0 undoes buildings; a larger one pays for new ones, with a type from
 * choose_type and material from material_check. The budget travels by reference through the search
 * loops and is stored at the end. The draws share one generator, so their number and order shape
 * later results.
 */
#include <vlk/sim/city/growth.hpp>

#include <algorithm>
#include <optional>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/land.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/hooks.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/trackwork.hpp>

#include "hook_calls.hpp"

namespace vlk::sim::city {
namespace {

using transport::Cell;
using transport::MapLayers;

constexpr std::size_t kStatUnits = 4;  // the site's budget: units moved, high byte first
constexpr int kStationSites = 60;
constexpr int kPassageTries = 31;
constexpr int kLowTries = 21;
constexpr int kHighTries = 61;
constexpr int kTownTowerFirst = 152;
constexpr int kTownTowerLast = 161;
constexpr std::uint8_t kEmptyGround = 0;
constexpr int kBusinessMarker = 254;  // 254 and 255 in the type table stand for a business building

// The ranges are stages 0 to 2 of the bases in business_sprite (232, 235, 240, 243 and 248). A new
// base has to be added here and in material_cost as well.
bool business_building(int s) noexcept {
  return (s >= 232 && s <= 237) || (s >= 240 && s <= 245) || (s >= 248 && s <= 250);
}

bool town_tower(int s) noexcept { return s >= kTownTowerFirst && s <= kTownTowerLast; }

bool on_map(int x, int y) noexcept { return MapLayers::inside(x, y); }

// Stations and bus stops share one numbering: site 73 is record 13 of the bus stop table. This
// function and site_record must split at the same number.
transport::StopTable& site_table(City& city, int site) {
  return site < kStationSites ? city.net->stations : city.net->bus_stops;
}

std::size_t site_record(int site) noexcept {
  return static_cast<std::size_t>(site < kStationSites ? site : site - kStationSites);
}

// The budget divided into growth steps. The rule set keeps the step cost at 1 or more; a cost of
// 0 or below (a damaged rule set) counts as no whole step instead of dividing by it.
int whole_steps(int budget, int cost) noexcept { return cost > 0 ? budget / cost : 0; }

void grew(City& city, int x, int y, int level, int building) {
  // Callers queue the event after the sprite is written, so it describes a cell that has already
  // changed. Declines and passages queue none.
  if (sim::detail::hooked(city.net->rules, HookId::city_grew))
    hooks::queue_event(*city.net->rules.hooks, HookId::city_grew, {x, y, level, building});
}

// A cell near the site, drawn in a box that widens with d, then jittered by up to two cells.
std::optional<Cell> candidate(City& city, GameState& state, int x0, int y0, int d) {
  // Up to four draws are made in a fixed order: x, y, jitter of y, jitter of x. An early exit
  // skips the rest and so shifts the random sequence; moving a check changes later draws. With d =
  // 3 the first two draws reach 8 cells either way in x and 16 in y.
  int x = x0 + detail::rr(city, state, 95 - d, 105 + d) - 100;
  if (x < 0 || x > 127) return std::nullopt;
  int y = y0 + detail::rr(city, state, 90 - 2 * d, 110 + 2 * d) - 100;
  if (y < 0 || y > 127) return std::nullopt;
  // The range tests above come before the jitter, so x = 127 can still end at 129.
  y += detail::rr(city, state, 8, 12) - 10;
  x += detail::rr(city, state, 8, 12) - 10;
  // Without the check such a cell is read through the aliased layers and every write to it is
  // refused by the map writers.
  if (city.net->rules.fix.jitter_range_check && !on_map(x, y)) return std::nullopt;
  if (reserved(city, x, y)) return std::nullopt;
  return Cell{x, y};
}

// Stops at the first passage it digs or fills, or after 31 tries. A budget of 0 fills, one above 0
// digs. What is left goes on to loop_buildings, which takes its decline branch if digging used up
// exactly all of it.
void loop_passage(City& city, GameState& state, int sx, int sy, int level, int& budget) {
  MapLayers& map = city.net->map;
  const int cost = city.net->rules.params.growth_step_cost;
  for (int i = 0; i < kPassageTries; ++i) {
    const auto c = candidate(city, state, sx, sy, i / 10);
    if (!c) continue;
    const std::uint8_t t = track_at(map, c->x, c->y, level);
    if (t != transport::kNoSprite && t != kPassage) continue;
    const std::uint8_t s = sprite_at(map, c->x, c->y, level);
    // A budget below one step counts the land class as 0. Digging needs a class above 0, so this
    // also keeps the budget from falling below zero in this loop.
    const int lc = budget >= cost ? landclass_at(map, c->x, c->y) : 0;
    std::optional<std::uint8_t> stop;
    if (s >= 48 && s <= 50) {
      // Sprites 48 to 50 become passage ground with passage track at no charge. With a budget the
      // search then goes on; at 0 the track just written is taken away again below, which leaves
      // passage ground without track.
      set_sprite(map, c->x, c->y, level, kPassageGround);
      set_track(map, c->x, c->y, level, kPassage);
      if (budget != 0) continue;  // further cells may be converted
      ++city.state.counters.passages_filled;
      stop = transport::kNoSprite;
    } else if (budget != 0) {
      if (budget <= 0 || lc <= 0 || s != kPassageGround || t != transport::kNoSprite) continue;
      ++city.state.counters.passages;
      budget -= cost;
      stop = kPassage;
    } else {
      if (t != kPassage) continue;
      ++city.state.counters.passages_filled;
      stop = transport::kNoSprite;
    }
    set_track(map, c->x, c->y, level, *stop);
    VLK_LOG_DEBUG("city", "growth: passage at ({}, {}) L{} -> track {:#04x} (budget {})", c->x, c->y, level, *stop,
                  budget);
    return;
  }
}

// The business building of a drawn kind and stage.
int business_sprite(City& city, GameState& state) {
  // k picks the base and a the stage added to it: k = 1 and a = 2 give 237. A k outside 0 to 3
  // falls to base 248, and a negative a gives the first stage.
  const bool all = city.net->rules.fix.all_building_types;
  const int k = detail::rr(city, state, 0, all ? 5 : 4);
  const int a = detail::rr(city, state, 0, all ? 3 : 2);
  static constexpr int kBases[4] = {232, 235, 240, 243};
  const int base = k >= 0 && k <= 3 ? kBases[k] : 248;
  return a < 0 ? base : base + a;
}

// Ends at the first cell that gets past the ground tests, even if nothing is built there: a
// blocked level, an unlisted sprite or an unfit type stops the whole search. Only a rejected draw,
// sloping or tracked ground, a business building at budget 0 and missing material lead to another
// try.
void loop_buildings(City& city, GameState& state, int sx, int sy, int& budget, int tries, bool clearance) {
  MapLayers& map = city.net->map;
  const int cost = city.net->rules.params.growth_step_cost;
  auto& counters = city.state.counters;
  for (int i = 0; i < tries; ++i) {
    const auto cell = candidate(city, state, sx, sy, i / 7);
    if (!cell) continue;
    const int x = cell->x;
    const int y = cell->y;
    const int g = detail::ground_level(map, x, y);
    if (!detail::flat(map, x, y) || track_at(map, x, y, g) != transport::kNoSprite) continue;
    const int s = sprite_at(map, x, y, g);
    const int lc = budget >= cost ? landclass_at(map, x, y) : 0;

    // Decline goes down one step per visit: stage one or two falls to empty ground, and empty
    // ground to kDeclined. A tower is handed to tower_remove, which may leave it standing; the
    // search ends either way.
    if (budget == 0) {
      if (s == kEmptyGround) {
        set_sprite(map, x, y, g, kDeclined);
        ++counters.declines;
      } else if (s == kStageTwo || s == kStageOne) {
        set_sprite(map, x, y, g, kEmptyGround);
        ++counters.declines;
      } else if (town_tower(s)) {
        tower_remove(city, x, y, g);
      } else if (business_building(s)) {
        continue;
      }
      return;
    }

    if (clearance && g <= 15) {
      // Each level from the ground up to 15 has to be free. The flag is dropped above level 11,
      // the highest level for which track_at looks up a track.
      for (int v = g; v <= 15; ++v) {
        if (growth_cell_free(city, x, y, v, v <= 11 ? 1u : 0u) == 0) {
          VLK_LOG_TRACE("city", "growth: ({}, {}) not free at level {}", x, y, v);
          return;
        }
      }
    }

    int base = 0;
    // The present sprite raises n, so a further developed cell draws from a later row of the
    // chance table.
    switch (s) {
      case kEmptyGround:
        base = 1;
        break;
      case kDeclined:
        base = 0;
        break;
      case kStageTwo:
        base = 3;
        break;
      case kStageOne:
        base = 2;
        break;
      default:
        return;
    }
    // Example: budget 250 at cost 100 gives 2 steps, try 40 takes 1 off, and land class 2 with
    // kStageTwo (3) brings n to 6. The i / 35 term stays 0 in the 21-try search. choose_type holds
    // n to its rows 0 to 7.
    const int n = whole_steps(budget, cost) - i / 35 + lc + base;
    const int w = choose_type(city, state, n);
    if (w == -1 || w == s) return;

    if (s == kStageTwo && town_tower(w)) {
      if (material_check(city, x, y, g, w) != 0) {
        ++counters.material_failures;
        continue;
      }
      // The step is charged for the attempt. tower_start can still draw a negative height or meet
      // a blocked level and build nothing, and the material is spent by then.
      tower_start(city, state, x, y, g, lc);
      budget -= cost;
      return;
    }
    if (s == kStageTwo && (w == kBusinessMarker || w == 255)) {
      // The table holds only a marker, so the sprite is drawn before the material check, whose
      // cost depends on the kind: 3 for 232 to 237, 4 for the others.
      const int b = business_sprite(city, state);
      if (material_check(city, x, y, g, b) != 0) {
        ++counters.material_failures;
        continue;
      }
      set_sprite(map, x, y, g, static_cast<std::uint8_t>(b));
      budget -= cost;
      ++counters.business;
      grew(city, x, y, g, b);
      VLK_LOG_DEBUG("city", "growth: business building {:#04x} at ({}, {}) L{} (budget {})", b, x, y, g, budget);
      return;
    }
    if (s == kStageTwo) return;

    // Only upward steps pass. A tower or business type drawn for a lower stage ends the search
    // without cost.
    const bool allowed = (s == kEmptyGround && (w == kStageTwo || w == kStageOne)) ||
                         (s == kDeclined && (w == kEmptyGround || w == kStageTwo || w == kStageOne)) ||
                         (s == kStageOne && w == kStageTwo);
    if (!allowed) return;
    if (material_check(city, x, y, g, w) != 0) {
      ++counters.material_failures;
      continue;
    }
    set_sprite(map, x, y, g, static_cast<std::uint8_t>(w));
    // The budget can drop below 0 here if less than one step was left; town_growth_site stores
    // such a rest as 0.
    budget -= cost;
    ++counters.growth_steps;
    grew(city, x, y, g, w);
    VLK_LOG_DEBUG("city", "growth: ({}, {}) L{} {:#04x} -> {:#04x} (budget {})", x, y, g, s, w, budget);
    return;
  }
}

}  // namespace

void town_growth_tick(City& city, GameState& state) {
  std::int16_t& g = city.state.growth_index;
  int site = -1;
  // An index below -1 restarts at site 0. An index of exactly -1 also leads to site 0, by the
  // normal increment in the branches below.
  if (g < -1) {
    g = 0;
    site = 0;
  } else if (city.net->rules.fix.growth_period) {
    // With this rule 100 calls make a round and each visits a site. In the other branch the index
    // also passes through 100, so a round takes 101 calls.
    if (g < 99) {
      ++g;
      site = g;
    } else {
      g = 0;
      site = 0;
    }
  } else if (g < 100) {
    ++g;
    if (g != 100) site = g;  // the call that reaches 100 visits nothing
  } else {
    g = 0;
    site = 0;
  }
  if (site >= 0) town_growth_site(city, state, site);
}

void town_growth_site(City& city, GameState& state, int site) {
  if (site < 0 || site >= kGrowthSites) {
    VLK_LOG_ERROR("city", "town_growth_site: site {} outside 0..99", site);
    return;
  }
  transport::StopTable& table = site_table(city, site);
  const std::size_t r = site_record(site);
  if (table.byte(r, 0) == 0) return;
  const int x = table.x(r);
  const int y = table.y(r);
  const int level = table.level(r);
  const int most = city.net->rules.params.growth_budget_max;
  // A visit costs one unit, stored at once even if the site then waits. If the cap allows it, s =
  // 50 leaves 49 and waits, and s = 101 leaves 100 and grows. Both s = 1 and s = 0 give 0 and go
  // on to decline.
  const int s = table.stat(r, kStatUnits);
  int budget = std::min(most, s != 0 ? s - 1 : 0);
  table.set_stat(r, kStatUnits, static_cast<std::uint16_t>(budget));
  if (s != 0 && budget >= 1 && budget <= 99) return;  // the site waits

  VLK_LOG_SCOPE("town_growth_site", "site={} cell=({}, {}) level={} budget={}", site, x, y, level, budget);
  ++city.state.counters.sites;
  // Low sites run both loops on one budget, passages first. Higher sites dig no passages, but
  // search more cells and demand free levels above them.
  if (level <= 2) {
    loop_passage(city, state, x, y, level, budget);
    loop_buildings(city, state, x, y, budget, kLowTries, false);
  } else {
    loop_buildings(city, state, x, y, budget, kHighTries, true);
  }
  table.set_stat(r, kStatUnits, static_cast<std::uint16_t>(std::max(budget, 0)));
}

int growth_cell_free(const City& city, int x, int y, int level, unsigned flags) {
  // Callers here test the result only against 0, which means blocked. The checks after the on-map
  // exit serve cells that jitter has pushed over the edge.
  const transport::Network& net = *city.net;
  const int view = net.rules.fix.growth_view_independent ? 3 : city.view_level;
  if (on_map(x, y)) return transport::cell_free(net, x, y, level, 1, 1, flags, view);

  // Off the map the DOS game reads whatever lies next to the layers in its memory.
  const MapLayers& map = net.map;
  const std::uint8_t s = sprite_at(map, x, y, level);
  const std::uint8_t t = track_at(map, x, y, level);
  const int top = map.max_corner(x, y);
  // Corner heights count four to a level, so this is true for levels below the highest corner.
  // There only sprites 0 and 1 and low passage ground let the cell through.
  if (4 * level < top) {
    if (!(s == 0 || s == 1 || (s == kPassageGround && level <= 2))) return 0;
  } else if ((view <= 2 && s == transport::kNoSprite) || (s == kPassageGround && level > 2)) {
    return 0;
  }
  const int k = transport::detail::buildable_class((flags & transport::kFreeTrackClass) != 0 ? t : s);
  if (k == 0) return 0;
  if (k == 5) {
    const int gl = detail::ground_level(map, x, y);
    const int m2 = ma_read(city, x, y);
    const int base = sprite_at(map, x, y, gl);
    // Bits 4 to 6 of the MA byte are the storeys of a tower. With ground level 4, a stored 3 and a
    // base sprite of 150 to 167, levels 5 to 8 are refused.
    if (gl < level && ((flags & transport::kFreeGroundOnly) != 0 ||
                       (base >= 150 && base <= 167 && gl + ((m2 >> 4) & 7) + 1 >= level)))
      return 0;
  }
  if ((flags & transport::kFreeNoTrack) != 0) {
    if (t != transport::kNoSprite || (flags & transport::kFreeNeedTrack) != 0) return 0;
  } else if ((flags & transport::kFreeNeedTrack) != 0 && t == transport::kNoSprite) {
    return 0;
  }
  VLK_LOG_TRACE("city", "growth cell_free: off-map cell ({}, {}) level {} read through the aliased layers", x, y,
                level);
  // price_class is at least 1, so this result cannot be mistaken for the blocked answer 0.
  return price_class(city, x, y) + 1;
}

// Draws a column and a percentage up to ten times and takes the first column whose chance is met.
// A chance byte counts tenths: 3 accepts p up to 29. Ten misses give -1, which stays distinct from
// type 255 because table bytes are returned as 0 to 255.
int choose_type(City& city, GameState& state, int n) {
  const int row = std::clamp(n, 0, 7);
  const bool all = city.net->rules.fix.all_building_types;
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int a = detail::rr(city, state, 0, all ? 8 : 7);
    const int p = detail::rr(city, state, 0, 99);
    // A draw below its range (j = -1) indexes no table: its chance byte is the byte before the
    // row in the data segment, and its type the byte before the type table, which holds the high
    // byte of the growth index.
    const int j = a < 0 ? -1 : std::min(a, 7);
    const auto chance = static_cast<std::int8_t>(city.tables.u8(static_cast<unsigned>(
        static_cast<int>(kGrowthChances) + 8 * row + j)));
    if (p / 10 < chance) {
      if (j < 0) return static_cast<std::uint8_t>(static_cast<std::uint16_t>(city.state.growth_index) >> 8);
      return city.tables.u8(kGrowthTypes + static_cast<unsigned>(j));
    }
  }
  return -1;
}

// A type without an entry costs 0, such as the empty ground that replaces kDeclined.
int material_cost(int type) noexcept {
  if (type >= 152 && type <= 156) return 6;
  if (type >= 157 && type <= 161) return 10;
  if (type == kStageTwo || (type >= 232 && type <= 237)) return 3;
  if (type == kStageOne) return 1;
  if ((type >= 240 && type <= 245) || (type >= 248 && type <= 250)) return 4;
  return 0;
}

// Returns 0 once the material is taken, or -1 with nothing taken. The negative amount makes the
// first search a dry run, so a shortage is known before a pile is touched.
int material_check(City& city, int x, int y, int level, int type) {
  const int cost = material_cost(type);
  // The DOS game asks for one unit whatever the type needs, then takes what it finds.
  const int need = city.net->rules.fix.material_check ? std::max(cost, 1) : 1;
  const int radius = city.net->rules.params.material_radius;
  // The need is at least 1 because material_ring answers 0 to an amount of 0 without searching. A
  // type that costs 0 therefore wants material nearby but takes none.
  if (detail::material_ring(city, x, y, level, -need, true, radius, transport::kNoSprite) > 0) return -1;
  detail::material_ring(city, x, y, level, cost, true, radius, transport::kNoSprite);
  return 0;
}

void tower_start(City& city, GameState& state, int x, int y, int level, int land_class) {
  const int a = detail::rr(city, state, 0, 8);
  // Only the index into the height table is clamped; the sprite below uses the draw itself. With
  // land class 1 and table byte 6 the height range is 0 to 3; if the two add up to less than 4,
  // its top is negative.
  const auto k = static_cast<unsigned>(std::clamp(a, 0, 7));
  const int h = detail::rr(city, state, 0, land_class + city.tables.u8(kTowerHeights + 9 * k) - 4);
  if (h < 0) {
    VLK_LOG_DEBUG("city", "tower_start: ({}, {}) L{} height draw {} < 0, nothing built", x, y, level, h);
    return;
  }
  // The check runs from the base to base + h before anything is written, so a blocked level leaves
  // the cell as it was.
  for (int v = level; v <= level + h; ++v) {
    if (growth_cell_free(city, x, y, v, 1) == 0) {
      VLK_LOG_TRACE("city", "tower_start: ({}, {}) level {} not free (height {})", x, y, v, h);
      return;
    }
  }
  // h = 3 adds 0x30, which growth_cell_free reads back as the storeys above the ground.
  ma_write(city, x, y, static_cast<std::uint8_t>((h * 16 + kMaTower) & 0xFF));
  const int sprite = kTownTowerFirst + a;
  set_sprite(city.net->map, x, y, level, static_cast<std::uint8_t>(sprite & 0xFF));
  ++city.state.counters.towers_started;
  grew(city, x, y, level, sprite);
  VLK_LOG_DEBUG("city", "tower_start: ({}, {}) L{} sprite {:#04x} target {} storeys", x, y, level, sprite, h);
}

void tower_remove(City& city, int x, int y, int level) {
  // This test must come before the MA byte is cleared, as clearing also wipes the kMaPlayer bit.
  if ((ma_read(city, x, y) & kMaPlayer) != 0) return;
  ma_write(city, x, y, 0);
  set_sprite(city.net->map, x, y, level, kEmptyGround);
  ++city.state.counters.towers_removed;
  VLK_LOG_DEBUG("city", "tower_remove: ({}, {}) L{}", x, y, level);
}

}  // namespace vlk::sim::city
