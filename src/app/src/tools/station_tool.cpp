// The station and bus-stop tools. Both build one `StationTool` command per cell: a station of the
// chosen type, laid as a row of five cells from the cursor, or a bus stop on the cursor cell; in
// remove mode the player's own station or stop under the cursor is taken whatever type is chosen.
#include <vlk/app/tools/station_tool.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <vlk/app/tools/map_tool.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/transport/station_tool.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>

namespace vlk::app::tools {
namespace {

// Button code of type 0. The eight type buttons send 1002 to 1009, so on_button gets the type by
// subtraction: 1005 is type 3.
constexpr std::uint16_t kFirstIcon = 1002;
constexpr std::int32_t kTypes = 8;
// Entries 0 and 1 belong to the mode buttons, so the type icons are marked as the group of entries
// 2 to 9.
constexpr std::size_t kFirstIconEntry = 2;
constexpr std::int32_t kPriceX = 104;
constexpr std::int32_t kPriceY = 274;
constexpr std::int32_t kPriceWidth = 10;
constexpr std::int32_t kPriceBoxY = 254;
constexpr std::int32_t kBusStopTool = 8;
// The direction of a station's row of cells, by the type's two low bits.
constexpr std::array<std::int32_t, 4> kRowDir{3, 5, 5, 3};
constexpr std::int32_t kRowCells = 5;

// Index 0 holds the station type, index 1 the bus stop type. The array is a function-local static,
// so a choice outlives the window and is found again when the tool is next opened. Both start at
// type 0.
std::array<std::int32_t, 2>& remembered_types() {
  static std::array<std::int32_t, 2> types{};
  return types;
}

std::int32_t& type_of(bool bus) { return remembered_types()[bus ? 1 : 0]; }

// The window keeps no chosen type of its own; it reads and writes the remembered one. A change of
// type or mode ends in on_cursor, which builds the command again and renews outline, price and
// ghost. A click goes through the same command(), so what is built is what was previewed.
class StationToolWindow final : public MapToolWindow {
 public:
  explicit StationToolWindow(const WindowEntry& entry) : MapToolWindow(entry) { set_price_box_y(kPriceBoxY); }

  bool placeable() const override { return true; }
  bool ctrl_removes() const override { return true; }

  bool cycle_variant(WindowContext& ctx, int step) override {
    std::int32_t& type = type_of(bus());
    // The second modulo keeps the type in 0 to 7 when stepping backwards: from type 0 with step
    // -1, -1 % 8 is -1, adding 8 gives 7, and 7 % 8 stays 7.
    type = ((type + step) % kTypes + kTypes) % kTypes;
    VLK_LOG_DEBUG("app", "station tool {}: type {} by key", tool(), type);
    draw_state(ctx);
    // The pointer has not moved, so the preview must be renewed by hand or it would go on showing
    // the former type.
    on_cursor(ctx, cursor_cell());
    return true;
  }

  void draw_state(WindowContext& ctx) override {
    mark_buttons(ctx, mode_button(), 0, 1);
    mark_buttons(ctx, static_cast<std::uint16_t>(kFirstIcon + type_of(bus())), kFirstIconEntry,
                 kFirstIconEntry + kTypes - 1);
  }

  void on_button(WindowContext& ctx, std::uint16_t code) override {
    // This range check is what keeps the remembered type within 0 to 7 after the subtraction
    // below.
    if (code < kFirstIcon || code >= kFirstIcon + kTypes) {
      VLK_LOG_TRACE("app", "station tool {}: button {:#x} ignored", tool(), code);
      return;
    }
    type_of(bus()) = code - kFirstIcon;
    VLK_LOG_DEBUG("app", "station tool {}: type {}", tool(), type_of(bus()));
    draw_state(ctx);
    on_cursor(ctx, cursor_cell());
  }

  void on_mode(WindowContext& ctx) override { on_cursor(ctx, cursor_cell()); }

