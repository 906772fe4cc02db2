#include <vlk/sim/commands/demolition_plan.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <string>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/build_over.hpp>
#include <vlk/sim/city/building_tool.hpp>
#include <vlk/sim/city/goods.hpp>
#include <vlk/sim/city/reservations.hpp>
#include <vlk/sim/transport/track_drag.hpp>
#include <vlk/sim/transport/trackwork.hpp>

namespace vlk::sim::cmd {
namespace {

using transport::Cell;
using transport::MapLayers;
using transport::Network;
using transport::TrackTool;

// The highest level that holds track.
constexpr int kTopLevel = 11;
// Goods piles are the track sprites 251..254 (one to four units).
constexpr std::uint8_t kFirstGoodsSprite = 251;
constexpr std::uint8_t kLastGoodsSprite = 254;
// The class 7 sprites that belong to road tunnels (the other class 7 pieces are road bridges).
constexpr std::uint8_t kTunnelRoadA = 121;
constexpr std::uint8_t kTunnelRoadB = 123;
// How far around a clicked platform cell the other cells of its station are looked for.
constexpr int kStationColumns = 6;
constexpr int kStationRows = 12;
// The direction of a station's building row by the low two bits of its type: the station tool's
// cursor lies two cells from the anchor against it.
constexpr std::array<int, 4> kBuildingRowDirection{3, 5, 5, 3};

// What the refused start of a removal shows: "nothing to remove here".
Result start_refused() {
  Result r = refused(Reason::start_refused);
  r.message_a = 20;
  r.message_b = 40;
  return r;
}

Result run_check(const CommandCheck& check, const Command& command) {
  if (!check) {
    VLK_LOG_ERROR("cmd", "demolish plan: no check function for {}; refused", name(command));
    return refused(Reason::unavailable);
  }
  return check(command);
}

// A transport object under a click.
struct Found {
  DemolishKind kind = DemolishKind::none;
  int level = -1;
  Cell cell{0, 0};
  std::size_t record = 0;  // the station or bus-stop record; 0 for the other kinds
};

bool is_goods(std::uint8_t sprite) noexcept { return sprite >= kFirstGoodsSprite && sprite <= kLastGoodsSprite; }

int piece_class(const Network& net, std::uint8_t sprite) { return transport::track_kind(net.tables, sprite); }

// The first bus stop at the cell and level; the scan ends at the first unused record.
std::optional<std::size_t> bus_stop_at(const Network& net, int x, int y, int level) {
  const transport::StopTable& stops = net.bus_stops;
  for (std::size_t i = 0; i < stops.count() && stops.active(i); ++i) {
    if (stops.x(i) == x && stops.y(i) == y && stops.level(i) == level) return i;
  }
  return std::nullopt;
}

// The transport object under the click: from the view level (at most 11) down to level 0, the
// first cell and level holding a station platform, a bus stop, a goods pile or any track piece.
// The full view stops below the ground; a view of one level reaches under it.
Found find_transport(const Network& net, std::int32_t x, std::int32_t ys, std::int32_t view_level) {
  if (view_level < 0) return {};
  for (int l = std::min(view_level, kTopLevel); l >= 0; --l) {
    const std::int64_t row = std::int64_t{ys} + 2 * std::int64_t{l};
    if (x < 0 || x >= MapLayers::kSide || row < 0 || row >= MapLayers::kSide) continue;
    const Cell c{x, static_cast<int>(row)};
    if (view_level > kTopLevel && l < net.map.ground_level(c.x, c.y)) return {};
    const transport::PlatformCell platform = transport::platform_lookup(net, c.x, c.y, l);
    if (platform.station >= 0 && net.stations.active(static_cast<std::size_t>(platform.station))) {
      return {DemolishKind::station, l, c, static_cast<std::size_t>(platform.station)};
    }
    if (const auto stop = bus_stop_at(net, c.x, c.y, l)) return {DemolishKind::bus_stop, l, c, *stop};
    const std::uint8_t sprite = net.map.track_sprite(c.x, c.y, l);
    if (is_goods(sprite)) return {DemolishKind::goods, l, c, 0};
    if (sprite != transport::kNoSprite) {
      return {transport::is_slope_kind(piece_class(net, sprite)) ? DemolishKind::slope : DemolishKind::track, l, c, 0};
    }
  }
  return {};
}

// Reused copies of the network and the game state for the removal tests of one plan.
class Scratch {
 public:
  Scratch(const Network& net, const GameState& state) : live_net_(net), live_state_(state) {}

