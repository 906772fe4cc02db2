// The window of one station or bus stop that a click on the map opens: it finds the record under
// the pointer, draws the window of its kind (a country station, a station with the reduce and
// expand buttons, or a bus stop) and fills in the name, the passenger and freight figures, the
// rank and the prices of the next stage. The name field renames the record through the text-input
// window; reduce and expand change the station by one stage and, with the ghost preview on, show
// the change on the map while the pointer rests on them.
#include <vlk/app/windows/station_window.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <vlk/app/tools/ghost.hpp>
#include <vlk/app/tools/tool_geometry.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/text_input.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/picking.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/station_stages.hpp>
#include <vlk/sim/transport/trackwork.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>

#include "../tools/draw_pause.hpp"

namespace vlk::app {

// Reads the name from bytes 16 to 32 of the record, at most 17 characters, and copies them
// unchanged in the game's own encoding. An index outside the table is not checked here.
std::string record_name(const sim::transport::StopTable& table, std::size_t index) {
  constexpr std::size_t kFirst = 16;
  constexpr std::size_t kLast = 32;
  std::string name;
  // The stride check keeps the loop inside a record that is shorter than 33 bytes.
  for (std::size_t k = kFirst; k <= kLast && k < table.stride(); ++k) {
    const std::uint8_t b = table.byte(index, k);
    // The first byte below a blank, zero included, ends the name. The byte is unsigned, so
    // characters from 0x80 up do not count as control codes.
    if (b < 0x20) break;
    name.push_back(static_cast<char>(b));
  }
  return name;
}

namespace factory {
namespace {

using render::Point;
using render::Rect;
namespace tr = sim::transport;

// The order of these numbers matters: open() gets from the country window to the station window by
// adding 1.
constexpr std::uint32_t kCountryWindow = 85;
constexpr std::uint32_t kStationWindow = 86;
constexpr std::uint32_t kBusStopWindow = 87;
// These codes arrive in on_event() and are also the hit ids that on_poll() compares with, so both
// places depend on them.
constexpr std::uint16_t kRename = 1000;
constexpr std::uint16_t kReduce = 1001;
constexpr std::uint16_t kExpand = 1002;
constexpr std::uint8_t kNoSprite = 255;
constexpr std::uint8_t kFieldGrey = 11;
constexpr std::uint8_t kNameInk = 187;
constexpr std::uint32_t kNumberRows = 14;
// Serves both as the dividing line for the pointer and as the top of the window when it opens in
// the lower half.
constexpr std::int32_t kLowerHalf = 198;
constexpr std::int32_t kDeepestScan = 11;
// Equals the 17 bytes that record_name() reads, so the input accepts no more than can be shown
// again.
constexpr std::size_t kNameLength = 17;

// The index counts in the bus-stop table or in the station table, depending on the flag, so the
// two values have to be passed on together.
struct Target {
  bool bus = false;
  std::size_t index = 0;
};

const tr::StopTable& table_of(const tr::Network& net, const Target& t) { return t.bus ? net.bus_stops : net.stations; }

// Bus-stop records from index 0 up to the first empty one.
template <typename Visit>
void each_bus_stop(const tr::Network& net, Visit visit) {
  for (std::size_t i = 0; i < net.bus_stops.count() && net.bus_stops.byte(i, 0) != 0; ++i) {
    // A visitor returns false to end the walk early.
    if (!visit(i)) return;
  }
}

// open() settles the target, the layout and the origin, and the later calls work from these. The
// network is fetched again in each call and only the index is kept. Renaming takes two steps:
// on_event() opens the text input, and on_resume() sends the command once a name has been stored.
class StationWindow final : public GameWindow {
 public:
  explicit StationWindow(const WindowEntry& row) : entry_(&row) {}

  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  Step on_resume(WindowContext& ctx) override;
  void on_poll(WindowContext& ctx) override;
  void close(WindowContext& ctx) override;

 private:
  std::optional<Target> find_target(WindowContext& ctx, const tr::Network& net, const render::MapViewport& view,
                                    Point mouse) const;
  void lift_ghost(WindowContext& ctx);
  void draw_content(WindowContext& ctx, const tr::Network& net) const;
  int view_level(WindowContext& ctx) const;

