/*
 * Checks, prices and carries out one request to build or remove a city building. building_tool
 * makes a Tool and runs it: the request becomes an id and class, a level and an area are picked,
 * the site is validated and the price worked out. A preview stops there. An applied call goes on
 * to test cash and the remaining refusals, pays, and only then changes the map, counters,
 * subsidiary entries, planes and ships. Tool carries its working values from step to step, so
 * their order matters. The functions at the end read prices and answer the limit and low-cash
 * questions.
 */
#include <vlk/sim/city/building_tool.hpp>

#include <algorithm>
#include <cstdlib>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city/planes.hpp>
#include <vlk/sim/city/reservations.hpp>
#include <vlk/sim/city/ships.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/vehicles.hpp>

#include "building_prices.hpp"

namespace vlk::sim::city {
namespace {

using transport::Cell;
using transport::Message;

constexpr unsigned kMaterialWords = 15650;  // signed word per price index
constexpr unsigned kOfficeStoreys = 4066;   // default storeys word per office group and variant
constexpr int kTowerOccupancy = 253;        // occupancy class of a tower's anchor cell
// With five ports standing the sixth is refused, unless tweak.more_ports is set.
constexpr int kPortsWithoutTweak = 5;

bool is_water(BuildingClass cls) noexcept {
  return cls == BuildingClass::water_small || cls == BuildingClass::water_large || cls == BuildingClass::port;
}

int water_extent(BuildingClass cls) noexcept {
  switch (cls) {
    case BuildingClass::water_small: return 2;
    case BuildingClass::port: return 3;
    default: return 4;
  }
}

// The area of a placement: a footprint's w rows along direction 5 and h cells along direction 3
// (the transport free-cell test's width and rows); water areas are square.
struct Area {
  int w = 1;
  int h = 1;
};

// A negative level means that there is no site. Building looks for water or land ground by class;
// removal takes the topmost level instead, except for ski slopes, which are located by their
// ground in both cases.
int pick_level(const City& city, const BuildingRequest& req, BuildingKind kind) {
  if (!near_map(req)) return -1;
  if (!req.remove) {
    return is_water(kind.cls) ? ground_pick_water(city, req.x, req.ys, req.view_level)
                              : ground_pick_land(city, req.x, req.ys, req.view_level);
  }
  if (kind.cls == BuildingClass::ski) return ground_pick_land(city, req.x, req.ys, req.view_level);
  return top_level(city, req.x, req.ys, req.view_level);
}

// The area of this call, remembered in the city state for the next call that finds none.
Area choose_area(City& city, const BuildingRequest& req, BuildingKind kind, int level) {
  // Starts from the remembered area. A land build without a level and a removal of anything but
  // water leave it as it is, so the price filter and the catalogue test then work with the last
  // area found.
  Area a{city.state.tool_area_w, city.state.tool_area_h};
  if (is_water(kind.cls)) {
    if (level >= 0 || req.remove) a = {water_extent(kind.cls), water_extent(kind.cls)};
  } else if (!req.remove && level >= 0) {
    if (kind.cls == BuildingClass::single || kind.cls == BuildingClass::tower) {
      a = {1, 1};
    } else {
      // Footprints, pieces and ski slopes: the footprint byte of the id, w the low nibble (its
      // rows along direction 5), h the high nibble (the cells of a row along direction 3).
      const Footprint fp = footprint(city, kind.id);
      a = {fp.rows, fp.cells};
    }
  }
  // Written back for previews too, so a call that applies nothing still changes these two fields.
  city.state.tool_area_w = static_cast<std::int16_t>(a.w);
  city.state.tool_area_h = static_cast<std::int16_t>(a.h);
  return a;
}

// Water areas are square, so it does not matter which of w and h bounds which loop. A port needs
// all 3 * 3 = 9 cells to show kWater at this level.
bool shows_water(const City& city, Cell c, int level, Area a) {
  for (int i = 0; i < a.h; ++i) {
    for (int j = 0; j < a.w; ++j) {
      const Cell at = offset(city, c, j, i);
      if (sprite_at(city.net->map, at.x, at.y, level) != kWater) return false;
    }
  }
  return true;
}

// The first of the four shore lines that is land: 0 the row beyond c in direction 1, 1 the row
// beyond c in direction 7, 2 the far row along direction 3, 3 the far row along direction 5.
int shore_side(const City& city, Cell c, int level, Area a) {
  // offset takes its steps along direction 3 first and along direction 5 second, so -1 steps out
  // in direction 7 or 1. The order of the tests decides when land lies on several sides: the
  // lowest number wins, and it later sets the direction of a port's ship.
  if (land_line(city, offset(city, c, 0, -1), level, 3, a.w)) return 0;
  if (land_line(city, offset(city, c, -1, 0), level, 5, a.h)) return 1;
  if (land_line(city, offset(city, c, a.h, 0), level, 5, a.h)) return 2;
  if (land_line(city, offset(city, c, 0, a.w), level, 3, a.w)) return 3;
  return -1;
}

// Whether every cell of the building's rectangle at c shows it (pieces: its piece sprites).
bool footprint_shows(const City& city, BuildingKind kind, Cell c, int level) {
  const Footprint fp = footprint(city, kind.id);
  const bool pieces = kind.cls == BuildingClass::pieces;
  for (int i = 0; i < fp.rows; ++i) {
    for (int j = 0; j < fp.cells; ++j) {
      const Cell at = offset(city, c, j, i);
      // Pieces are numbered row by row: with 3 cells to a row, cell 2 of row 1 is piece 1 * 3 + 2
      // = 5.
      const int n = i * fp.cells + j;
      const std::uint8_t want = pieces ? piece_sprite(city, kind.id, n) : static_cast<std::uint8_t>(kind.id);
      // The inside test stands first so that sprite_at is not asked about a cell off the map.
      if (!transport::MapLayers::inside(at.x, at.y) || sprite_at(city.net->map, at.x, at.y, level) != want)
        return false;
    }
  }
  return true;
}

// 0 means that the site can be used; anything else is a refusal code that run passes on. Only the
// water classes write side.
int validate_build(City& city, const BuildingRequest& req, BuildingKind kind, Cell c, int level, Area a, int& side) {
  if (is_water(kind.cls)) {
    side = -1;
    if (level < 0) return kBuildNoWaterSite;
    if (!shows_water(city, c, level, a)) return kBuildNoWaterSite;
    side = shore_side(city, c, level, a);
    return side < 0 ? kBuildNoWaterSite : 0;
  }
  if (level < 0) return kBuildNoGround;
  if (kind.cls == BuildingClass::ski) {
    // 5 - 2 * id gives 5 for ski id 0 and 3 for id 1, the two ids that building_kind gives this
    // class. validate_remove uses the same formula, so both have to change together.
    if (!ski_slope(city, c, 5 - 2 * kind.id)) return kBuildNoSkiSlope;
    return ski_cells(city, c, level, kind.id, false, false);
  }
  // Land buildings need level 3 or higher; a pick of 0, 1 or 2 is refused before any cell is
  // tested.
  if (level <= 2) return kBuildNotFree;
  const transport::Network& net = *city.net;
  constexpr unsigned kGround = transport::kFreeNoTrack | transport::kFreeGroundOnly;
  // The free-cell test runs its inner count along direction 5: the rows, then the cells.
  const int f = transport::cell_free(net, c.x, c.y, level, a.w, a.h, kGround, req.view_level);
  // Zero says that the area is not free, a negative result that the test itself failed; the two
  // keep separate codes.
  if (f == 0) return kBuildNotFree;
  if (f < 0) return kBuildCellTestFailed;
  if (kind.cls == BuildingClass::tower) {
    // A tower's area is 1 x 1, so the test above saw only the cell at c. The cells from
    // tower_cells are tested one by one here.
    const int limit = tower_height_limit(city, kind.id);
    for (const Cell t : tower_cells(city, kind.id, c)) {
      if (transport::cell_free(net, t.x, t.y, level, 1, 1, kGround, req.view_level) == 0) return kBuildNotFree;
      // The storeys above need free space as well, up to the height limit and not just to the
      // storeys asked for. At level 3 with a limit of 6, levels 4 to 7 are tested (3 + 6 - 2 = 7);
      // a limit of 2 or less tests none. kFreeGroundOnly is dropped because these cells lie above
      // the ground.
      for (int l = level + 1; limit > 2 && l <= level + limit - 2; ++l)
        if (transport::cell_free(net, t.x, t.y, l, 1, 1, transport::kFreeNoTrack, req.view_level) == 0)
          return kBuildStoreyBlocked;
    }
  }
  return 0;
}

// A building can be removed only where the map shows it, so each class compares the site with the
// requested kind in its own way.
int validate_remove(City& city, const BuildingRequest& req, BuildingKind kind, Cell c, int level, int& side) {
  if (level < 0 && kind.cls != BuildingClass::ski) return kBuildNothing;
  switch (kind.cls) {
    case BuildingClass::water_small:
    case BuildingClass::water_large:
    case BuildingClass::port: {
      // water_match gives the shore side plus one, and 0 or less for no match: a result of 3
      // becomes side 2.
      const int t = water_match(city, kind.cls, c, level);
      if (t <= 0) return kBuildNothing;
      side = t - 1;
      return 0;
    }
    case BuildingClass::footprint:
    case BuildingClass::pieces:
      return footprint_shows(city, kind, c, level) ? 0 : kBuildNothing;
    case BuildingClass::single:
      // A single building is recognised by its tool, not its id: tool 10 needs occupancy 138. This
      // test therefore does not tell the variants of one tool apart.
      return occupancy_at(city, c, level) == req.tool + 128 ? 0 : kBuildNothing;
    case BuildingClass::tower: {
      for (const Cell t : tower_cells(city, kind.id, c))
        if (sprite_at(city.net->map, t.x, t.y, level) != kind.id) return kBuildNothing;
      // The sprites show that the tower is there; the occupancy shows that c is its anchor, the
      // cell under which its subsidiary entry is looked up later.
      return occupancy_at(city, c, level) == kTowerOccupancy ? 0 : kBuildNothing;
    }
    case BuildingClass::ski:
      if (!ski_slope(city, c, 5 - 2 * kind.id)) return kBuildNoSkiSlope;
      return ski_cells(city, c, level, kind.id, true, false);
    case BuildingClass::none:
      break;
  }
  return kBuildNothing;
}

// Where the player's own plan for exactly this building lies: the index of the reservation that
// covers the site, -1 when none does, or a refusal when another plan covers it.
struct ReservationCheck {
  int code = 0;
  int index = -1;
};

ReservationCheck check_reservations(const City& city, const BuildingRequest& req, BuildingKind kind, Cell c,
                                    int level) {
  if (is_water(kind.cls) || req.remove || city.state.reservations.empty()) return {};
  const int i = overlapping_reservation(city, area_cells(city, kind, c), level);
  if (i < 0) return {};
  const Reservation& r = city.state.reservations[static_cast<std::size_t>(i)];
  // The player's own plan must agree in tool, variant, group and level, and c must be one of its
  // cells; any other overlapping plan refuses the build. The index is held until finish erases the
  // plan, so the list must keep its order until then.
  const bool own_plan = r.tool == req.tool && r.variant == req.variant && r.group == req.group && r.level == level &&
                        std::find(r.cells.begin(), r.cells.end(), c) != r.cells.end();
  return own_plan ? ReservationCheck{0, i} : ReservationCheck{kBuildReserved, -1};
}

// The removal of the building's subsidiary entry at the anchor: the entry within its category, or
// a refusal code.
struct EntryPlan {
  int code = 0;
  int category = -1;
  // Counted from the start of the category, as Subsidiaries::find returns it and remove expects
  // it, not from the start of the arrays.
  int entry = -1;
};

EntryPlan plan_entry_removal(const City& city, int id, Cell c) {
  const int category = building_category(id);
  if (category < 0) return {kBuildNoSubsidiary};
  const Subsidiaries& subs = city.state.subs;
  const auto cat = static_cast<unsigned>(category);
  // Entries hold each coordinate in one byte, so the anchor is narrowed here just as add_entry
  // narrows it; otherwise the two would not match.
  const int k = subs.find(cat, static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y));
  if (k < 0) return {kBuildNoSubsidiary};
  if (subs.first(cat) + static_cast<unsigned>(k) >= Subsidiaries::kEntries) return {kBuildSubsidiaryRefused};
  return {0, category, k};
}

// Which buildings keep a subsidiary entry: the lakes and every building of the other tools but
// parks and woods, the airport and the port.
bool keeps_entry(const BuildingRequest& req, BuildingKind kind) noexcept {
  if (kind.cls == BuildingClass::water_small || kind.cls == BuildingClass::water_large) return true;
  return kind.cls != BuildingClass::port && req.tool != kToolAirport && req.tool != kToolGreen;
}

// Serves a single run: r_, entry_ and reservation_ gather the results of earlier steps and are not
// reset. The request is held by reference and has to outlive the object.
class Tool {
 public:
  Tool(City& city, GameState& state, const BuildingRequest& req, bool free)
      : city_(city), state_(state), req_(req), free_(free), rules_(city.net->rules) {}

