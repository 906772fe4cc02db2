#include <vlk/sim/transport/slope_tool.hpp>

#include <array>

#include <vlk/core/log.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/track_drag.hpp>
#include <vlk/sim/transport/vehicles.hpp>

namespace vlk::sim::transport {
namespace {

constexpr std::array<int, 4> kSlopeDir{1, 3, 5, 7};
constexpr std::array<int, 4> kSlopeAhead{1, 4, 4, 1};
constexpr std::array<int, 4> kSlopePiece{0, 3, 1, 2};
constexpr std::array<int, 4> kPieceDir{1, 5, 7, 3};
constexpr int kPositionStep = 64;

Cell steps_from(const Tables& tables, Cell c, int d, int n) {
  for (int i = 0; i < n; ++i) c = neighbour(tables, c.x, c.y, d);
  return c;
}

// The build level: the higher of the track levels found beyond both ends that lead into the slope.
int build_level(const Network& net, const SlopeRequest& req, TrackTool tool, int d) {
  const int cls = tool_kinds(tool).cls;
  const Cell a = steps_from(net.tables, {req.x, req.ys}, d, kSlopeAhead[static_cast<std::size_t>(req.variant - 1)]);
  const Cell b = steps_from(net.tables, a, (d + 4) & 7, 5);
  DragRequest probe;
  probe.tool = tool;
  probe.view_level = req.view_level;
  probe.x = a.x;
  probe.ys = a.y;
  const auto [la_found, piece_a] = detail::track_search_above(net, probe);
  probe.x = b.x;
  probe.ys = b.y;
  const auto [lb_found, piece_b] = detail::track_search(net, probe);
  const int la = la_found >= 0 && route_next(net.tables, cls, piece_a, d) != -1 ? la_found : -1;
  const int lb = lb_found >= 0 && route_next(net.tables, cls, piece_b, (d + 4) & 7) != -1 ? lb_found : -1;
  return std::max(la, lb);
}

Message build_checks(const Network& net, const SlopeRequest& req, Cell b, int d, int level, bool apply) {
  if (level < 0) return req.road ? Message{20, 73} : Message{20, 72};
  if (level > 10) return Message{20, 100};
  Cell c = b;
  for (int i = 0; i < 4; ++i) {
    c = neighbour(net.tables, c.x, c.y, d);
    const Cell m{c.x, c.y + 2 * level};
    if (apply && detail::track_catalogue_nearly_full(net, 4)) return Message{35, 209};
    if (!MapLayers::inside(m.x, m.y)) continue;
    if (net.map.height_flags(m.x, m.y) != 0) return Message{20, 74};
    const std::uint8_t above = net.map.track_sprite(m.x, m.y, level + 1);
    if (above != kNoSprite && track_kind(net.tables, above) != 0) return Message{20, 75};
    if (cell_free(net, m.x, m.y, level, 1, 1, kFreeNoTrack, req.view_level) == 0 ||
        cell_free(net, m.x, m.y, level + 1, 1, 1, kFreeNoTrack, req.view_level) == 0)
      return Message{20, 124};
    if (occupancy(net, m.x, m.y, 3) == 129) return Message{20, 96};
  }
  return {};
}

SlopeResult slope_click(Network& net, GameState& state, const SlopeRequest& req, bool free, bool apply) {
  SlopeResult r;
  const TrackTool tool = req.road ? TrackTool::road : TrackTool::rail;
  const ToolKinds k = tool_kinds(tool);
  if (apply) net.tool_variant = static_cast<std::int16_t>(req.variant);
  const int d = kSlopeDir[static_cast<std::size_t>(req.variant - 1)];
  int level = -1;
  int write_dir = d;
  Cell from;  // map cell before the first one written
  std::uint8_t piece = kEraseTrack;
  if (!req.remove) {
    level = build_level(net, req, tool, d);
    const Cell a = steps_from(net.tables, {req.x, req.ys}, d, kSlopeAhead[static_cast<std::size_t>(req.variant - 1)]);
    const Cell b = steps_from(net.tables, a, (d + 4) & 7, 5);
    r.refusal = build_checks(net, req, b, d, level, apply);
    from = Cell{b.x, b.y + 2 * std::max(level, 0)};
    piece = static_cast<std::uint8_t>(0x70 + 4 * k.cls + kSlopePiece[static_cast<std::size_t>(req.variant - 1)]);
  } else {
    level = detail::top_track_level(net, req.x, req.ys, req.view_level);
    const Cell cursor{req.x, req.ys + 2 * level};
    const std::uint8_t here = level < 0 ? kNoSprite : net.map.track_sprite(cursor.x, cursor.y, level);
    if (level < 0) {
      r.refusal = Message{20, 57};
    } else if (track_kind(net.tables, here) != k.slope) {
      r.refusal = req.road ? Message{20, 77} : Message{20, 76};
    } else {
      Cell c = cursor;
      for (int i = 0; i < 4 && r.refusal.none(); ++i) {
        if (vehicle_at(net, c.x, c.y, level, static_cast<unsigned>(kVehicleSlots)) >= 0) r.refusal = Message{20, 99};
        c = neighbour(net.tables, c.x, c.y, d);
      }
      write_dir = kPieceDir[here & 3];
      from = cursor;
      for (int i = 0; i < 4; ++i) {
        const unsigned flags = MapLayers::inside(from.x, from.y) ? net.map.height_flags(from.x, from.y) : 0;
        from = neighbour(net.tables, from.x, from.y, (write_dir + 4) & 7);
        if (flags == 0) break;
      }
    }
  }
  r.level = level;
  if (!r.refusal.none()) {
    VLK_LOG_DEBUG("transport", "slope refused: ({:#x}, {:#x}) level {}", r.refusal.a, r.refusal.b, level);
    return r;
  }
  r.price.cost = filtered_price(net, state, req.road ? 5 : 0, 1, level, req.remove,
                                slope_price(level, req.remove, net.rules.params));
  if (!free && !can_afford(state, slope_afford_amount(r.price.cost, net.rules.fix.slope_price, net.rules.params))) {
    r.refused_cash = true;
    return r;
  }
  if (!apply) return r;
  Cell c = from;
  int position = 0;
  for (int i = 0; i < 4; ++i) {
    c = neighbour(net.tables, c.x, c.y, write_dir);
    if (!MapLayers::inside(c.x, c.y)) {
      VLK_LOG_WARN("transport", "slope cell ({}, {}) outside the map; skipped", c.x, c.y);
      continue;
    }
    std::uint8_t& mh = net.map.mh[MapLayers::index(c.x, c.y)];
    const std::uint8_t before = mh;
    mh = static_cast<std::uint8_t>((mh & 0x3F) | (req.remove ? 0 : position));
    if (write_piece(net, state, tool, c.x, c.y, level, piece, req.view_level) == kPieceWritten) ++r.written;
    else mh = before;
    position += kPositionStep;
  }
  if (!free) {
    // Only the share of the cells written is paid: cells off the map or refused cost nothing.
    r.booked = drag_booking(r.price.shown(), r.written, 4);
    if (r.booked != 0) economy::book_expense(state, track_category(tool), r.booked);
  }
  VLK_LOG_DEBUG("transport", "slope {} variant {} at L{}: {} cells written, price {}, booked {}",
                req.remove ? "remove" : "build", req.variant, level, r.written, r.price.cost, r.booked);
  return r;
}

}  // namespace

SlopeResult slope_tool(Network& net, GameState& state, const SlopeRequest& req, bool free, bool apply) {
  VLK_LOG_SCOPE("slope_tool", "road={} variant={} remove={} cursor=({}, {}) view={} connect={} free={} apply={}",
                req.road, req.variant, req.remove, req.x, req.ys, req.view_level, req.connect, free, apply);
  if (req.variant < 1 || req.variant > 4) {
    VLK_LOG_ERROR("transport", "slope_tool: variant {} outside 1..4", req.variant);
    SlopeResult r;
    r.refusal = Message{20, 57};
    return r;
  }
  return slope_click(net, state, req, free, apply);
}

}  // namespace vlk::sim::transport
