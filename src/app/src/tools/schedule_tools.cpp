// The timetable editor of trains and buses: the schedule window with its vehicle grid, eight rows
// of the chosen vehicle's timetable, the freight toggles, the scroll bar and the station panel,
// and its two choosers of months and hours. The windows share the schedule selection with the
// vehicle tools and change the game only through player commands.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include <vlk/app/tools/map_tool.hpp>
#include <vlk/app/tools/vehicle_draw.hpp>
#include <vlk/app/windows/month_chart.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/text_input.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/timetable.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>

#include "draw_pause.hpp"

namespace vlk::app::tools {
namespace {

using render::Point;
using sim::transport::StopList;
using sim::transport::Vehicle;

constexpr std::uint16_t kName = 1001;
constexpr std::uint16_t kSpecial = 1002;
constexpr std::uint16_t kExtend = 1004;
constexpr std::uint16_t kDelete = 1005;
// The codes 1006 to 1009 must stay contiguous: on_event turns them into edit 0 with the value code
// - kPass, so 1008 sends 2. kOneHour lies outside that run and sends 4 through its own case.
constexpr std::uint16_t kPass = 1006;
constexpr std::uint16_t kDepart = 1009;
constexpr std::uint16_t kSet = 1010;
constexpr std::uint16_t kSetAll = 1011;
constexpr std::uint16_t kUp = 1012;
constexpr std::uint16_t kDown = 1014;
constexpr std::uint16_t kPlatformUp = 1016;
constexpr std::uint16_t kPlatformDown = 1017;
constexpr std::uint16_t kOneHour = 1018;
// Also the first code of the hour grid: a cell's code is 256 plus its index, both here and in
// HoursWindow::on_event, and both grids use kind 10.
constexpr int kFirstRow = 256;
constexpr int kRows = 8;
constexpr int kFirstToggle = 0x7F00;
// Tied to kFirstToggle: the two are 246 apart (32266 + 246 = 0x7F00), the same distance as between
// kind 10 and code 256 of the row grid. Change one and the other must follow.
constexpr int kToggleKind = 32266;
constexpr int kRouteMap = 0x7E00;
constexpr int kMaxTop = 20;
constexpr std::uint32_t kMonthsWindow = 28;
constexpr std::uint32_t kHoursWindow = 23;
constexpr Point kChooserAt{232, 74};
constexpr int kHourKind = 10;
constexpr std::uint16_t kHourHover = 11;
constexpr Point kNameInputAt{120, 143};
// Four bytes of 0xFF, one for each pending extra row that can be held. A byte of 0xFF is a free
// place, so a row number stored there must be below 255.
constexpr std::uint32_t kNoExtend = 0xFFFFFFFFu;
constexpr int kLastRow = static_cast<int>(sim::transport::kStopRows) - 1;

// A column of a timetable row, as an offset from the row's left edge at dx_ + 40 and a width in
// pixels.
struct Column {
  std::int32_t offset;
  std::int32_t width;
};
// The last column ends at 216 + 64 = 280, which is the width of the row hit cell and of the
// selection mark. Change them together.
constexpr std::array<Column, 5> kColumns{{{0, 112}, {113, 20}, {134, 17}, {152, 63}, {216, 64}}};
// The 112 pixels of the first plain column are split here into a name of 90 and two toggle cells
// of 10, with one pixel between them. The remaining columns keep their places, so the other texts
// need no second set of positions.
constexpr std::array<Column, 7> kFreightColumns{{{0, 90}, {91, 10}, {102, 10}, {113, 20}, {134, 17}, {152, 63}, {216, 64}}};
// Indexed by the low four bits of a row's flags and decided by the highest bit set: 1 to 3 give 1,
// 4 to 7 give 2, 8 to 15 give 3. Zero is not looked up, as draw_rows handles rows without flags
// apart.
constexpr std::array<int, 16> kFlagIcon{0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
constexpr std::uint8_t kThumbOutline = 144;
constexpr int kTrackSeries = 9;
constexpr std::uint8_t kCrossColour = 183;

// A grid of hit cells of `cell` size with `gap` pixels between them, its first cell at `at`.
ui::HitEntry grid_entry(int kind, int columns, int rows, render::Size cell, std::int32_t gap, Point at) {
  ui::HitEntry e;
  e.kind = kind;
  e.columns = columns;
  e.rows = rows;
  e.cell_w = cell.w;
  e.cell_h = cell.h;
  e.gap_x = gap;
  e.gap_y = gap;
  e.x0 = at.x;
  e.y0 = at.y;
  return e;
}

// The bus slots form two runs, 30 to 49 and 52 to 61. Slots 50 and 51 belong to neither, so a
// plain range test would be wrong.
bool is_bus_slot(int slot) { return (slot >= 30 && slot <= 49) || (slot >= 52 && slot <= 61); }

// A vehicle counts for the schedule when it has a model and stands on the map (Modern), or has a
// position on the map (Classic).
bool usable(const Vehicle& v, bool modern) {
  if (v.model == 0) return false;
  if (modern) return v.on_map();
  return v.cars[0].x >= 1 && v.cars[0].x <= 124 && v.cars[0].y >= 1 && v.cars[0].y <= 124;
}

const sim::transport::StopTable& stops_of(const sim::transport::Network& net, int slot) {
  return is_bus_slot(slot) ? net.bus_stops : net.stations;
}

// True for a train of model 33 to 42 while the freight rule is on. It decides both the column
// layout in draw_rows and whether a click on a toggle cell counts, so what is drawn and what
// reacts stay in step.
bool freight_mode(WindowContext& ctx, bool bus, int slot) {
  const sim::transport::Network* net = ctx.network();
  if (bus || net == nullptr || !net->rules.tweak.freight_stop_control) return false;
  const Vehicle* v = vehicle(ctx, slot);
  return v != nullptr && v->model >= 33 && v->model <= 42;
}

// Runs a timetable edit of the slot's vehicle; pending extra rows go with it and are dropped
// unless the edit had no effect.
sim::cmd::Result issue_stop(WindowContext& ctx, int slot, int edit, int row, int value) {
  ScheduleSelection& sel = schedule_selection();
  // The packed extra rows travel in the command as a signed number; with none pending, the value
  // is -1.
  const sim::cmd::ScheduleStop command{slot, edit, row, value, static_cast<std::int32_t>(sel.extend)};
  const sim::cmd::Result r = ctx.issue(command);
  VLK_LOG_INFO("app", "schedule: {} -> {}", sim::cmd::to_string(command), sim::cmd::reason_name(r.reason));
  // Any other result, a refusal included, forgets the pending rows. Callers refresh the list
  // afterwards, because list_ may still contain rows that were added from them.
  if (r.reason != sim::cmd::Reason::no_effect) sel.extend = kNoExtend;
  if (r.message_a != 0 || r.message_b != 0) ctx.message(r.message_a, r.message_b);
  return r;
}

// list_ is a working copy of the chosen vehicle's timetable, and the draw methods read rows from
// it rather than from the network. After a change of vehicle, an edit or a new pending row,
// refresh must run before drawing. The slot, scroll position, selected row and pending rows live
// in the shared ScheduleSelection, where the choosers find them too.
class ScheduleWindow final : public GameWindow {
 public:
  // Window 39 is the bus editor and any other number gives the train editor. The bus count set
  // here is provisional; open replaces it.
  explicit ScheduleWindow(std::uint32_t fmt_id) : bus_(fmt_id == 39), fmt_id_(fmt_id) {
    set_wheel_codes(kUp, kDown);
    grid_.columns = 10;
    grid_.rows = 3;
    grid_.buses = bus_;
    grid_.bus_count = 20;
  }

  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  bool wheel_can_scroll(WindowContext& ctx, int direction) override;
  bool wheel_select(WindowContext& ctx, int direction) override;
  Step on_resume(WindowContext& ctx) override;
  void on_poll(WindowContext& ctx) override;
  bool passes_menu_clicks() const override { return dx_ > 0; }

 private:
  // Trains and buses have separate fields in the shared selection, so choosing a bus leaves the
  // chosen train alone.
  int slot() const { return bus_ ? schedule_selection().bus_slot : schedule_selection().slot; }
  void set_slot(int s) { (bus_ ? schedule_selection().bus_slot : schedule_selection().slot) = s; }
  // The highest first row that still fills the eight lines: with a last row of 12 it is 5, showing
  // rows 5 to 12. Short lists give 0, and kMaxTop caps long ones.
  int max_top() const { return std::clamp(sim::transport::stop_list_last(list_) - 7, 0, kMaxTop); }
  void clamp_top() { schedule_selection().first_row = std::clamp(schedule_selection().first_row, 0, max_top()); }
  void refresh(WindowContext& ctx);
  void changed(WindowContext& ctx);
  void row_code(WindowContext& ctx, int r);
  bool freight_toggle(WindowContext& ctx, int r, int toggle);
  void network_map_click(WindowContext& ctx);

  void draw_vehicle(WindowContext& ctx);
  void draw_rows(WindowContext& ctx);
  void draw_scroll_bar(WindowContext& ctx);
  void draw_station(WindowContext& ctx);

  bool bus_;
  std::uint32_t fmt_id_;
  VehicleGrid grid_;
  Point at_{16, 16};
  // How far the window stands to the right of x = 16. The fixed x positions in this class are
  // written for that place and need dx_ added; most y positions are used as they are.
  std::int32_t dx_ = 0;
  StopList list_;
  // Carries an accepted name from the text input's callback to on_resume, which has the context
  // needed to issue the rename.
  std::optional<std::string> pending_name_;
  bool modern_ = false;
};

// Rebuilds list_ from the network, then adds the pending extra rows again, since these exist only
// in the selection and the network knows nothing of them. Without a network the old list stays;
// without a state or session, hour and sub-tick count as 0.
void ScheduleWindow::refresh(WindowContext& ctx) {
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr) return;
  const sim::GameState* state = ctx.game_state();
  const int hour = state != nullptr && ctx.session() != nullptr ? state->hour : 0;
  const int sub_tick = state != nullptr && ctx.session() != nullptr ? state->sub_tick : 0;
  list_ = sim::transport::stop_list(*net, static_cast<unsigned>(slot()), hour, sub_tick);
  const std::uint32_t extend = schedule_selection().extend;
  for (int b = 0; b < 4; ++b) {
    const std::uint32_t row = (extend >> (8 * b)) & 0xFFu;
    if (row != 0xFFu) sim::transport::stop_list_extend(list_, static_cast<int>(row));
  }
}

void ScheduleWindow::changed(WindowContext& ctx) {
  refresh(ctx);
  draw_rows(ctx);
  draw_station(ctx);
}

Step ScheduleWindow::open(WindowContext& ctx) {
  VLK_LOG_SCOPE("ScheduleWindow::open", "window={}", fmt_id_);
  modern_ = ctx.modern_ui();
  const sim::transport::Network* net = ctx.network();
  // Must come before the search below, which uses the count as its limit for buses.
  grid_.bus_count = bus_slots(net);
  std::optional<int> first;
  bool bought = false;
  if (net != nullptr) {
    const int count = bus_ ? grid_.bus_count : kTrainSlots;
    for (int j = 0; j < count && !first; ++j) {
      // Maps a running number to a bus slot across the gap in the numbering: 0 to 19 become 30 to
      // 49, and 20 becomes 52.
      const int s = bus_ ? (j < 20 ? j + 30 : j + 32) : j;
      const Vehicle& v = net->vehicles[static_cast<std::size_t>(s)];
      // The loop ends at the first usable vehicle, so this flag covers all slots only when none
      // was found, which is the one case that reads it.
      bought = bought || v.model != 0;
      if (usable(v, modern_)) first = s;
    }
  }
  if (!first) {
    // A vehicle bought but not yet placed has no timetable to show either; the line says which
    // of the two the player lacks.
    const char* kind = bus_ ? "bus" : "train";
    if (bought) {
      VLK_LOG_INFO("app", "schedule window {}: {} bought but not yet placed, nothing opens", fmt_id_, kind);
    } else {
      VLK_LOG_INFO("app", "schedule window {}: no {} bought, nothing opens", fmt_id_, kind);
    }
    return Step::close;
  }
  // Opening selects the first usable vehicle, whatever was chosen before. This has to precede
  // refresh and the draw calls, which all go through slot().
  set_slot(*first);
  at_ = window_origin(ctx, fmt_window_size(ctx, fmt_id_));
  dx_ = at_.x - 16;
  grid_.at = {at_.x + 8, at_.y + 32};
  try {
    draw_fmt(ctx, fmt_id_, at_, 1);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "schedule: T6.FMT window {} not drawn ({})", fmt_id_, e.what());
    return Step::close;
  }
  // Extra rows left over from an earlier visit may belong to another vehicle's timetable, so they
  // are dropped before the first refresh.
  schedule_selection().extend = kNoExtend;
  ui::HitTable table;
  table.push_back(grid_.hit_entry());
  // net cannot be null here, because `first` is set only when there is a network. With the rule
  // off the entry keeps its place in the table but carries a negated kind.
  const int toggle_kind = net->rules.tweak.freight_stop_control ? kToggleKind : -kToggleKind;
  // The toggle cells lie inside the row cells pushed next, x 131 to 151 within 40 to 319. Both
  // grids have a pitch of 18 + 1 = 19 pixels, which must match the row spacing in draw_rows.
  table.push_back(grid_entry(toggle_kind, 2, kRows, {10, 18}, 1, {dx_ + 131, 205}));
  table.push_back(grid_entry(10, 1, kRows, {280, 18}, 1, {dx_ + 40, 205}));
  table.push_back(ui::make_box(1, kRouteMap, dx_ + 328, 235, dx_ + 582, 355, 0));
  table.push_back(ui::HitEntry{});
  add_hit_table(std::move(table));
  refresh(ctx);
  {
    const DrawPause pause(ctx.desktop());
    draw_vehicle_grid(ctx, grid_, slot());
    draw_vehicle(ctx);
    draw_rows(ctx);
    draw_station(ctx);
  }
  return Step::keep;
}

// Selecting a row leaves the timetable as it is, so a redraw is enough and list_ is not rebuilt.
void ScheduleWindow::row_code(WindowContext& ctx, int r) {
  schedule_selection().row = r;
  draw_rows(ctx);
  draw_station(ctx);
}

// Returns false when the cell has nothing to toggle: the vehicle has no freight mode, the row is
// past the list, or it has no station up to 59 or no flags. The caller then treats the click as a
// plain row selection.
bool ScheduleWindow::freight_toggle(WindowContext& ctx, int r, int toggle) {
  const sim::transport::Network* net = ctx.network();
  ScheduleSelection& sel = schedule_selection();
  const int n = sel.first_row + r;
  if (!freight_mode(ctx, bus_, sel.slot) || n > kLastRow) return false;
  const sim::transport::StopRow& row = list_.rows[static_cast<std::size_t>(n)];
  if (row.station == sim::transport::kNoStop || row.station > 59 || row.flags == 0) return false;
  std::uint8_t b = net->freight.blocked.at(static_cast<std::size_t>(sel.slot)).at(row.station);
  // A set bit means blocked, while the command carries 1 for allowed, so the bits are inverted on
  // the way out. From a mask of 0, toggle 0 gives 1 and the command carries 0 and 1. This changes
  // a local copy; the network's mask is left to the command.
  b = static_cast<std::uint8_t>(b ^ (toggle == 0 ? 1 : 2));
  const sim::cmd::FreightStop command{sel.slot, row.station, (b & 1) == 0 ? 1 : 0, (b & 2) == 0 ? 1 : 0};
  const sim::cmd::Result result = ctx.issue(command);
  VLK_LOG_INFO("app", "schedule: {} -> {}", sim::cmd::to_string(command), sim::cmd::reason_name(result.reason));
  // The row becomes selected whatever the result was. No refresh is needed, as draw_rows reads the
  // blocked bits from the network and not from list_.
  sel.row = r;
  draw_rows(ctx);
  draw_station(ctx);
  return true;
}

// Puts the stop nearest to the click into the selected row through edit 6. It relies on on_event
// having checked that there is a network.
void ScheduleWindow::network_map_click(WindowContext& ctx) {
  const sim::transport::Network* net = ctx.network();
  const Point p = ctx.desktop().input().position();
  const int column = (p.x - dx_ - 328) / 2;
  const int line = p.y - 229;
  const sim::transport::StopTable& table = stops_of(*net, slot());
  std::optional<int> best;
  int best_distance = 0;
  for (std::size_t i = 0; i < table.count(); ++i) {
    const std::span<const std::uint8_t> rec = table.raw().subspan(i * table.stride(), table.stride());
    // A zero in the first byte marks an unused record; without this test an empty entry could win
    // as the nearest stop.
    if (rec[0] == 0) continue;
    const int d = std::abs(column - rec[0]) + std::abs(line - rec[1]);
    // The distance is the sum of the column and line differences. With equal distances the stop
    // with the lower index stays.
    if (!best || d < best_distance) {
      best = static_cast<int>(i);
      best_distance = d;
    }
  }
  if (!best) return;
  const ScheduleSelection& sel = schedule_selection();
  issue_stop(ctx, slot(), 6, sel.row + sel.first_row, *best);
  changed(ctx);
}

// Tries the vehicle grid first, then the toggles, the rows and finally the buttons. Without a
// network all codes are ignored, so the handlers below may use it unchecked.
Step ScheduleWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr) return Step::keep;
  ScheduleSelection& sel = schedule_selection();
  // The row's index in the whole timetable, as commands expect it, while sel.row counts from the
  // top visible line. With first_row 5 and row 2 it is 7.
  const int row = sel.row + sel.first_row;
  if (const std::optional<int> s = grid_.slot_of(code)) {
    if (!usable(net->vehicles[static_cast<std::size_t>(*s)], modern_)) return Step::keep;
    set_slot(*s);
    // Scroll position, selection and pending rows refer to the previous vehicle's list and must be
    // cleared before refresh adds pending rows to the new one.
    sel.first_row = 0;
    sel.row = 0;
    sel.extend = kNoExtend;
    refresh(ctx);
    const DrawPause pause(ctx.desktop());
    draw_vehicle_grid(ctx, grid_, slot());
    draw_vehicle(ctx);
    draw_rows(ctx);
    draw_station(ctx);
    return Step::keep;
  }
  if (code >= kFirstToggle && code < kFirstToggle + 2 * kRows) {
    // Two codes per row, the even one for the first toggle: 0x7F05 is row 2, toggle 1. The parity
    // test works because kFirstToggle is even.
    const int r = (code - kFirstToggle) / 2;
    if (!freight_toggle(ctx, r, code & 1)) row_code(ctx, r);
    return Step::keep;
  }
  if (code >= kFirstRow && code < kFirstRow + kRows) {
    row_code(ctx, code - kFirstRow);
    return Step::keep;
  }
  switch (code) {
    case kName: {
      const Vehicle* v = vehicle(ctx, slot());
      if (v == nullptr || v->model == 0) break;
      TextInputRequest request;
      request.at = kNameInputAt;
      request.text = vehicle_name(*v);
      request.max_length = 17;
      // The text is only stored here. The callback holds a pointer to this window, so the window
      // has to outlive the input.
      request.on_accept = [this](const std::string& text) { pending_name_ = text; };
      request_text_input(std::move(request));
      ctx.open_window("text_input");
      break;
    }
    case kSpecial:
      // The choosers learn which vehicle to edit from target_slot alone, so it must be set before
      // they open.
      sel.target_slot = slot();
      ctx.open_window("schedule_months");
      break;
    case kExtend: {
      // The extension is tried on a copy, so that a row which cannot be extended takes up none of
      // the four places.
      StopList copy = list_;
      if (!sim::transport::stop_list_extend(copy, row)) break;
      int free = -1;
      for (int b = 0; b < 4 && free < 0; ++b) {
        if (((sel.extend >> (8 * b)) & 0xFFu) == 0xFFu) free = b;
      }
      if (free < 0) {
        VLK_LOG_WARN("app", "schedule: more than four VERLÄNGERN rows before an edit; row {} not kept", row);
      } else {
        // Writes the row into the free byte: with nothing pending, row 5 gives 0xFFFFFF05, and row
        // 9 after it gives 0xFFFF0905. The refresh below then makes the extra row appear in list_.
        sel.extend = (sel.extend & ~(0xFFu << (8 * free))) | (static_cast<std::uint32_t>(row) << (8 * free));
      }
      refresh(ctx);
      draw_rows(ctx);
      break;
    }
    case kDelete:
      issue_stop(ctx, slot(), 3, row, 0);
      clamp_top();
      refresh(ctx);
      draw_rows(ctx);
      draw_station(ctx);
      break;
    case kSet:
    case kSetAll:
      // Setting a single row needs an existing entry. Setting all has no such condition and passes
      // the first visible row instead of the selected one.
      if (code == kSet && (row > kLastRow || list_.rows[static_cast<std::size_t>(row)].empty())) break;
      sel.target_slot = slot();
      sel.edit = code == kSet ? 1 : 2;
      sel.edit_row = code == kSet ? row : sel.first_row;
      ctx.open_window("schedule_hours");
      break;
    case kUp:
    case kDown:
      sel.first_row += code == kUp ? -1 : 1;
      clamp_top();
      draw_rows(ctx);
      draw_station(ctx);
      break;
    case kPlatformUp:
    case kPlatformDown:
      // Platforms can be changed for trains only, which is why sel.slot can be used directly
      // below.
      if (bus_) break;
      issue_stop(ctx, sel.slot, code == kPlatformUp ? 4 : 5, row, 0);
      refresh(ctx);
      draw_rows(ctx);
      draw_station(ctx);
      break;
    case kOneHour:
      issue_stop(ctx, slot(), 0, row, 4);
      refresh(ctx);
      draw_rows(ctx);
      draw_station(ctx);
      break;
    case kRouteMap: network_map_click(ctx); break;
    default:
      // The four buttons from kPass to kDepart share one edit and differ in its value. Codes that
      // match nothing end here without effect.
      if (code >= kPass && code <= kDepart) {
        issue_stop(ctx, slot(), 0, row, code - kPass);
        changed(ctx);
      }
      break;
  }
  return Step::keep;
}