  BuildingResult run(bool apply);

 private:
  // Sets code and message together. Some refusals go round it: too little cash sets only
  // refused_cash, and a nearly full catalogue or missing material sets only the message, so the
  // code alone does not show them.
  void refuse(int code) {
    r_.code = code;
    r_.message = building_message(code);
  }
  // The refusals of an applied call, all decided before anything is paid or changed.
  bool refused_build(int q, std::int32_t total);
  bool refused_remove();
  void pay(std::int32_t total);
  void apply_build(int q);
  void apply_remove();
  void add_entry();
  void finish();

  City& city_;
  GameState& state_;
  const BuildingRequest& req_;
  // Leaves out the cash test, the material and the payment; the other checks still apply.
  bool free_;
  const RuleOptions& rules_;
  BuildingResult r_;
  BuildingKind kind_;
  Cell c_;
  Area area_;
  // Filled by refused_remove and used by apply_remove, so the check has to run first.
  EntryPlan entry_;
  int reservation_ = -1;
};

BuildingResult Tool::run(bool apply) {
  kind_ = building_kind(city_, req_.tool, req_.variant, req_.group);
  if (kind_.cls == BuildingClass::none) {
    VLK_LOG_ERROR("city", "building tool: tool {} variant {} group {} has no building", req_.tool, req_.variant,
                  req_.group);
    r_.code = kBuildNothing;
    return r_;
  }
  r_.id = kind_.id;
  r_.cls = kind_.cls;
  r_.level = pick_level(city_, req_, kind_);
  r_.x = req_.x;
  // Each level moves the map row by 2: ys 10 at level 3 gives y 16. The sum is made in 64 bits so
  // that a large ys cannot overflow.
  r_.y = economy::sat32(std::int64_t{req_.ys} + 2 * r_.level);
  c_ = {r_.x, r_.y};
  area_ = choose_area(city_, req_, kind_, r_.level);

  const int code = req_.remove ? validate_remove(city_, req_, kind_, c_, r_.level, r_.side)
                               : validate_build(city_, req_, kind_, c_, r_.level, area_, r_.side);
  if (code != 0) {
    refuse(code);
    VLK_LOG_DEBUG("city", "building tool {} variant {} at ({}, {}) L{}: refused with {}", req_.tool, req_.variant,
                  r_.x, r_.y, r_.level, code);
    return r_;
  }
  const ReservationCheck plan = check_reservations(city_, req_, kind_, c_, r_.level);
  if (plan.code != 0) {
    refuse(plan.code);
    return r_;
  }
  reservation_ = plan.index;
  // The site counts as valid from here on, even if cash, material or a limit stops the applied
  // call later.
  r_.valid = true;

  // Price: the tool's price word (and material units), scaled for office towers.
  const transport::Network& net = *city_.net;
  const int index = net.tables.tool_price_index(req_.tool, detail::price_sub_index(req_));
  std::int64_t word = price_word(city_, index);
  std::int64_t q = material_units(city_, index);
  if (req_.tool == kToolOffice) {
    // Scaling has to come before the factor 1000, because tower_scale cuts its result to a signed
    // 16-bit value.
    word = detail::tower_scale(city_, req_, word);
    q = detail::tower_scale(city_, req_, q);
  }
  word *= 1000;
  // The amount is at least one unit, also when the table word or the scaled tower value is 0.
  if (q == 0) q = 1;
  if (req_.tool == kToolPort) word /= 5;
  // Keeps a divisor of 0 or less out of the divisions below. With d = 8, a price word of 50 gives
  // 50 * 1000 * 8 / 8 = 50000, and 10000 for a port.
  const std::int64_t d = std::max(money_divisor(rules_.params), 1);
  r_.build = economy::sat32(word * 8 / d);
  r_.land = req_.remove ? 0 : economy::sat32(std::int64_t{transport::land_price(net, c_.x, c_.y, area_.w, area_.h)} * 16 / d);
  const std::int32_t total =
      transport::filtered_price(net, state_, req_.tool, area_.w * area_.h, r_.level, req_.remove,
                                economy::sat32(std::int64_t{r_.build} + r_.land));
  // filtered_price decides the total, so the building's share is worked back from it: land 2000
  // and a total of 9000 leave 7000. The two parts then add up to the amount charged.
  r_.build = economy::sat32(std::int64_t{total} - r_.land);
  r_.materials = static_cast<int>(q);
  // A preview ends here with price and material filled in, before cash, limits or material are
  // tested.
  if (!apply) return r_;

  // Cash is tested before the catalogue, and clicked is set only when both pass. It is then also
  // true for calls that the tests below refuse.
  if (!free_ && !transport::can_afford(state_, total)) {
    r_.refused_cash = true;
  } else if (city_.net->map.catalogue_nearly_full(area_.w, area_.h)) {
    r_.message = kBuildCatalogueNearlyFull;
  } else {
    r_.clicked = true;
    const bool refused = req_.remove ? refused_remove() : refused_build(r_.materials, total);
    if (!refused) {
      pay(total);
      if (req_.remove)
        apply_remove();
      else
        apply_build(r_.materials);
    }
  }
  // Runs after refusals too, which is why finish looks at the result before it drops a plan.
  finish();
  return r_;
}

// The DOS game made the airport and subsidiary-entry tests after paying, so a refusal there kept
// the money; here every test runs first, in the DOS game's order, and a refusal costs nothing.
bool Tool::refused_build(int q, std::int32_t total) {
  const CityState& cs = city_.state;
  const int category = building_category(kind_.id);
  if (kind_.cls == BuildingClass::port && cs.stats.ports >= kPortsWithoutTweak && !rules_.tweak.more_ports) {
    refuse(kBuildPortsFull);
    return true;
  }
  // can_alloc further down would also catch a full table; testing it here makes this the message
  // the player gets when material is short as well.
  if (category >= 0 && cs.subs.total() >= Subsidiaries::kEntries) {
    refuse(kBuildSubsidiariesFull);
    return true;
  }
  if (!free_ && !material_free(rules_, req_.tool, kind_.id)) {
    // Asked with -q, the ring reports the units that are missing; apply_build calls it again with
    // q after payment. Both calls need the same cell, level and radius, or the test would not hold
    // for the units taken.
    const int missing = detail::material_ring(city_, c_.x, c_.y, r_.level, -q, true, kMaterialRadius,
                                              transport::kNoSprite);
    if (missing > 0) {
      r_.message = kBuildNoMaterial;
      VLK_LOG_DEBUG("city", "building {:#04x}: {} of {} material units missing, price {} not paid", kind_.id, missing,
                    q, total);
      return true;
    }
  }
  if (req_.tool == kToolAirport && cs.stats.airport > 0 && !rules_.tweak.more_airports) {
    refuse(kBuildAirportBuilt);
    return true;
  }
  if (keeps_entry(req_, kind_) && category >= 0 && !cs.subs.can_alloc(static_cast<unsigned>(category))) {
    refuse(kBuildSubsidiariesFull);
    return true;
  }
  return false;
}

bool Tool::refused_remove() {
  const CityState& cs = city_.state;
  if (kind_.cls == BuildingClass::port && cs.stats.ports == 0) {
    refuse(kBuildNoPort);
    return true;
  }
  if (req_.tool == kToolAirport) {
    // Without tweak.more_airports only a count of exactly 1 can be removed; with it, any count
    // from 1 up.
    if (cs.stats.airport == 0 || (cs.stats.airport > 1 && !rules_.tweak.more_airports)) {
      refuse(kBuildNoAirport);
      return true;
    }
    return false;
  }
  if (keeps_entry(req_, kind_)) {
    // Looked up before paying and kept, so that a missing entry costs nothing and apply_remove
    // needs no second search.
    entry_ = plan_entry_removal(city_, kind_.id, c_);
    if (entry_.code != 0) {
      refuse(entry_.code);
      return true;
    }
  }
  return false;
}

// The green tool takes its price straight from cash, and only building adds it to expense_misc.
// The other tools book it under subsidiaries, removals included.
void Tool::pay(std::int32_t total) {
  if (free_) return;
  if (req_.tool == kToolGreen) {
    // Widened before the minus sign, since the negative of the smallest 32-bit value does not fit
    // in 32 bits.
    state_.cash = economy::cash_plain(state_, -std::int64_t{total}, false);
    if (!req_.remove) state_.expense_misc = economy::money_add(state_, state_.expense_misc, total);
  } else {
    economy::book_expense(state_, Category::subsidiaries, total);
  }
  r_.booked = total;
}

void Tool::add_entry() {
  // An id outside all categories is no failure here: the build goes on without an entry.
  const int category = building_category(kind_.id);
  if (category < 0) {
    r_.subsidiary = 0;
    return;
  }
  Subsidiaries& subs = city_.state.subs;
  const int e = subs.alloc(static_cast<unsigned>(category), static_cast<std::uint8_t>(c_.x),
                           static_cast<std::uint8_t>(c_.y));
  if (e < 0) {
    refuse(kBuildSubsidiariesFull);  // tested before paying; kept for a table changed since
    return;
  }
  const auto i = static_cast<std::size_t>(e);
  // alloc sets both fields to 0, so these start values have to be written after it. The index
  // counts from the start of the arrays.
  subs.counter[i] = 2;
  subs.last[i] = 100;
  r_.subsidiary = e;
}

// Material goes first, then counters, planes or the entry, then the map, then ship and news. If
// add_entry refuses, the build ends before the map is touched.
void Tool::apply_build(int q) {
  CityState& cs = city_.state;
  if (!free_) {
    if (material_free(rules_, req_.tool, kind_.id))
      VLK_LOG_DEBUG("city", "building {:#04x}: no material needed (tweak.green_without_material, {} units kept)",
                    kind_.id, q);
    else
      detail::material_ring(city_, c_.x, c_.y, r_.level, q, true, kMaterialRadius, transport::kNoSprite);
  }
  if (kind_.cls == BuildingClass::port) ++cs.stats.ports;
  if (req_.tool == kToolAirport) {
    // Tested before the count changes, so that only a first airport makes this news. Without
    // tweak.more_airports the field is then set to 1 instead of counting up.
    if (cs.stats.airport == 0) r_.news.push_back(57);
    cs.stats.airport = rules_.tweak.more_airports ? static_cast<std::uint16_t>(cs.stats.airport + 1) : 1;
    planes_place(city_, state_, c_.x, c_.y);
    r_.effects.push_back({BuildingEffectKind::planes_place, c_.x, c_.y, -1});
  } else if (keeps_entry(req_, kind_)) {
    add_entry();
    if (r_.code != 0) return;
  }
  build_map(city_, req_, kind_, c_, r_.level, r_.side, r_.news);
  if (kind_.cls == BuildingClass::port) {
    // The ship belongs two map rows below the anchor; apply_remove passes the same cell to
    // ships_remove, so the offsets must stay equal.
    const Cell dock{c_.x, c_.y + 2};
    const int d = shore_direction(r_.side);
    if (rules_.modern_construction) clear_ship_lane(*city_.net, dock.x, dock.y, d);
    // The lane is cleared before this so that the route is judged on the cleared cells. A port
    // without a route or a new ship still stands; only the ship effect is left out.
    if (ship_route(city_, dock.x, dock.y, d) >= 0 && ship_add(city_, state_, dock.x, dock.y, d) >= 0)
      r_.effects.push_back({BuildingEffectKind::ship_add, dock.x, dock.y, d});
  }
  // Category 13 holds just id 151, and add_entry has already counted the new building, so a count
  // of 1 means that it is the only one. The test must stay behind add_entry.
  if (kind_.id == 151 && cs.subs.count[13] == 1) r_.news.push_back(103);
}

void Tool::apply_remove() {
  CityState& cs = city_.state;
  // refused_remove has already turned away a count of 0, so this cannot go below zero.
  if (kind_.cls == BuildingClass::port) --cs.stats.ports;
  if (keeps_entry(req_, kind_) && entry_.category >= 0) {
    if (!cs.subs.remove(static_cast<unsigned>(entry_.category), static_cast<unsigned>(entry_.entry), city_.net->map)) {
      refuse(kBuildSubsidiaryRefused);  // planned before paying; kept for a table changed since
      return;
    }
  }
  if (is_water(kind_.cls)) {
    restore_water(city_, kind_.cls, r_.side, c_, r_.level);
    if (kind_.cls == BuildingClass::port) {
      ships_remove(state_, c_.x, c_.y + 2);
      r_.effects.push_back({BuildingEffectKind::ships_remove, c_.x, c_.y + 2, -1});
    }
  }
  if (req_.tool == kToolAirport) {
    // With several airports, only the one at c_ is passed on for removal; for the last one
    // planes_remove is called without a cell.
    if (cs.stats.airport > 1) {
      --cs.stats.airport;
      planes_remove_airport(city_, state_, c_.x, c_.y);
    } else {
      cs.stats.airport = 0;
      planes_remove(city_, state_);
    }
    r_.effects.push_back({BuildingEffectKind::planes_remove, c_.x, c_.y, -1});
  }
  remove_map(city_, req_, kind_, c_, r_.level);
}

void Tool::finish() {
  // A successful build uses up the plan it was made from.
  if (reservation_ >= 0 && r_.ok()) {
    auto& list = city_.state.reservations;
    list.erase(list.begin() + reservation_);
  }
  VLK_LOG_DEBUG("city", "building tool {} variant {} {} id {:#04x} at ({}, {}) L{}: code {}, booked {}, news {}",
                req_.tool, req_.variant, req_.remove ? "remove" : "build", kind_.id, r_.x, r_.y, r_.level, r_.code,
                r_.booked, r_.news.size());
}

}  // namespace