  void on_cursor(WindowContext& ctx, std::optional<ScreenCell> cell) override {
    // Off the map the previous preview has to be taken away: empty lists clear outline and lines,
    // and a missing price draws the dash.
    if (!cell) {
      show_outline(ctx, {});
      show_lines(ctx, {});
      draw_price(ctx, std::nullopt);
      return;
    }
    const Target target = command(ctx, *cell);
    show_outline(ctx, target.cells);
    draw_price(ctx, price_of(ctx.check(target.command)));
    show_ghost(ctx, target.command, remove_mode(), target.cells);
  }

  void on_press(WindowContext& ctx, ScreenCell cell) override {
    const Target target = command(ctx, cell);
    const sim::cmd::Result checked = ctx.check(target.command);
    // Only a refused position ends here, with its reason as a message. Any other result, a refusal
    // for another reason included, goes on to build().
    if (checked.reason == sim::cmd::Reason::position_refused) {
      VLK_LOG_DEBUG("app", "station tool {}: click at ({}, {}) with status code {}; nothing done", tool(), cell.x,
                    cell.ys, checked.code);
      // A code without a text of its own gives nullopt; the log then says "no reason" and the
      // message gets an empty reason.
      const std::optional<Text> why = station_refusal_text(checked.code, bus());
      say_not_possible_text(ctx, checked, why ? text_id_name(*why) : "no reason",
                            refusal_reason(ctx, why, target.command));
      return;
    }
    build(ctx, target.command);
    // The network may have changed under a resting pointer, so price and ghost are worked out
    // again for the same cell.
    on_cursor(ctx, cursor_cell());
  }

  void show_removal_price(WindowContext& ctx, std::optional<std::int32_t> price) override { draw_price(ctx, price); }

 private:
  // The command for a cell and the cells it covers.
  struct Target {
    sim::cmd::StationTool command;
    std::vector<ScreenCell> cells;
  };

  bool bus() const { return tool() == kBusStopTool; }

  // The reason of a refusal in the player's language (empty without one); a station without its
  // track row names the side of its type that needs the rails.
  static std::string refusal_reason(WindowContext& ctx, std::optional<Text> why, const sim::cmd::StationTool& command) {
    if (!why) return {};
    std::string side;
    if (*why == Text::station_no_track) {
      const sim::transport::Network* net = ctx.network();
      // The side can only be looked up in the network's tables. Without them the whole reason is
      // dropped rather than shown with a gap in the sentence.
      if (net == nullptr) return {};
      side = station_side_words(sim::transport::station_track_side(net->tables, command.type), ctx.language());
    }
    return fill_text(text(*why, ctx.language()), {side});
  }

  Target command(WindowContext& ctx, ScreenCell cell) const {
    // Removal is tried first. A plan that holds a station command is used as it stands, with its
    // own type and cells; with no plan, or a plan for something else, the command is put together
    // from the chosen type below.
    if (const std::optional<sim::cmd::DemolishPlan> plan = category_removal(ctx, cell)) {
      if (const auto* own = std::get_if<sim::cmd::StationTool>(&*plan->command)) {
        std::vector<ScreenCell> cells = plan_cells(*plan);
        // A plan may list no cells; the cursor cell then stands in, so the outline is not empty.
        if (cells.empty()) cells.push_back(cell);
        return {*own, std::move(cells)};
      }
    }
    Target t;
    sim::cmd::StationTool& c = t.command;
    const std::int32_t type = type_of(bus());
    c.bus = bus() ? 1 : 0;
    c.type = type;
    const bool removing = remove_mode();
    c.remove = removing ? 1 : 0;
    c.x = cell.x;
    c.ys = cell.ys;
    c.view_level = view_level(ctx);
    // The conditional operator binds last, so this is 1 only if all three terms hold: a station,
    // being built, with the station rails option on.
    c.rails = !bus() && !removing && ctx.station_rails() ? 1 : 0;
    if (bus()) {
      t.cells.push_back(cell);
    } else {
      for (std::int32_t n = 0; n < kRowCells; ++n) {
        // Only the two low bits choose the direction, so types 0, 3, 4 and 7 run in direction 3
        // and types 1, 2, 5 and 6 in direction 5. For type 6, 6 & 3 is 2 and kRowDir[2] is 5.
        t.cells.push_back(step(cell, kRowDir[static_cast<std::size_t>(type & 3)], n));
      }
    }
    return t;
  }