bool ScheduleWindow::wheel_can_scroll(WindowContext&, int direction) {
  const int top = schedule_selection().first_row;
  return direction < 0 ? top > 0 : top < max_top();
}

// Moves the selection within the visible lines and never scrolls: it returns false at the top and
// bottom line and past the last row. A move goes through on_event as if the row had been clicked.
bool ScheduleWindow::wheel_select(WindowContext& ctx, int direction) {
  ScheduleSelection& sel = schedule_selection();
  const int r = sel.row + direction;
  if (r < 0 || r >= kRows || sel.first_row + r > sim::transport::stop_list_last(list_)) return false;
  on_event(ctx, static_cast<std::uint16_t>(kFirstRow + r));
  return true;
}

// Issues the rename once the text input has closed. Resuming from another window finds no pending
// name and does nothing.
Step ScheduleWindow::on_resume(WindowContext& ctx) {
  if (pending_name_) {
    const sim::cmd::VehicleRename command{slot(), sim::cmd::make_name_text(*pending_name_)};
    const sim::cmd::Result r = ctx.issue(command);
    pending_name_.reset();
    VLK_LOG_INFO("app", "schedule: {} -> {}", sim::cmd::to_string(command), sim::cmd::reason_name(r.reason));
    draw_vehicle(ctx);
  }
  return Step::keep;
}