  // Not owned: the registry row has to outlive the window.
  const WindowEntry* entry_;
  Target target_{};
  std::uint32_t window_ = kCountryWindow;
  Point origin_{};
  // Holds a value only between the acceptance of a text and the next on_resume(). An accepted
  // empty text still counts as a name, because the optional itself is set.
  std::optional<std::string> pending_name_;
  Rect rect_{};
  tools::GhostOverlay ghost_;
  // The button whose preview was last planned, or 0 for none. on_poll() compares with it to avoid
  // planning again at each poll.
  std::uint16_t ghost_button_ = 0;
};

// Whether the point lies on what a building standing on the view cell shows: its diamond at the
// plane level, the diamond one level up (the roof's reach) and the walls between them.
bool on_building(const render::MapViewport& view, Point cell, Point p) {
  const render::Diamond floor = render::cell_diamond(view, tools::flat_heights(), cell, tools::kPlaneLevel);
  const render::Diamond top = render::cell_diamond(view, tools::flat_heights(), cell, tools::kPlaneLevel + 1);
  if (render::diamond_contains(floor, p) || render::diamond_contains(top, p)) return true;
  const Point left = floor.corner[1];
  const Point right = floor.corner[2];
  // The walls are tested as a plain box between the left and right corners. The left and top edges
  // belong to it, the right and bottom edges do not.
  return p.x >= left.x && p.x < right.x && p.y >= top.corner[1].y && p.y < left.y;
}

// Picks the view cell under the point, looks for the highest level that shows something there, and
// decides by that cell's occupancy. If this gives no record, buildings in front are tried. The
// point has to be in unmagnified map coordinates, which open() takes care of.
std::optional<Target> StationWindow::find_target(WindowContext&, const tr::Network& net,
                                                 const render::MapViewport& view, Point mouse) const {
  const std::optional<render::Pick> pick = render::pick_cell(view, tools::flat_heights(), mouse, tools::kPlaneLevel);
  if (!pick) return std::nullopt;
  const std::int32_t x = pick->cell.x;
  const std::int32_t y = pick->cell.y;
  const tr::MapLayers& map = net.map;
  const int top = std::min(view.deepest_level, kDeepestScan);

  // The station or bus stop of a building cell (occupancy 0xF0 or 0xF1) at map cell (cx, n).
  const auto building_of = [&](std::int32_t cx, std::int32_t n, int level) -> std::optional<Target> {
    const tr::PlatformCell platform = tr::platform_lookup(net, cx, n, level);
    if (platform.station >= 0) return Target{false, static_cast<std::size_t>(platform.station)};
    std::uint8_t sprite = map.cell_sprite(cx, n, level);
    // These two sprites do not identify a stop themselves, so the search goes down the same cell
    // for one that might. The mask accepts 200 to 207 and 216 to 223, and of these only the second
    // range passes the stop test below.
    if (sprite == 30 || sprite == 31) {
      std::optional<std::uint8_t> below;
      for (int l = level; l >= 0 && !below; --l) {
        const std::uint8_t s = map.cell_sprite(cx, n, l);
        if ((s & 0xE8) == 0xC8) below = s;
      }
      if (!below) return std::nullopt;
      sprite = *below;
    }
    if (sprite >= 216 && sprite <= 223) {
      std::optional<Target> found;
      each_bus_stop(net, [&](std::size_t i) {
        // The record's first two bytes are compared with the low bytes of the map position. The
        // level is not compared, and the first matching record wins.
        if (net.bus_stops.byte(i, 0) == (cx & 0xFF) && net.bus_stops.byte(i, 1) == (n & 0xFF)) {
          found = Target{true, i};
          return false;
        }
        return true;
      });
      if (found) return found;
      VLK_LOG_DEBUG("app", "map click ({}, {}) L{}: stop sprite {:#x} without a bus-stop record", cx, n, level, sprite);
    }
    return std::nullopt;
  };

  // A building's upper part and roof reach into the view cells behind it: the one two rows up
  // and the two one row up. A click there that found no station of its own opens the station of
  // a building in front whose height covers the point, from the highest level down to the level
  // the click found (or the lowest).
  const auto building_in_front = [&](int lowest) -> std::optional<Target> {
    const std::int32_t shift = y & 1;
    // Odd view rows are shifted by half a cell, so the neighbours depend on the row. From (5, 10)
    // the cells are (5, 12), (4, 11) and (5, 11); from (5, 11) they are (5, 13), (5, 12) and (6,
    // 12).
    const std::array<Point, 3> fronts{Point{x, y + 2}, Point{x - 1 + shift, y + 1}, Point{x + shift, y + 1}};
    for (int level = top; level >= lowest; --level) {
      for (const Point& f : fronts) {
        // One level up moves the map row by two for the same view row: view row 20 is map row 20
        // at level 3 and 18 at level 2.
        const std::int32_t n = f.y - 6 + 2 * level;
        if (f.x < 0 || f.x > 127 || n < 0 || n > 127) continue;
        const int occupancy = tr::occupancy(net, f.x, n, level);
        if (occupancy != 0xF0 && occupancy != 0xF1) continue;
        if (!on_building(view, f, mouse)) continue;
        if (std::optional<Target> found = building_of(f.x, n, level)) {
          VLK_LOG_TRACE("app", "map click at screen cell ({}, {}): the building at ({}, {}) L{} in front of it", x,
                        y - 6, f.x, n, level);
          return found;
        }
      }
    }
    return std::nullopt;
  };
  const auto no_station = [&](int lowest) -> std::optional<Target> {
    if (std::optional<Target> found = building_in_front(lowest)) return found;
    VLK_LOG_TRACE("app", "map click at screen cell ({}, {}): no station or bus stop", x, y - 6);
    return std::nullopt;
  };
  // The topmost level that shows something at the clicked place.
  int level = top;
  int n = y - 6 + 2 * level;
  for (; level >= 0; --level, n -= 2) {
    // A row past the map's edge is skipped, not given up, since lower levels can bring it back.
    // With y = 130 and a top level of 11, n starts at 146 and first fits at level 1, as 126.
    if (n > 127) continue;
    const bool inside = x >= 0 && x <= 127 && n >= 0;
    // Ground counts as shown when it rises above the level. Its height is read only for cells
    // inside the map.
    if (map.track_sprite(x, n, level) != kNoSprite || map.cell_sprite(x, n, level) != kNoSprite ||
        (inside && level < map.ground_level(x, n))) {
      break;
    }
  }
  if (level < 0) return no_station(0);
  const int occupancy = tr::occupancy(net, x, n, level);
  if (occupancy != 0xF0 && occupancy != 0xF1) {
    // A station's other cells carry other codes: its platform behind the building and the roofs
    // stacked over it. The station whose platform area holds the cell, at the clicked level or
    // at a level below it in the same cell while the sprites reach down without a gap, is the
    // one clicked.
    for (int l = level; l >= 0; --l) {
      // The gap test starts below the clicked level, because the clicked cell may show only track
      // or ground and have no cell sprite of its own.
      if (l < level && map.cell_sprite(x, n, l) == kNoSprite) break;
      const tr::PlatformCell platform = tr::platform_lookup(net, x, n, l);
      if (platform.station >= 0) {
        VLK_LOG_TRACE("app", "map click ({}, {}) L{}: occupancy {:#x}, a cell of station {} at L{}", x, n, level,
                      occupancy, platform.station, l);
        return Target{false, static_cast<std::size_t>(platform.station)};
      }
    }
    VLK_LOG_TRACE("app", "map click ({}, {}) L{}: occupancy {:#x}, no station", x, n, level, occupancy);
    // Passing the found level keeps buildings at lower levels out of the search.
    return no_station(level);
  }
  if (std::optional<Target> found = building_of(x, n, level)) return found;
  return no_station(level);
}

Step StationWindow::open(WindowContext& ctx) {
  const tr::Network* net = ctx.network();
  const std::optional<render::MapViewport> view = ctx.map_viewport();
  if (net == nullptr || !view) {
    VLK_LOG_DEBUG("app", "window '{}': no transport model or map view; nothing to open", entry_->name);
    return Step::close;
  }
  ui::Desktop& desktop = ctx.desktop();
  const Point mouse = desktop.input().position();
  Point p = mouse;
  const render::Magnifier magnifier = ctx.map_magnifier();
  // Only the copy is converted. The window's place further down depends on the pointer's real
  // screen position.
  if (magnifier.factor >= 2) p = magnifier.to_source(p);
  const std::optional<Target> target = find_target(ctx, *net, *view, p);
  if (!target) return Step::close;
  target_ = *target;
  if (target_.bus) {
    window_ = kBusStopWindow;
  } else if ((net->stations.byte(target_.index, 3) & 0x40) != 0) {
    window_ = kStationWindow;
  } else {
    // The rule's answer turns 85 into 86. Stations with bit 0x40 set in byte 3 have already got 86
    // without it.
    window_ = kCountryWindow + (tr::country_station_rule(*net, target_.index) ? 1 : 0);
  }
  // The window opens in the half away from the pointer: a click at y = 100 puts it at 198, and one
  // at y = 198 puts it at 16.
  origin_ = mouse.y < kLowerHalf ? Point{128, kLowerHalf} : Point{128, 16};
  VLK_LOG_SCOPE("StationWindow::open", "bus={} record={} window={} at=({}, {})", target_.bus, target_.index, window_,
                origin_.x, origin_.y);
  set_hit_offset(origin_);
  try {
    rect_ = draw_fmt(ctx, window_, origin_, 0).rect;
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "station window: T6.FMT window {} not drawn ({})", window_, e.what());
    return Step::close;
  }
  draw_content(ctx, *net);
  return Step::keep;
}

// Also called again after a rename or a refused stage change, so it has to paint over its own
// earlier output.
void StationWindow::draw_content(WindowContext& ctx, const tr::Network& net) const {
  ui::Desktop& desktop = ctx.desktop();
  const tools::DrawPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  const std::int32_t x = origin_.x;
  const std::int32_t y = origin_.y;
  // Clearing the field first keeps the end of a longer old name from showing behind a shorter new
  // one.
  canvas.rect(x + 90, y + 12, x + 229, y + 29, kFieldGrey, ui::DrawMode::box);
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr) return;
  const tr::StopTable& table = table_of(net, target_);
  const std::size_t i = target_.index;
  ui::draw_text16(canvas, *font, record_name(table, i), x + 96, y + 13, kNameInk, false);
  const auto number = [&](std::int64_t value, std::int32_t nx, std::int32_t ny, std::int32_t cells,
                          ui::NumberFormat format) { ui::draw_number(canvas, *font, value, nx, ny, cells, format, kNumberRows); };
  // Widened to 64 bits before multiplying, so that a large figure cannot overflow.
  number(std::int64_t{table.stat(i, 6)} * 10, x + 228, y + 38, 10, ui::number_format::count);
  if (!target_.bus) {
    number(std::int64_t{table.stat(i, 10)} * 2, x + 228, y + 57, 10, ui::number_format::count);
    number(tr::station_rank(net, i), x + 228, y + 76, 5, ui::number_format::count);
  } else {
    const auto revenue = static_cast<std::int16_t>(table.stat(i, 8));
    int rank = 1;
    each_bus_stop(net, [&](std::size_t k) {
      // Only strictly higher values count, so equal stops share a rank: 500, 300 and 300 give
      // ranks 1, 2 and 2. The stop does not count itself.
      if (static_cast<std::int16_t>(net.bus_stops.stat(k, 8)) > revenue) ++rank;
      return true;
    });
    number(rank, x + 228, y + 57, 5, ui::number_format::count);
  }
  if (window_ != kStationWindow) return;
  // At least 1, so the divisions below cannot divide by zero. They drop any remainder.
  const std::int32_t d = std::max(1, sim::money_divisor(net.rules.params));
  const std::int32_t expand = tr::station_expand_price(net, i, tr::station_land(net, i)) / d;
  const std::int32_t reduce = tr::station_reduce_price(net, i) / d;
  number(expand, x + 236, y + 132, 10, ui::number_format::box_signed);
  number(reduce, x + 149, y + 132, 10, ui::number_format::box_signed);
}

int StationWindow::view_level(WindowContext& ctx) const {
  const std::optional<render::MapViewport> view = ctx.map_viewport();
  return view ? view->deepest_level : 15;
}

Step StationWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  // The country window ignores the rename code.
  if (code == kRename && window_ != kCountryWindow) {
    const tr::Network* net = ctx.network();
    if (net == nullptr) return Step::keep;
    TextInputRequest request;
    request.at = {origin_.x + 16, origin_.y + 31};
    request.text = record_name(table_of(*net, target_), target_.index);
    request.max_length = kNameLength;
    // Only stores the text; the command waits for on_resume(). The callback holds a pointer to
    // this window, which therefore has to exist until the input is answered.
    request.on_accept = [this](const std::string& text) { pending_name_ = text; };
    request_text_input(std::move(request));
    ctx.open_window("text_input");
    return Step::keep;
  }
  if ((code != kReduce && code != kExpand) || window_ != kStationWindow) return Step::keep;
  const int level = view_level(ctx);
  // The preview comes off while the map is still as it was when the picture was painted, before
  // the command can change it.
  lift_ghost(ctx);
  const sim::cmd::StationStage command{static_cast<std::int32_t>(target_.index), code == kExpand ? 1 : 0, level};
  const sim::cmd::Result r = ctx.issue(command);
  VLK_LOG_INFO("app", "station window: {} -> {} (amount {})", sim::cmd::to_string(command),
               sim::cmd::reason_name(r.reason), r.amount);
  // Success closes the window. After a refusal it stays open, shows the message if there is one,
  // and draws its figures again.
  if (r.reason == sim::cmd::Reason::none) return Step::close;
  if (r.message_a != 0 || r.message_b != 0) {
    ctx.message(r.message_a, r.message_b);
  } else if (r.reason == sim::cmd::Reason::rebuild_failed && ctx.modern_rules()) {
    ctx.message(20, 57);
  }
  if (const tr::Network* net = ctx.network()) draw_content(ctx, *net);
  return Step::keep;
}