namespace detail {

// An office tower's price and material words scale with its storeys against its height limit.
std::int64_t tower_scale(const City& city, const BuildingRequest& req, std::int64_t value) {
  // Tower ids run in groups of five from 152: group 1, variant 2 is 152 + 5 + 2 = 159.
  const int a = tower_height_limit(city, 152 + 5 * req.group + req.variant);
  if (a == 0) {
    VLK_LOG_ERROR("city", "building tool: tower {} has height limit 0", 5 * req.group + req.variant);
    return 0;
  }
  // 0 or fewer storeys asks for the default from the table. A group has five 2-byte words, so
  // group 1, variant 2 lies 10 + 4 = 14 bytes past the start.
  const std::int64_t s =
      req.storeys > 0 ? req.storeys
                      : city.tables.u16(kOfficeStoreys + 10 * static_cast<unsigned>(req.group) +
                                        2 * static_cast<unsigned>(req.variant));
  // The division is done before the mask, and the low 16 bits are read as signed. 10 storeys
  // against a limit of 20 turn 300 into 150; a quotient of 40000 would come out as -25536.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((s * 4 * value) / (std::int64_t{a} * 4) & 0xFFFF));
}

// Chooses among a tool's consecutive price words: office group 2, variant 3 gives 13, the tools
// from kToolFactory to 19 use the variant, and the rest use their first word.
int price_sub_index(const BuildingRequest& req) noexcept {
  if (req.tool == kToolOffice) return 5 * req.group + req.variant;
  if (req.tool >= kToolFactory && req.tool <= 19) return req.variant;
  return 0;
}

}  // namespace detail