// HoursWindow edits the timetable but cannot reach list_, so it raises sel.changed and this window
// catches up here. The flag is cleared first, so one edit leads to one redraw.
void ScheduleWindow::on_poll(WindowContext& ctx) {
  ScheduleSelection& sel = schedule_selection();
  if (!sel.changed) return;
  sel.changed = false;
  changed(ctx);
}

// ---- drawing ----

void ScheduleWindow::draw_vehicle(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  const DrawPause pause(desktop);
  const Vehicle* v = vehicle(ctx, slot());
  // Wipes the line of the old name; otherwise the end of a longer name would remain beside a
  // shorter one.
  desktop.canvas().box(at_.x + 107, at_.y + 107, at_.x + 302, at_.y + 124, 11);
  draw_info_frames(ctx, fmt_id_, at_);
  draw_load_box(ctx, v, {dx_ + 33, 122});
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font != nullptr && v != nullptr) ui::draw_text16(desktop.canvas(), *font, vehicle_name(*v), dx_ + 136, 126, 187, false);
  draw_vehicle_info(ctx, v, dx_ + 23, 146, -1);
}

// Paints the eight visible lines from list_, then the selection mark, the freight cells and the
// scroll bar. It does not rebuild the list, so callers that changed the timetable must refresh
// first.
void ScheduleWindow::draw_rows(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  const DrawPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  const sim::transport::Network* net = ctx.network();
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  const formats::BitmapFont* small = desktop.resources().fonts.asc08s;
  const ScheduleSelection& sel = schedule_selection();
  const bool freight = freight_mode(ctx, bus_, slot());
  const bool tweak = net != nullptr && net->rules.tweak.freight_stop_control;
  const std::span<const Column> columns = freight ? std::span<const Column>(kFreightColumns) : std::span<const Column>(kColumns);
  const std::int32_t name_x = freight ? 42 : 48;
  // Characters are 8 pixels wide: 11 of them from x = 42 end at 129, the last pixel of the
  // 90-pixel name column. The plain layout has room for 12.
  const std::size_t name_chars = freight ? 11 : 12;
  const std::string unload = ui_text(ctx, fmt_id_, "A", "U");
  // Cleared for all vehicles while the rule is on, so the letters of a freight train vanish when
  // another kind of train is chosen.
  if (tweak) {
    canvas.box(dx_ + 131, 195, dx_ + 151, 203, 15);
    if (freight && small != nullptr) {
      ui::draw_text8(canvas, *small, "L", dx_ + 133, 196, 187, false);
      ui::draw_text8(canvas, *small, unload, dx_ + 144, 196, 187, false);
    }
  }
  for (int i = 0; i < kRows; ++i) {
    const std::int32_t y = 205 + 19 * i;
    const int n = sel.first_row + i;
    // Lines past the end of the list are drawn as empty ones instead of being read out of range.
    const sim::transport::StopRow* row = n <= kLastRow ? &list_.rows[static_cast<std::size_t>(n)] : nullptr;
    const bool used = row != nullptr && !row->empty();
    // The two layouts have gaps in different places, so the columns alone would leave pixels of
    // the previous one showing.
    if (tweak) canvas.box(dx_ + 40, y, dx_ + 151, y + 17, 15);
    for (const Column& c : columns) {
      const std::int32_t x1 = dx_ + 40 + c.offset;
      const std::int32_t x2 = x1 + c.width - 1;
      if (used) {
        canvas.box(x1, y, x2, y + 17, 11);
      } else {
        canvas.box(x1, y, x2, y + 17, 15);
        canvas.outline(x1, y, x2, y + 17, 11);
      }
    }
    if (!used) continue;
    if (font != nullptr && net != nullptr) {
      std::string name = stop_name(stops_of(*net, slot()), row->station);
      // A stop without a name shows its number, at least two digits wide.
      if (name.empty()) name = fmt::format("{:02}", row->station);
      if (name.size() > name_chars) name.resize(name_chars);
      ui::draw_text16(canvas, *font, name, dx_ + name_x, y + 3, 187, false);
      ui::draw_text16(canvas, *font, std::to_string(row->platform + 1), dx_ + 160, y + 3, 187, false);
    }
    if (font == nullptr) continue;
    if (row->flags != 0) {
      const int k = kFlagIcon[row->flags & 15];
      // Each symbol is a pair of neighbouring font characters: flags 5 give k = 2 and so the
      // characters 0x84 and 0x85.
      const std::string icon{static_cast<char>(0x80 + 2 * k), static_cast<char>(0x81 + 2 * k)};
      ui::draw_text16(canvas, *font, icon, dx_ + 174, y + 1, 187, false);
      // Flags of 8 and above have no hour to show. In the departure column, bit 2 puts a label in
      // place of the time.
      ui::draw_text16(canvas, *font, row->flags > 7 ? std::string("--:--") : fmt::format("{:02}:00", row->hour),
                      dx_ + 200, y + 3, 187, false);
      ui::draw_text16(canvas, *font, "r", dx_ + 242, y + 1, 187, false);
      const std::string depart = (row->flags & 2) != 0 ? ui_text(ctx, fmt_id_, "1ST", "1HR")
                                                        : fmt::format("{:02}:00", row->departure);
      ui::draw_text16(canvas, *font, depart, dx_ + 264, y + 3, 187, false);
      ui::draw_text16(canvas, *font, "t", dx_ + 306, y + 1, 187, false);
    } else {
      ui::draw_text16(canvas, *font, "q", dx_ + 179, y + 1, 187, false);
      ui::draw_text16(canvas, *font, "qq qq", dx_ + 200, y + 1, 187, false);
      ui::draw_text16(canvas, *font, "qq qq", dx_ + 264, y + 1, 187, false);
    }
  }
  mark_box(ctx, {dx_ + 40, 205 + 19 * sel.row, 280, 18}, true);
  // A second pass, so that the toggle cells are painted after the selection mark. It skips the
  // same rows that freight_toggle refuses, which keeps cells without a function from appearing.
  if (freight && net != nullptr && font != nullptr) {
    const std::string letters = "L" + unload;
    for (int i = 0; i < kRows; ++i) {
      const int n = sel.first_row + i;
      if (n > kLastRow) break;
      const sim::transport::StopRow& row = list_.rows[static_cast<std::size_t>(n)];
      if (row.station == sim::transport::kNoStop || row.station > 59 || row.flags == 0) continue;
      const std::uint8_t b = net->freight.blocked.at(static_cast<std::size_t>(sel.slot)).at(row.station);
      for (int k = 0; k < 2; ++k) {
        const std::int32_t x = dx_ + 131 + 11 * k;
        const bool set = (b & (1 << k)) != 0;
        canvas.box(x, 205 + 19 * i, x + 9, 222 + 19 * i, set ? 15 : 203);
        ui::draw_text16(canvas, *font, letters.substr(static_cast<std::size_t>(k), 1), x + 1, 208 + 19 * i,
                        set ? 11 : 191, false);
      }
    }
  }
  draw_scroll_bar(ctx);
}