  static std::optional<std::int32_t> price_of(const sim::cmd::Result& r) {
    using sim::cmd::Reason;
    // For these three reasons the amount is not shown as a price. Other refusals keep theirs, so
    // the player still sees what the cell would cost.
    if (r.reason == Reason::invalid_argument || r.reason == Reason::unavailable ||
        r.reason == Reason::position_refused) {
      return std::nullopt;
    }
    return r.amount;
  }

  // The tool's own price field below its type buttons; the dash when there is no price.
  void draw_price(WindowContext& ctx, std::optional<std::int32_t> value) const {
    ui::Desktop& desktop = ctx.desktop();
    const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
    if (font == nullptr) return;
    const ui::CursorPause pause(desktop);
    const std::int32_t x = dx() + kPriceX;
    // The field is drawn even without a price, with 0 in it, which clears the previous number; the
    // dash is then put over it.
    ui::draw_number(desktop.canvas(), *font, value.value_or(0), x, kPriceY, kPriceWidth, ui::number_format::box_signed,
                    14);
    if (!value) desktop.canvas().glyph_inverse(*font, '-', x, kPriceY, 191, 14, 0);
  }
};

}  // namespace

// The bus flag matters only where station and stop need different wording. The remaining codes
// have one text for both, and an unlisted code yields nullopt, which on_press has to handle.
std::optional<Text> station_refusal_text(std::int32_t code, bool bus) {
  namespace t = sim::transport;
  switch (code) {
    case t::kStationNoLevel:
    case t::kStationNoTrack: return bus ? Text::stop_no_road : Text::station_no_track;
    case t::kStationWrongTrack: return Text::station_wrong_track;
    case t::kStationBuildingRow: return Text::station_cells_taken;
    case t::kStationAboveGround: return Text::station_above_ground;
    case t::kStationBelowGround: return Text::station_below_ground;
    case t::kStationShaftBlocked: return Text::station_shaft_blocked;
    case t::kStationNothingHere:
    case t::kStationNoStation:
    case t::kStationNoBusStop: return bus ? Text::stop_none : Text::station_none;
    default: return std::nullopt;
  }
}

std::string station_side_words(std::int32_t direction, Language language) {
  static constexpr std::array<std::string_view, 8> kGerman{"OBEREN",  "OBEREN LINKEN",   "LINKEN",  "UNTEREN LINKEN",
                                                           "UNTEREN", "UNTEREN RECHTEN", "RECHTEN", "OBEREN RECHTEN"};
  static constexpr std::array<std::string_view, 8> kEnglish{"UPPER", "UPPER LEFT",  "LEFT",  "LOWER LEFT",
                                                            "LOWER", "LOWER RIGHT", "RIGHT", "UPPER RIGHT"};
  // The mask keeps the index inside the eight words, which go round from the top by way of the
  // left: 0 is UPPER, 2 LEFT, 4 LOWER, 6 RIGHT. A direction of 10 wraps to 2.
  const auto d = static_cast<std::size_t>(direction & 7);
  return std::string(language == Language::de ? kGerman[d] : kEnglish[d]);
}

std::int32_t station_tool_type(bool bus) { return type_of(bus); }

// Sets both remembered types back to 0. An open window is not redrawn by this.
void reset_station_tool_memory() { remembered_types().fill(0); }

}  // namespace vlk::app::tools

namespace vlk::app::factory {

std::unique_ptr<GameWindow> station_tools(const WindowEntry& row) {
  // Both events share one class; bus() later tells station and stop apart by the tool number.
  // Other rows get the general tool session.
  if (row.event == 259 || row.event == 264) return std::make_unique<tools::StationToolWindow>(row);
  return tool_session(row);
}

}  // namespace vlk::app::factory