BuildingResult building_tool(City& city, GameState& state, const BuildingRequest& req, bool free, bool apply) {
  return Tool(city, state, req, free).run(apply);
}

// Several codes share a message: a cell that is not free and another plan on the site both give
// {20, 57}. Code that needs the exact reason has to look at the code. One without a case gets an
// empty Message.
Message building_message(int code) noexcept {
  switch (code) {
    case kBuildNoWaterSite: return {20, 92};
    case -2:
    case -5:
    case kBuildNothing:
    case kBuildSkiMismatch: return {20, 40};
    case kBuildSubsidiaryRefused: return {35, 14};
    case kBuildNotFree:
    case kBuildNoGround:
    case kBuildSkiNotFree:
    case kBuildReserved:
    case kBuildNotOwnLand:
    case kBuildNotReservable: return {20, 57};
    case -8:
    case kBuildNoSubsidiary: return {20, 46};
    case kBuildNoSkiSlope: return {20, 95};
    case kBuildSubsidiariesFull: return {35, 15};
    case kBuildAirportBuilt: return {35, 117};
    case kBuildPortsFull: return {35, 118};
    case kBuildStoreyBlocked: return {20, 119};
    default: return {};
  }
}

int price_word(const City& city, int index) {
  if (index < 0 || index > kLastPriceIndex) {
    VLK_LOG_ERROR("city", "building tool: price word {} outside 0..{}", index, kLastPriceIndex);
    return 0;
  }
  const auto& prices = city.state.building_prices;
  const auto i = static_cast<std::size_t>(index);
  // The prices in the city state count as soon as one of them is not zero, and a zero among them
  // is then a real price. If all are zero the table is read: index 4 lies 8 bytes past
  // kBuildingPricesDs.
  if (std::any_of(prices.begin(), prices.end(), [](std::int16_t w) { return w != 0; })) return prices[i];
  return static_cast<std::int16_t>(city.tables.u16(City::kBuildingPricesDs + 2 * static_cast<unsigned>(index)));
}