void ScheduleWindow::draw_scroll_bar(WindowContext& ctx) {
  ui::Canvas& canvas = ctx.desktop().canvas();
  const int last = sim::transport::stop_list_last(list_);
  // The thumb takes the share of the 110-pixel track that eight lines have of the list: 880 is 110
  // * 8, so a last row of 20 gives 44 pixels. The division needs a last row other than 0.
  const int h = 880 / last;
  canvas.box(dx_ + 24, 224, dx_ + 36, 335, 15);
  chart::draw_grid(canvas, dx_ + 24, 224, kTrackSeries);
  canvas.line(dx_ + 24, 224, dx_ + 36, 224, 11);
  canvas.line(dx_ + 24, 336, dx_ + 36, 336, 11);
  const int first = schedule_selection().first_row;
  const int top = last - first == 8 ? 335 - h : 225 + first * 110 / last;
  const int bottom = last - first == 8 ? 335 : top + h;
  canvas.box(dx_ + 24, top, dx_ + 36, bottom, 191);
  canvas.outline(dx_ + 24, top, dx_ + 36, bottom, kThumbOutline);
}

void ScheduleWindow::draw_station(WindowContext& ctx) {
  const sim::transport::Network* net = ctx.network();
  ui::Desktop& desktop = ctx.desktop();
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (net == nullptr || font == nullptr) return;
  const DrawPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  const ScheduleSelection& sel = schedule_selection();
  const sim::transport::StopTable& table = stops_of(*net, slot());
  const int n = sel.row + sel.first_row;
  // Stays empty when the selected row is past the list, has no stop or names one outside the
  // table. The preview is then blanked and no cross is drawn.
  std::optional<std::size_t> shown;
  if (n <= kLastRow) {
    const std::uint8_t s = list_.rows[static_cast<std::size_t>(n)].station;
    if (s != sim::transport::kNoStop && s < table.count()) shown = s;
  }
  const auto record = [&](std::size_t i) { return table.raw().subspan(i * table.stride(), table.stride()); };
  if (shown) {
    canvas.box(dx_ + 415, 27, dx_ + 575, 42, 191);
    ui::draw_text16(canvas, *font, stop_name(table, *shown), dx_ + 415, 29, 187, false);
    const auto stat = [&](std::size_t i, std::size_t k) { return static_cast<std::int32_t>(table.stat(i, k)); };
    // The rank is one more than the number of used stops with a strictly higher value, so equal
    // stops share it: values of 90, 70 and 70 rank 1, 2 and 2.
    int rank = 1;
    for (std::size_t i = 0; i < table.count(); ++i) {
      if (record(i)[0] != 0 && stat(i, 8) > stat(*shown, 8)) ++rank;
    }
    draw_field(ctx, ui::number_cells(stat(*shown, 6), 10, ui::NumberFormat{true, false, false, false}), dx_ + 568, 53,
               10, 15);
    if (bus_) {
      // Buses have one more figure at y = 72, which moves their rank down to 91.
      draw_field(ctx, ui::number_cells(stat(*shown, 10), 10, ui::NumberFormat{true, false, false, false}), dx_ + 568,
                 72, 10, 15);
      draw_count(ctx, rank, dx_ + 568, 91, 5, false);
    } else {
      draw_count(ctx, rank, dx_ + 568, 72, 5, false);
    }
    const std::span<const std::uint8_t> r = record(*shown);
    ctx.draw_map_preview({dx_ + 328, 114, 256, 113}, {r[0] - 13, r[1] - r[2] - 25}, {0, 0});
  } else {
    canvas.box(dx_ + 328, 114, dx_ + 328 + 256, 114 + 113, 11);
  }
  // The cross needs both a stop and a map beneath it, so a failed map drawing switches it off
  // while the rest of the panel goes on.
  bool cross = shown.has_value();
  try {
    draw_route_map(ctx, {dx_ + 328, 235});
  } catch (const std::exception& e) {
    VLK_LOG_WARN("app", "schedule: network map not drawn ({})", e.what());
    cross = false;
  }
  if (cross) {
    const std::span<const std::uint8_t> r = record(*shown);
    // Lines are measured from 229, as in network_map_click, but 229 + 3 would lie above the
    // frame's top at 235. Lines up to 6 are therefore counted from 235, and 3 gives 238.
    const std::int32_t y = r[1] <= 6 ? 235 + r[1] : 229 + r[1];
    canvas.line(dx_ + 328, y, dx_ + 328 + 254, y, kCrossColour);
    canvas.line(dx_ + 328 + 2 * r[0], 235, dx_ + 328 + 2 * r[0], 235 + 120, kCrossColour);
  }
  const Vehicle* v = vehicle(ctx, slot());
  if (modern_ && v != nullptr && tools::waits_outside_map(*net, *v)) {
    std::string note = text(bus_ ? Text::bus_outside : Text::train_outside, ctx.language());
    const bool cut = note.size() > 30;
    if (cut) note.resize(30);
    // Eight pixels per character plus a border of 4 on both sides: 20 characters give 168, centred
    // at dx_ + 371. The fixed values for a cut note are what the same sums give for 30 characters.
    // It comes last so that it lies on top of the map.
    const std::int32_t width = cut ? 248 : 8 * static_cast<std::int32_t>(note.size()) + 8;
    const std::int32_t x = cut ? dx_ + 331 : dx_ + 328 + (255 - width) / 2;
    canvas.box(x, 237, x + width - 1, 256, 191);
    canvas.outline(x, 237, x + width - 1, 256, 11);
    ui::draw_text16(canvas, *font, note, x + 4, 240, 187, false);
  }
}