Step StationWindow::on_resume(WindowContext& ctx) {
  if (!pending_name_) return Step::keep;
  const sim::cmd::StationRename command{target_.bus ? 1 : 0, static_cast<std::int32_t>(target_.index),
                                        sim::cmd::make_name_text(*pending_name_)};
  // Cleared before the command is sent, so that a later resume does not rename again.
  pending_name_.reset();
  const sim::cmd::Result r = ctx.issue(command);
  VLK_LOG_INFO("app", "station window: {} -> {}", sim::cmd::to_string(command), sim::cmd::reason_name(r.reason));
  // Drawn from the record whatever the result, so a refused rename shows the name that is really
  // stored.
  if (const tr::Network* net = ctx.network()) draw_content(ctx, *net);
  return Step::keep;
}

void StationWindow::on_poll(WindowContext& ctx) {
  if (window_ != kStationWindow || !ctx.ghost_preview()) return;
  ui::Desktop& desktop = ctx.desktop();
  std::vector<const ui::HitTable*> tables;
  for (const ui::HitTable& t : hit_tables()) tables.push_back(&t);
  const std::optional<ui::HitResult> hit = ui::hit_test(tables, desktop.input().position(), hit_offset());
  const std::uint16_t button = hit && (hit->id == kReduce || hit->id == kExpand) ? static_cast<std::uint16_t>(hit->id) : 0;
  // Nothing is done while the pointer stays on the same button, or stays off both.
  if (button == ghost_button_) return;
  lift_ghost(ctx);
  // Has to follow lift_ghost(), which sets this field to 0. It is set even if no plan results, so
  // a failed plan is not tried again until the pointer moves off.
  ghost_button_ = button;
  if (button == 0) return;
  // Built with the same values that on_event() would send for this button, so the preview shows
  // what a press would ask for.
  const sim::cmd::StationStage command{static_cast<std::int32_t>(target_.index), button == kExpand ? 1 : 0,
                                       view_level(ctx)};
  Rect clip{};
  const render::Magnifier magnifier = ctx.map_magnifier();
  if (magnifier.factor >= 2) {
    clip = magnifier.view;
  } else if (const std::optional<render::MapViewport> view = ctx.map_viewport()) {
    clip = view->redraw;
  }
  std::optional<tools::GhostPlan> plan = tools::plan_ghost(ctx, command, button == kReduce, {}, clip);
  // Keeps the preview out of the area that this window covers.
  if (plan) plan->exclude = rect_;
  ghost_.set(std::move(plan));
  ghost_.paint_picture(ctx);
}

void StationWindow::lift_ghost(WindowContext& ctx) {
  // The picture is lifted while its plan is still set; clearing the plan comes after.
  ghost_.lift_picture(ctx);
  ghost_.set(std::nullopt);
  // Lets the next poll plan again for the same button, for instance after a refused press with the
  // pointer still on it.
  ghost_button_ = 0;
}

void StationWindow::close(WindowContext& ctx) {
  // Done before the base class closes the window, so that no preview stays on the map.
  lift_ghost(ctx);
  GameWindow::close(ctx);
}

}  // namespace

std::unique_ptr<GameWindow> station_window(const WindowEntry& row) { return std::make_unique<StationWindow>(row); }

}  // namespace factory
}  // namespace vlk::app