int material_units(const City& city, int index) {
  // Unlike price_word, this logs nothing for a bad index; run raises the 0 to one unit.
  if (index < 0 || index > kLastPriceIndex) return 0;
  // The last word lies just past the city windows; the transport view holds it.
  return static_cast<std::int16_t>(building_table_u16(city, kMaterialWords + 2 * static_cast<unsigned>(index)));
}

std::int32_t tool_selection_price(const City& city, int tool) {
  // The price shown is an average over the tool's variants, so counts of 0 and below are answered
  // before the division.
  const int n = variant_count(city, tool);
  if (n == 0) return 1;
  if (n < 0) return 0;
  const int first = city.net->tables.tool_price_index(tool, 0);
  std::int64_t sum = 0;
  int outside = 0;
  for (int k = 0; k < n; ++k) {
    if (first + k < 0 || first + k > kLastPriceIndex)
      ++outside;
    else
      sum += price_word(city, first + k);
  }
  if (outside > 0)
    VLK_LOG_ERROR("city", "tool selection price: tool {} has {} price words outside 0..{}", tool, outside,
                  kLastPriceIndex);
  // The average is cut to a whole word before the factor 1000: words 10, 11 and 11 give 32 / 3 =
  // 10 and so 10000.
  return economy::sat32(sum / n * 1000);
}