// ---- the choosers ----

class MonthsWindow final : public GameWindow {
 public:
  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;

 private:
  void mark(WindowContext& ctx, int month, bool on);
};

// Uses the month as an index into the first hit table, so the first twelve entries there must be
// the month buttons in order. An absent entry or one of kind 0 is skipped.
void MonthsWindow::mark(WindowContext& ctx, int month, bool on) {
  if (tables_.empty()) return;
  const ui::HitTable& t = tables_.front();
  if (static_cast<std::size_t>(month) >= t.size() || t[static_cast<std::size_t>(month)].kind == 0) return;
  const ui::HitEntry& e = t[static_cast<std::size_t>(month)];
  // The corners of a hit entry are inclusive, hence the added 1 in width and height.
  mark_box(ctx, {e.x1, e.y1, e.x2 - e.x1 + 1, e.y2 - e.y1 + 1}, on);
}

Step MonthsWindow::open(WindowContext& ctx) {
  try {
    draw_fmt(ctx, kMonthsWindow, kChooserAt, 0);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "schedule: T6.FMT window 28 not drawn ({})", e.what());
    return Step::close;
  }
  const Vehicle* v = vehicle(ctx, schedule_selection().target_slot);
  const std::uint16_t mask = v != nullptr ? v->month_mask : 0;
  const DrawPause pause(ctx.desktop());
  for (int m = 0; m < 12; ++m) {
    if ((mask & (1u << m)) == 0) mark(ctx, m, true);
  }
  return Step::keep;
}

