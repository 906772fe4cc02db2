#include "building_commands.hpp"

#include <cstdint>
#include <optional>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/build_over.hpp>
#include <vlk/sim/city/building_tool.hpp>
#include <vlk/sim/city/buildings.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/goods.hpp>
#include <vlk/sim/city/land_tool.hpp>
#include <vlk/sim/city/reservations.hpp>

namespace vlk::sim::cmd {
namespace {

// A goods pile moves to the first free cell within this many rings around it.
constexpr int kGoodsRings = 6;

bool in(std::int32_t v, std::int32_t lo, std::int32_t hi) noexcept { return v >= lo && v <= hi; }
bool cursor(std::int32_t x, std::int32_t ys, std::int32_t view_level) noexcept {
  return in(x, 0, 127) && in(ys, -30, 127) && in(view_level, 0, 15);
}

// The player's actions feed the generator's action counter.
void note_action(const Target& target) noexcept {
  if (target.city != nullptr && target.city->rng != nullptr) target.city->rng->note_action();
}

// The building tools 10..18, 22 and 23; office groups 0..2; the cursor cell.
bool building_args(std::int32_t tool, std::int32_t group, std::int32_t x, std::int32_t ys,
                   std::int32_t view_level) noexcept {
  return (in(tool, 10, 18) || tool == 22 || tool == 23) && in(group, 0, 2) && cursor(x, ys, view_level);
}

bool known_kind(const city::City& city, const city::BuildingRequest& request) {
  return city::building_kind(city, request.tool, request.variant, request.group).cls != city::BuildingClass::none;
}

city::BuildingRequest request_of(std::int32_t tool, std::int32_t variant, std::int32_t group, std::int32_t storeys,
                                 bool remove, std::int32_t x, std::int32_t ys, std::int32_t view_level) {
  city::BuildingRequest r;
  r.tool = tool;
  r.variant = variant;
  r.group = group;
  r.storeys = storeys;
  r.remove = remove;
  r.x = x;
  r.ys = ys;
  r.view_level = view_level;
  return r;
}

Result run_land(bool sell, std::int32_t x0, std::int32_t ys0, std::int32_t x1, std::int32_t ys1,
                std::int32_t view_level, const Target& target, bool free) {
  if (target.city == nullptr) return refused(Reason::unavailable);
  if (!cursor(x0, ys0, view_level) || !cursor(x1, ys1, view_level)) return refused(Reason::invalid_argument);
  note_action(target);
  city::LandRequest request;
  request.sell = sell;
  request.x0 = x0;
  request.ys0 = ys0;
  request.x1 = x1;
  request.ys1 = ys1;
  request.view_level = view_level;
  const city::LandResult land = city::land_tool(*target.city, *target.state, request, free, true);
  if (!land.message.none()) {
    Result r = refused(Reason::no_ground);
    r.message_a = land.message.a;
    r.message_b = land.message.b;
    return r;
  }
  if (land.refused_cash) {
    Result r = refused(Reason::cannot_afford);
    r.message_b = 12;
    return r;
  }
  Result r;
  r.code = land.cells;
  r.amount = land.booked;
  return r;
}

Result run_building(const city::BuildingRequest& request, const Target& target, bool free) {
  note_action(target);
  if (!known_kind(*target.city, request)) return refused(Reason::invalid_argument);
  const city::BuildingResult built = city::building_tool(*target.city, *target.state, request, free, true);
  return from_building(built, *target.city, *target.state, free);
}

// Builds over the town buildings of the request's area on the target. Its news are raised (a
// replacement is never free); a cash refusal reports the whole bill, a success what was booked,
// and a protected or track-crossed town building is a building refusal.
Result replace_once(const city::BuildingRequest& request, const Target& target) {
  const city::ReplaceResult replaced = city::building_replace(*target.city, *target.state, request);
  Result r = from_building(replaced.build, *target.city, *target.state, false);
  if (replaced.build.refused_cash) {
    r.amount = replaced.total;
  } else if (r.reason == Reason::none) {
    r.amount = replaced.booked;
  }
  if (replaced.build.code == city::kBuildTrackCrosses || replaced.build.code == city::kBuildTownProtected) {
    r.reason = Reason::building_refused;
  }
  return r;
}

// Nothing of the player's to demolish or move at the cursor.
Result nothing_there() {
  Result r = refused(Reason::building_refused);
  r.message_a = 20;
  r.message_b = 40;
  r.code = city::kBuildNothing;
  return r;
}

}  // namespace

Result run(const LandBuy& command, const Target& target, bool free) {
  return run_land(false, command.x0, command.ys0, command.x1, command.ys1, command.view_level, target, free);
}

Result run(const LandSell& command, const Target& target, bool free) {
  return run_land(true, command.x0, command.ys0, command.x1, command.ys1, command.view_level, target, free);
}

Result run(const BuildingPlace& command, const Target& target, bool free) {
  if (target.city == nullptr) return refused(Reason::unavailable);
  if (!building_args(command.tool, command.group, command.x, command.ys, command.view_level) ||
      !in(command.storeys, 0, 16)) {
    return refused(Reason::invalid_argument);
  }
  return run_building(request_of(command.tool, command.variant, command.group, command.storeys, false, command.x,
                                 command.ys, command.view_level),
                      target, free);
}

// A player's removal on a reserved site gives up the reservation instead; the map editor (free)
// removes the building itself.
Result run(const BuildingRemove& command, const Target& target, bool free) {
  if (target.city == nullptr) return refused(Reason::unavailable);
  if (!building_args(command.tool, command.group, command.x, command.ys, command.view_level)) {
    return refused(Reason::invalid_argument);
  }
  if (!free && city::unreserve_at(*target.city, command.x, command.ys)) return Result{};
  return run_building(
      request_of(command.tool, command.variant, command.group, 0, true, command.x, command.ys, command.view_level),
      target, free);
}

// A reservation is the player's plan for later and never free; it raises no news.
Result run(const BuildingReserve& command, const Target& target, bool free) {
  if (target.city == nullptr) return refused(Reason::unavailable);
  if (free) return refused(Reason::invalid_argument);
  const city::BuildingRequest request = request_of(command.tool, command.variant, command.group, command.storeys,
                                                   false, command.x, command.ys, command.view_level);
  if (!building_args(command.tool, command.group, command.x, command.ys, command.view_level) ||
      !in(command.storeys, 0, 16) || !known_kind(*target.city, request)) {
    return refused(Reason::invalid_argument);
  }
  const city::BuildingResult reserved = city::reserve_building(*target.city, *target.state, request, true);
  return from_building(reserved, *target.city, *target.state, true);
}

// Builds over town buildings. The replacement first runs on a private copy of the game (its
// hooks muted, so the copy's news reach no mod); a refusal there is the answer and leaves the
// game as it was, apart from the action counter. The copy is gone before the replacement runs
// on the game itself.
Result run(const BuildingReplace& command, const Target& target, bool free) {
  if (target.city == nullptr) return refused(Reason::unavailable);
  if (free) return refused(Reason::invalid_argument);
  const city::BuildingRequest request = request_of(command.tool, command.variant, command.group, command.storeys,
                                                   false, command.x, command.ys, command.view_level);
  if (!building_args(command.tool, command.group, command.x, command.ys, command.view_level) ||
      !in(command.storeys, 0, 16) || !known_kind(*target.city, request)) {
    return refused(Reason::invalid_argument);
  }
  note_action(target);
  {
    const TargetCopy trial(target);
    const Result tried = replace_once(request, trial.target());
    if (tried.reason != Reason::none) return tried;
  }
  return replace_once(request, target);
}

// Demolishes what stands at the cursor: the player's own building through its tool, a town
// building bought out, or town land under the demolish-town rule. A player's click on a reserved
// site gives up the reservation instead.
Result run(const BuildingDemolish& command, const Target& target, bool free) {
  if (target.city == nullptr) return refused(Reason::unavailable);
  if (!cursor(command.x, command.ys, command.view_level)) return refused(Reason::invalid_argument);
  note_action(target);
  if (!free && city::unreserve_at(*target.city, command.x, command.ys)) return Result{};
  const city::DemolishResult demolished =
      city::building_demolish(*target.city, *target.state, command.x, command.ys, command.view_level, free);
  if (demolished.target == city::DemolishTarget::own) {
    Result r = from_building(demolished.remove, *target.city, *target.state, free);
    if (demolished.remove.refused_cash) r.amount = demolished.total;
    return r;
  }
  if (demolished.refused_cash) {
    Result r = refused(Reason::cannot_afford);
    r.message_b = 12;
    r.amount = demolished.total;
    return r;
  }
  if (demolished.code != 0 || !demolished.message.none()) {
    Result r = refused(Reason::building_refused);
    r.message_a = demolished.message.a;
    r.message_b = demolished.message.b;
    r.code = demolished.code;
    return r;
  }
  Result r;
  r.amount = demolished.booked;
  return r;
}

// Removes the player's building at a map cell through its own building tool.
Result run(const Demolish& command, const Target& target, bool free) {
  if (target.city == nullptr) return refused(Reason::unavailable);
  if (!in(command.x, 0, 127) || !in(command.y, 0, 127) || !in(command.level, 0, 15)) {
    return refused(Reason::invalid_argument);
  }
  city::BuildingRequest request = request_of(10, 0, 0, 0, false, 0, 0, 3);
  if (!city::building_at(*target.city, command.x, command.y, command.level, request)) {
    note_action(target);
    return nothing_there();
  }
  request.remove = true;
  request.x = command.x;
  request.ys = command.y - 2 * command.level;
  request.view_level = command.level;
  return run_building(request, target, free);
}

// Moving or deleting goods piles belongs to Modern construction, and is never free.
Result run(const DemolishGoods& command, const Target& target, bool free) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if ((command.remove != 0 && command.remove != 1) || !cursor(command.x, command.ys, command.view_level) || free) {
    return refused(Reason::invalid_argument);
  }
  transport::Network& net = *target.net;
  if (!net.rules.modern_construction) return refused(Reason::rules_classic);
  note_action(target);
  const std::optional<city::GoodsPile> pile = city::find_goods(net, command.x, command.ys, command.view_level);
  if (!pile) return nothing_there();
  if (command.remove != 0) {
    city::goods_delete(net, *pile);
    VLK_LOG_INFO("cmd", "goods pile of {} unit(s) at ({}, {}) L{} deleted", pile->units, pile->x, pile->y,
                 pile->level);
  } else {
    const std::optional<transport::Cell> to = city::goods_target(net, target.city, *pile);
    if (!to) {
      VLK_LOG_INFO("cmd", "goods pile at ({}, {}) L{}: no free cell within {} rings", pile->x, pile->y, pile->level,
                   kGoodsRings);
      return refused(Reason::no_goods_room);
    }
    if (!city::goods_move(net, *pile, *to)) return refused(Reason::invalid_argument);
    VLK_LOG_INFO("cmd", "goods pile of {} unit(s) moved ({}, {}) -> ({}, {}) L{}", pile->units, pile->x, pile->y,
                 to->x, to->y, pile->level);
  }
  Result r;
  r.index = pile->level;
  return r;
}

}  // namespace vlk::sim::cmd