bool low_cash_warning_due(const City& city, const GameState& state, int tool) {
  if (tool == 4 || tool == 9 || tool > 26) return false;
  const RuleParams& params = city.net->rules.params;
  if (!currency_rules(params.currency).low_cash_warning) return false;
  const std::int32_t price = tool_selection_price(city, tool);
  const std::int64_t left = state.cash - price;
  // Strictly less: cash 50000, price 10000 and a limit of 40000 leave exactly the limit and give
  // no warning.
  const bool warn = left < params.low_cash_warning;
  VLK_LOG_DEBUG("city", "low-cash check, tool {}: cash {} - price {} = {} (limit {}): {}", tool, state.cash, price, left,
                params.low_cash_warning, warn ? "warn" : "ok");
  return warn;
}

// Each sign is enough by itself, so an active ship record from kShipRecords on still counts when
// the ports are back to five.
bool ports_over_limit(const City& city, const GameState& state) {
  if (city.state.stats.ports > kPortsWithoutTweak || state.ships.current > 4) return true;
  const auto& records = state.ships.records;
  for (std::size_t i = kShipRecords; i < records.size(); ++i)
    if (records[i].active != 0) return true;
  return false;
}

bool airports_over_limit(const City& city) { return city.state.stats.airport > 1; }

// building_kind gives ids 180 to 184 to variants 0 to 5 of the green tool. Variant 6 already has
// id 190 and needs material even with the tweak.
bool material_free(const RuleOptions& rules, int tool, int id) {
  return tool == kToolGreen && id >= 180 && id <= 184 && rules.tweak.green_without_material;
}

}  // namespace vlk::sim::city
