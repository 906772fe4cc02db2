/*
 * Prices, checks, builds or removes a slope of four track cells, for road or rail. `slope_tool`
 * checks the variant and sends the request straight to `slope_click` or, for a build with
 * `connect` set, to `auto_connect`. The latter first changes the track at the slope's ends so that
 * it leads into the slope, working on copies of the network and game state, then runs
 * `slope_click` on the same copies. They replace the originals only when the whole plan succeeds
 * and `apply` is set. Inside `slope_click` the order is refusals, price and cash, then map writes.
 */
#include <vlk/sim/transport/slope_tool.hpp>

#include <algorithm>
#include <array>
#include <tuple>

#include <vlk/core/log.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/track_drag.hpp>
#include <vlk/sim/transport/vehicles.hpp>

namespace vlk::sim::transport {
namespace {

// All three tables are indexed by variant - 1: direction of climb, steps from the cursor to the
// cell beyond the high end, and piece offset. With variant 1 the cursor is on the slope's highest
// cell, one step from that end; with variant 2 it is on the lowest, four steps from it.
constexpr std::array<int, 4> kSlopeDir{1, 3, 5, 7};
constexpr std::array<int, 4> kSlopeAhead{1, 4, 4, 1};
constexpr std::array<int, 4> kSlopePiece{0, 3, 1, 2};
// The top two bits of the `mh` byte hold a cell's place on the slope: 0, 64, 128 and 192 for four
// cells counted from the low end.
constexpr int kPositionStep = 64;

Cell steps_from(const Tables& tables, Cell c, int d, int n) {
  for (int i = 0; i < n; ++i) c = neighbour(tables, c.x, c.y, d);
  return c;
}

// The slope's direction, the cells beyond its high end (`a`) and low end (`b`) in cursor
// coordinates, the track found there and the levels that also lead into the slope.
struct SlopeEnds {
  int d = 0;
  Cell a;
  Cell b;
  std::uint8_t piece_a = kNoSprite;
  std::uint8_t piece_b = kNoSprite;
  int la_found = -1;
  int lb_found = -1;
  int la = -1;
  int lb = -1;
};

// An end with track that does not yet lead into the slope. `level` is the slope's level for both
// ends; the track itself lies at `level + 1` when `top` is set.
struct OpenableEnd {
  bool top = false;
  int level = 0;
};

SlopeEnds slope_ends(const Network& net, const SlopeRequest& req, TrackTool tool) {
  const int cls = tool_kinds(tool).cls;
  SlopeEnds e;
  e.d = kSlopeDir[static_cast<std::size_t>(req.variant - 1)];
  e.a = steps_from(net.tables, {req.x, req.ys}, e.d, kSlopeAhead[static_cast<std::size_t>(req.variant - 1)]);
  e.b = steps_from(net.tables, e.a, (e.d + 4) & 7, 5);
  DragRequest probe;
  probe.tool = tool;
  probe.view_level = req.view_level;
  probe.x = e.a.x;
  probe.ys = e.a.y;
  // The slope gains one level, so the track at the high end lies one above the level returned
  // here, while the low end's track lies at the level found. Both results are slope levels and can
  // be compared.
  std::tie(e.la_found, e.piece_a) = detail::track_search_above(net, probe);
  probe.x = e.b.x;
  probe.ys = e.b.y;
  std::tie(e.lb_found, e.piece_b) = detail::track_search(net, probe);
  // An end counts only if its piece has a route leading away from the slope: heading `d` at the
  // high end, the opposite at the low end.
  e.la = e.la_found >= 0 && route_next(net.tables, cls, e.piece_a, e.d) != -1 ? e.la_found : -1;
  e.lb = e.lb_found >= 0 && route_next(net.tables, cls, e.piece_b, (e.d + 4) & 7) != -1 ? e.lb_found : -1;
  return e;
}

// The build level: the higher of the track levels found beyond both ends that lead into the slope.
int build_level(const Network& net, const SlopeRequest& req, TrackTool tool) {
  const SlopeEnds e = slope_ends(net, req, tool);
  return std::max(e.la, e.lb);
}

// Tests the four cells from the low end upward and returns the first refusal, or an empty message.
// Level -1 means that neither end leads into the slope. Cells off the map are passed over, not
// refused.
Message build_checks(const Network& net, const SlopeRequest& req, Cell b, int d, int level, bool apply) {
  if (level < 0) return req.road ? Message{20, 73} : Message{20, 72};
  if (level > 10) return Message{20, 100};
  Cell c = b;
  for (int i = 0; i < 4; ++i) {
    c = neighbour(net.tables, c.x, c.y, d);
    // Cursor coordinates shift by two rows per level: a cursor y of 40 at level 3 is map row 46.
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
    level = build_level(net, req, tool);
    const Cell a = steps_from(net.tables, {req.x, req.ys}, d, kSlopeAhead[static_cast<std::size_t>(req.variant - 1)]);
    const Cell b = steps_from(net.tables, a, (d + 4) & 7, 5);
    r.refusal = build_checks(net, req, b, d, level, apply);
    from = Cell{b.x, b.y + 2 * std::max(level, 0)};
    // Pieces start at 0x70 with four per class: class 1 with variant 2 gives 0x70 + 4 + 3 = 0x77.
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
      write_dir = slope_piece_climbs(here);
      from = cursor;
      // Steps back against the climb until it has left a cell without height flags, so that `from`
      // ends one cell before the first to be cleared. From the third cell, with only the first
      // unflagged, that takes three steps. A cell off the map counts as unflagged.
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
    // The low six bits are kept. The byte is set before `write_piece` runs and put back if the
    // write is refused, so a refused cell keeps its old value.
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

// Opens one end's track toward the slope by dragging one step onto the slope's first cell and
// taking that piece away again; true when the end piece then leads into the slope.
bool open_end(Network& net, GameState& state, TrackTool tool, const SlopeEnds& ends, const OpenableEnd& end, bool free,
              std::int32_t& booked, bool& cash_refused) {
  const ToolKinds k = tool_kinds(tool);
  const Cell end_cell = end.top ? ends.a : ends.b;
  const int track_level = end.top ? end.level + 1 : end.level;
  const int side = end.top ? (ends.d + 4) & 7 : ends.d;
  const Cell cell{end_cell.x, end_cell.y + 2 * end.level};
  if (!MapLayers::inside(cell.x, cell.y)) return false;
  const DirList before =
      connected(net, tool, net.map.track_sprite(cell.x, cell.y, track_level), cell.x, cell.y, track_level);
  DragRequest lay;
  lay.tool = tool;
  lay.x = cell.x;
  // The map row came from the slope's level, but the drag wants cursor coordinates at the track's
  // level. For a top end at y 40 and level 3, the map row is 46, the track level 4 and the drag
  // starts at 38.
  lay.ys = cell.y - 2 * track_level;
  lay.view_level = track_level;
  lay.dir = side;
  lay.steps = 1;
  const DragResult laid = track_drag(net, state, lay, free, true);
  const Cell first = neighbour(net.tables, cell.x, cell.y, side);
  if (!laid.ok() || laid.built == 0 || laid.level != track_level ||
      track_kind(net.tables, net.map.track_sprite(first.x, first.y, track_level)) != k.main) {
    cash_refused = cash_refused || laid.refused_cash;
    return false;
  }
  DragRequest take = lay;
  take.remove = true;
  take.x = first.x;
  take.ys = first.y - 2 * track_level;
  take.dir = -1;
  take.steps = 0;
  const DragResult taken = track_drag(net, state, take, free, true);
  if (!taken.ok() || taken.level != track_level || net.map.track_sprite(first.x, first.y, track_level) != kNoSprite) {
    cash_refused = cash_refused || taken.refused_cash;
    return false;
  }
  booked += laid.booked + taken.booked;
  const std::uint8_t opened = net.map.track_sprite(cell.x, cell.y, track_level);
  const int route = route_next(net.tables, k.cls, opened, (side + 4) & 7);
  if (route == -1) return false;
  const int e = route & 7;
  std::array<int, 3> exits{e, -1, -1};
  // A route from 32 to 47 allows more exits than `route & 7`. Route 33 gives exits 1, 3 and 7 for
  // class 1; for other classes it gives 1 and 2 if the piece is below 88, else 1 and 0.
  if (route >= 32 && route <= 47) {
    if (k.cls == 1) {
      exits[1] = (e + 2) & 7;
      exits[2] = (e - 2) & 7;
    } else {
      exits[1] = opened < 88 ? (e + 1) & 7 : (e - 1) & 7;
    }
  }
  // Track that joined nothing before needs only a route. Otherwise an exit must lead where the old
  // piece already led, so that the slope joins the existing line. The `x >= 0` test keeps unused
  // exits from matching negative entries in `before`.
  if (std::all_of(before.begin(), before.end(), [](int v) { return v < 0; })) return true;
  for (const int x : exits)
    if (x >= 0 && std::find(before.begin(), before.end(), x) != before.end()) return true;
  return false;
}

SlopeResult auto_connect(Network& net, GameState& state, const SlopeRequest& req, bool free, bool apply) {
  const TrackTool tool = req.road ? TrackTool::road : TrackTool::rail;
  const ToolKinds k = tool_kinds(tool);
  const SlopeEnds ends = slope_ends(net, req, tool);
  std::vector<OpenableEnd> candidates;
  if (ends.lb < 0 && ends.lb_found >= 0 && track_kind(net.tables, ends.piece_b) == k.main)
    candidates.push_back({false, ends.lb_found});
  if (ends.la < 0 && ends.la_found >= 0 && track_kind(net.tables, ends.piece_a) == k.main)
    candidates.push_back({true, ends.la_found});
  const int found = std::max(ends.la, ends.lb);
  int target = found;
  std::vector<std::vector<OpenableEnd>> plans;
  // An end that already leads into the slope fixes the level, so only an end found at that level
  // is opened. With neither leading in, each candidate is tried on its own copy and the highest
  // level that opens becomes the target: low end at 2 and top at 4 gives 4, and the low end drops
  // out.
  if (target >= 0) {
    for (const OpenableEnd& c : candidates)
      if (c.level == target) plans.push_back({c});
  } else {
    std::vector<OpenableEnd> opening;
    for (const OpenableEnd& c : candidates) {
      Network trial = net;
      GameState trial_state = state;
      std::int32_t cost = 0;
      bool cash = false;
      if (open_end(trial, trial_state, tool, ends, c, free, cost, cash)) {
        opening.push_back(c);
        target = std::max(target, c.level);
      }
    }
    std::vector<OpenableEnd> together;
    for (const OpenableEnd& c : opening)
      if (c.level == target) together.push_back(c);
    if (!together.empty()) plans.push_back(together);
    // When both ends share the target level, opening both is tried first and each alone is the
    // fallback.
    if (together.size() == 2)
      for (const OpenableEnd& c : together) plans.push_back({c});
  }
  Message refusal;
  bool cash_refused = false;
  for (const std::vector<OpenableEnd>& plan : plans) {
    Network trial = net;
    GameState trial_state = state;
    std::int32_t cost = 0;
    int mask = 0;
    bool opened = true;
    for (const OpenableEnd& end : plan) {
      if (!open_end(trial, trial_state, tool, ends, end, free, cost, cash_refused)) {
        VLK_LOG_DEBUG("transport", "auto-connect: the {} end at L{} cannot be opened", end.top ? "top" : "low",
                      end.level);
        opened = false;
        break;
      }
      mask |= end.top ? 2 : 1;
    }
    if (!opened) continue;
    SlopeRequest plain = req;
    plain.connect = false;
    // Runs with `apply` true even for a preview, because it touches only the copies.
    SlopeResult r = slope_click(trial, trial_state, plain, free, true);
    if (r.ok() && r.level == target) {
      // Committed by assignment into the same objects, so pointers to them stay valid.
      if (apply) {
        net = std::move(trial);
        state = std::move(trial_state);
      }
      r.booked += cost;
      r.connected = mask;
      r.connect_cost = cost;
      VLK_LOG_INFO("transport", "auto-connect: slope at L{} with ends {:#x} opened, connect cost {}", r.level, mask,
                   cost);
      return r;
    }
    VLK_LOG_DEBUG("transport", "auto-connect: slope refused after opening ({:#x}, {:#x}) L{}", r.refusal.a,
                  r.refusal.b, r.level);
    if (!r.refusal.none() && r.level == target) refusal = r.refusal;
    cash_refused = cash_refused || r.refused_cash;
  }
  // If an end led into the slope from the start, the plain click below can still build there.
  // Otherwise the last refusal at the target level is reported ahead of missing cash; with
  // neither, the plain click returns the refusal for level -1.
  if (found < 0) {
    if (!refusal.none()) {
      SlopeResult r;
      r.refusal = refusal;
      r.level = target;
      return r;
    }
    if (cash_refused) {
      SlopeResult r;
      r.refused_cash = true;
      return r;
    }
  }
  return slope_click(net, state, req, free, apply);
}

}  // namespace

SlopeResult slope_tool(Network& net, GameState& state, const SlopeRequest& req, bool free, bool apply) {
  VLK_LOG_SCOPE("slope_tool", "road={} variant={} remove={} cursor=({}, {}) view={} connect={} free={} apply={}",
                req.road, req.variant, req.remove, req.x, req.ys, req.view_level, req.connect, free, apply);
  // The variant less one is a table index on both paths below, so this test must come first.
  if (req.variant < 1 || req.variant > 4) {
    VLK_LOG_ERROR("transport", "slope_tool: variant {} outside 1..4", req.variant);
    SlopeResult r;
    r.refusal = Message{20, 57};
    return r;
  }
  if (!req.connect || req.remove) return slope_click(net, state, req, free, apply);
  return auto_connect(net, state, req, free, apply);
}

}  // namespace vlk::sim::transport