  // Whether the drag takes the piece at the found cell away: run for free on fresh copies, it is
  // not refused and the piece there is no longer what it is in the live network.
  bool drag_changes(const TrackDrag& candidate, const Found& found) {
    if (net_) {
      *net_ = live_net_;
      *state_ = live_state_;
    } else {
      net_.emplace(live_net_);
      state_.emplace(live_state_);
    }
    // The test asks only whether the piece changes: no mod filter prices the copies' drags (a
    // hover would otherwise run mod code for every candidate), and nothing can reach a mod queue.
    net_->rules.hooks = nullptr;

    transport::DragRequest req;
    req.tool = static_cast<TrackTool>(candidate.tool);
    req.remove = true;
    req.x = candidate.x;
    req.ys = candidate.ys;
    req.view_level = candidate.view_level;
    req.tunnel_level = candidate.tunnel_level;
    req.dir = candidate.dir;
    req.steps = candidate.steps;
    req.connect = false;
    req.height = -1;
    const transport::DragResult drag = transport::track_drag(*net_, *state_, req, true, true);
    if (!drag.ok()) return false;
    const Cell c = found.cell;
    return net_->map.track_sprite(c.x, c.y, found.level) != live_net_.map.track_sprite(c.x, c.y, found.level);
  }

 private:
  const Network& live_net_;
  const GameState& live_state_;
  std::optional<Network> net_;
  std::optional<GameState> state_;
};

// The track tools that may have built a piece of the class (the class 7 road pieces: tunnels for
// sprites 121 and 123, bridges otherwise); every drag tool for a class none of them builds.
std::vector<TrackTool> tools_for(int cls, std::uint8_t sprite) {
  const bool tunnel_road = sprite == kTunnelRoadA || sprite == kTunnelRoadB;
  switch (cls) {
    case 1:
    case 9: return {TrackTool::rail, TrackTool::bridge_rail};
    case 12:
    case 13: return {TrackTool::rail, TrackTool::road};
    case 6: return {TrackTool::road, TrackTool::bridge_road};
    case 7:
      return tunnel_road ? std::vector<TrackTool>{TrackTool::tunnel_road}
                         : std::vector<TrackTool>{TrackTool::road, TrackTool::bridge_road};
    case 2:
    case 3: return {TrackTool::monorail};
    case 5: return {TrackTool::tunnel_rail};
    default:
      return {TrackTool::rail,        TrackTool::road,        TrackTool::monorail,   TrackTool::bridge_rail,
              TrackTool::bridge_road, TrackTool::tunnel_rail, TrackTool::tunnel_road};
  }
}

// The drag directions a tool is tried in: the road-like tools and the tunnels drag along the odd
// (diagonal) directions only, and a tunnel is entered from one of its two ends.
std::vector<int> directions_for(TrackTool tool) {
  const bool odd = tool == TrackTool::road || tool == TrackTool::tunnel_rail || tool == TrackTool::tunnel_road ||
                   tool == TrackTool::bridge_road;
  const int end = transport::is_tunnel(tool) ? 4 : 8;
  std::vector<int> dirs;
  for (int d = odd ? 1 : 0; d < end; d += odd ? 2 : 1) dirs.push_back(d);
  return dirs;
}

// Every platform cell of the station within reach of the found cell, row by row.
std::vector<Cell> station_cells(const Network& net, const Found& found) {
  std::vector<Cell> cells;
  for (int y = found.cell.y - kStationRows; y <= found.cell.y + kStationRows; ++y) {
    for (int x = found.cell.x - kStationColumns; x <= found.cell.x + kStationColumns; ++x) {
      if (!MapLayers::inside(x, y)) continue;
      const transport::PlatformCell p = transport::platform_lookup(net, x, y, found.level);
      if (p.station >= 0 && static_cast<std::size_t>(p.station) == found.record) cells.push_back({x, y});
    }
  }
  return cells;
}

void log_plan(const DemolishPlan& plan, Cell at) {
  if (!plan.command) return;
  VLK_LOG_DEBUG("cmd", "demolish plan at ({}, {}) L{}: {} -> {} amount {}", at.x, at.y, plan.level,
                to_string(*plan.command), reason_name(plan.result.reason), plan.result.amount);
}

// Fills the plan for a found transport object: the station, bus-stop or slope tool's removal, or
// the first drag that takes a track piece away (of the allowed tools when a list is given).
void plan_transport(const Network& net, const GameState& state, const Found& found, const CommandCheck& check,
                    DemolishPlan& plan, std::span<const TrackTool> allowed = {}) {
  plan.kind = found.kind;
  plan.level = found.level;
  plan.cells = {found.cell};
  const int level = found.level;
  const int ys = found.cell.y - 2 * level;
  switch (found.kind) {
    case DemolishKind::station: {
      plan.own = true;
      const unsigned type = (net.stations.byte(found.record, 3) >> 4) & 7u;
      const int along = kBuildingRowDirection[type & 3u];
      Cell cursor{net.stations.x(found.record), net.stations.y(found.record)};
      for (int i = 0; i < 2; ++i) cursor = transport::neighbour(net.tables, cursor.x, cursor.y, (along + 4) % 8);
      plan.command = StationTool{.bus = 0,
                                 .type = static_cast<std::int32_t>(type),
                                 .remove = 1,
                                 .x = cursor.x,
                                 .ys = cursor.y - 2 * level,
                                 .view_level = level,
                                 .rails = 0};
      plan.cells = station_cells(net, found);
      break;
    }
    case DemolishKind::bus_stop: {
      plan.own = true;
      const unsigned type = (net.bus_stops.byte(found.record, 3) >> 4) & 7u;
      plan.command = StationTool{.bus = 1,
                                 .type = static_cast<std::int32_t>(type),
                                 .remove = 1,
                                 .x = found.cell.x,
                                 .ys = ys,
                                 .view_level = level,
                                 .rails = 0};
      break;
    }
    case DemolishKind::slope: {
      const int cls = piece_class(net, net.map.track_sprite(found.cell.x, found.cell.y, level));
      plan.command = TrackSlope{.road = cls == 8 ? 1 : 0,
                                .variant = 1,
                                .remove = 1,
                                .x = found.cell.x,
                                .ys = ys,
                                .view_level = level,
                                .connect = 0};
      break;
    }
    case DemolishKind::track: {
      const std::uint8_t sprite = net.map.track_sprite(found.cell.x, found.cell.y, level);
      const std::vector<TrackTool> tools = allowed.empty() ? tools_for(piece_class(net, sprite), sprite)
                                                           : std::vector<TrackTool>(allowed.begin(), allowed.end());
      Scratch scratch(net, state);
      std::optional<TrackDrag> first;
      int tried = 0;
      for (const TrackTool tool : tools) {
        for (const int dir : directions_for(tool)) {
          const TrackDrag candidate{.tool = static_cast<std::int32_t>(tool),
                                    .remove = 1,
                                    .x = found.cell.x,
                                    .ys = ys,
                                    .view_level = level,
                                    .tunnel_level = level,
                                    .dir = dir,
                                    .steps = 0,
                                    .connect = 0,
                                    .height = -1};
          if (!first) first = candidate;
          ++tried;
          if (scratch.drag_changes(candidate, found)) {
            plan.command = candidate;
            break;
          }
        }
        if (plan.command) break;
      }
      if (!plan.command) {
        const Result first_check = first ? run_check(check, *first) : Result{};
        plan.result = first && first_check.reason != Reason::none ? first_check : start_refused();
        VLK_LOG_DEBUG("cmd",
                      "demolish plan at ({}, {}) L{}: {} candidates, none removes anything (message {:#x}, {:#x})",
                      found.cell.x, found.cell.y, level, tried, plan.result.message_a, plan.result.message_b);
        return;
      }
      break;
    }
    case DemolishKind::none:
    case DemolishKind::building:
    case DemolishKind::goods: return;
  }
  plan.result = run_check(check, *plan.command);
  log_plan(plan, found.cell);
}

BuildingDemolish building_demolish_at(std::int32_t x, std::int32_t ys, std::int32_t view_level) {
  return BuildingDemolish{.x = x, .ys = ys, .view_level = view_level};
}

// The map cell of a click at a level, for log lines (off-map clicks keep their numbers).
Cell click_cell(std::int32_t x, std::int32_t ys, int level) {
  const std::int64_t y = std::int64_t{ys} + 2 * std::int64_t{std::max(level, 0)};
  return {x, static_cast<int>(std::clamp<std::int64_t>(y, std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max()))};
}

}  // namespace

DemolishPlan plan_demolish(const Network& net, const city::City* city, const GameState& state, std::int32_t x,
                           std::int32_t ys, std::int32_t view_level, DemolishScope scope, const CommandCheck& check) {
  const bool own_only = scope == DemolishScope::own_buildings;
  DemolishPlan plan;

  // A reserved building site is the company's own, whatever the tool and whatever lies above it.
  if (city != nullptr) {
    const int i = city::find_reservation(*city, x, ys);
    if (i >= 0) {
      const city::Reservation& site = city->state.reservations[static_cast<std::size_t>(i)];
      plan.kind = DemolishKind::building;
      plan.level = site.level;
      plan.cells = site.cells;
      plan.own = true;
      plan.command = building_demolish_at(x, ys, view_level);
      plan.result = run_check(check, *plan.command);
      log_plan(plan, click_cell(x, ys, site.level));
      return plan;
    }
  }

  std::optional<city::DemolishResult> target;
  if (city != nullptr && city->net != nullptr) target = city::demolish_target(*city, state, x, ys, view_level);
  const Found found = find_transport(net, x, ys, view_level);

  const auto building_plan = [&] {
    const bool own = target->target == city::DemolishTarget::own;
    if (!own && own_only) return DemolishPlan{};
    plan.kind = DemolishKind::building;
    plan.level = target->level;
    plan.cells = target->cells;
    plan.own = own;
    plan.tool = own ? target->request.tool : -1;
    const Command command = building_demolish_at(x, ys, view_level);
    plan.result = run_check(check, command);
    if (target->target != city::DemolishTarget::none) plan.command = command;
    log_plan(plan, click_cell(x, ys, target->level));
    return plan;
  };

  const auto transport_plan = [&] {
    if (own_only && found.kind != DemolishKind::station && found.kind != DemolishKind::bus_stop) return DemolishPlan{};
    plan_transport(net, state, found, check, plan);
    if (found.kind == DemolishKind::station) plan.tool = kStationToolNumber;
    if (found.kind == DemolishKind::bus_stop) plan.tool = kBusStopToolNumber;
    return plan;
  };

  const auto goods_plan = [&] {
    if (own_only) return DemolishPlan{};
    plan.kind = DemolishKind::goods;
    plan.level = found.level;
    plan.cells = {found.cell};
    plan.goods_delete = DemolishGoods{.x = x, .ys = ys, .view_level = view_level, .remove = 1};
    if (const auto pile = city::find_goods(net, x, ys, view_level)) {
      plan.goods_target = city::goods_target(net, city, *pile);
    }
    if (plan.goods_target) {
      plan.command = DemolishGoods{.x = x, .ys = ys, .view_level = view_level, .remove = 0};
      plan.result = run_check(check, *plan.command);
      log_plan(plan, found.cell);
    } else {
      plan.result = refused(Reason::no_goods_room);
    }
    return plan;
  };

  const auto empty_click = [&] {
    if (own_only) return DemolishPlan{};
    plan.result = run_check(check, building_demolish_at(x, ys, view_level));
    if (plan.result.reason == Reason::none) plan.result = start_refused();
    return plan;
  };

  const bool found_something = found.kind != DemolishKind::none;
  if (target && target->target != city::DemolishTarget::none && target->level >= found.level) return building_plan();
  if (target && target->target == city::DemolishTarget::none && target->code == city::kBuildNoSubsidiary) {
    // A building stands at the click that nobody may demolish: it hides what lies under it.
    if (found.kind == DemolishKind::goods) return goods_plan();
    if (found_something && found.level > target->level) return transport_plan();
    return building_plan();
  }
  if (found.kind == DemolishKind::goods) return goods_plan();
  if (found_something) return transport_plan();
  return empty_click();
}

DemolishPlan plan_object_removal(const Network& net, const GameState& state, std::int32_t x, std::int32_t ys,
                                 std::int32_t view_level, RemovalObject object, const CommandCheck& check) {
  DemolishPlan plan;
  const Found found = find_transport(net, x, ys, view_level);
  if (found.kind != DemolishKind::track && found.kind != DemolishKind::slope) return plan;
  const std::uint8_t sprite = net.map.track_sprite(found.cell.x, found.cell.y, found.level);
  const int cls = piece_class(net, sprite);
  const bool tunnel_road = sprite == kTunnelRoadA || sprite == kTunnelRoadB;

  TrackTool tool = TrackTool::rail;
  switch (object) {
    case RemovalObject::bridge:
      if (found.level < 4) return plan;
      if (cls == 1 || cls == 9) {
        tool = TrackTool::bridge_rail;
      } else if (cls == 6 || (cls == 7 && !tunnel_road)) {
        tool = TrackTool::bridge_road;
      } else {
        return plan;
      }
      break;
    case RemovalObject::tunnel:
      if (cls == 5) {
        tool = TrackTool::tunnel_rail;
      } else if (cls == 7 && tunnel_road) {
        tool = TrackTool::tunnel_road;
      } else {
        return plan;
      }
      break;
    case RemovalObject::ramp:
      if (found.kind == DemolishKind::slope) plan_transport(net, state, found, check, plan);
      return plan;
  }
  if (found.kind != DemolishKind::track) return plan;
  const std::array<TrackTool, 1> allowed{tool};
  plan_transport(net, state, found, check, plan, allowed);
  return plan;
}

}  // namespace vlk::sim::cmd