Step MonthsWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  if (code < 1000 || code > 1011) return Step::keep;
  const int month = code - 1000;
  const int target = schedule_selection().target_slot;
  const Vehicle* v = vehicle(ctx, target);
  if (v == nullptr || v->model == 0) return Step::keep;
  // The command takes the whole mask, not the single month. From a mask of 0, code 1002 flips bit
  // 2 and sends 4, and that month loses its mark.
  const int mask = (v->month_mask & 0xFFF) ^ (1 << month);
  const sim::cmd::ScheduleMonths command{target, mask};
  const sim::cmd::Result r = ctx.issue(command);
  VLK_LOG_INFO("app", "schedule: {} -> {}", sim::cmd::to_string(command), sim::cmd::reason_name(r.reason));
  const DrawPause pause(ctx.desktop());
  mark(ctx, month, (mask & (1 << month)) == 0);
  return Step::keep;
}

// Completes the edit that ScheduleWindow prepared: the vehicle, the kind of edit and the row come
// from the shared selection, and the chosen hour is its value.
class HoursWindow final : public GameWindow {
 public:
  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
};

Step HoursWindow::open(WindowContext& ctx) {
  try {
    draw_fmt(ctx, kHoursWindow, kChooserAt, 0);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "schedule: T6.FMT window 23 not drawn ({})", e.what());
    return Step::close;
  }
  ui::Desktop& desktop = ctx.desktop();
  if (const formats::BitmapFont* font = desktop.resources().fonts.asc16l) {
    const ui::CursorPause pause(desktop);
    for (int h = 0; h < 24; ++h) {
      // Six hours to a line. The steps of 58 and 20 are the cell sizes 56 and 18 plus the gap of 2
      // in the grid below: 13:00 is written at 306, 147 in the cell that starts at 298, 144.
      ui::draw_text16(desktop.canvas(), *font, fmt::format("{:02}:00", h), 248 + 58 * (h % 6), 107 + 20 * (h / 6), 187,
                      false);
    }
  }
  ui::HitEntry grid = grid_entry(kHourKind, 6, 4, {56, 18}, 2, {240, 104});
  grid.flags = kHourHover;
  add_hit_table({grid, ui::HitEntry{}});
  return Step::keep;
}

Step HoursWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  // The cell index is the hour, so code 269 is 13:00. Codes below 256 turn negative and are
  // ignored with the window left open.
  const int hour = code - 256;
  if (hour < 0 || hour > 23) return Step::keep;
  ScheduleSelection& sel = schedule_selection();
  if (sel.target_slot >= 0) {
    issue_stop(ctx, sel.target_slot, sel.edit, sel.edit_row, hour);
    // Set after the command, so that the schedule window's next poll rebuilds its list from the
    // edited timetable.
    sel.changed = true;
  }
  return Step::close;
}

}  // namespace
}  // namespace vlk::app::tools

namespace vlk::app::factory {

// Numbers 28 and 23 must agree with kMonthsWindow and kHoursWindow, which the choosers use for
// drawing. Any other number becomes a schedule window, whose constructor tells buses from trains.
std::unique_ptr<GameWindow> schedule_tools(const WindowEntry& row) {
  if (row.fmt_id == 28) return std::make_unique<tools::MonthsWindow>();
  if (row.fmt_id == 23) return std::make_unique<tools::HoursWindow>();
  return std::make_unique<tools::ScheduleWindow>(static_cast<std::uint32_t>(row.fmt_id));
}

}  // namespace vlk::app::factory
