/*
 * Draws the vehicle parts of the tool windows on the desktop canvas: the numbered grid of trains
 * or buses, the title for a vehicle's kind, and the information page with its ruled lines.
 * VehicleGrid converts between hit codes, cell indexes on screen and vehicle slots in the network,
 * and its hit entry uses the same origin and cell size as the drawing. Texts and fonts may be
 * absent, so the drawing routines test for them and draw less or use a fallback. Two static
 * records hold the selections between calls until reset_vehicle_ui_memory restores their defaults.
 */
#include <vlk/app/tools/vehicle_draw.hpp>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/sim/transport/portals.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>

namespace vlk::app::tools {
namespace {

constexpr std::int32_t kPitchX = kCellW + 1;
constexpr std::int32_t kPitchY = kCellH + 1;
constexpr std::int32_t kGridKind = 60;
// The hit code of cell 0, so 306 is the first cell and 309 the fourth; slot_of subtracts it again.
constexpr std::int32_t kFirstGridCode = kGridKind + 246;
// Palette indexes. mark_box swaps kLine with kMarked and kText with kStrip by comparing pixel
// values, so these four must stay distinct from each other and from colours that marking should
// leave alone.
constexpr std::uint8_t kLine = 11;
constexpr std::uint8_t kNoSlot = 13;
constexpr std::uint8_t kOffMap = 15;
constexpr std::uint8_t kText = 187;
constexpr std::uint8_t kStrip = 191;
constexpr std::uint8_t kMarked = 203;
constexpr int kMaxModel = 52;
constexpr std::size_t kNameFirst = 16;
constexpr std::size_t kNameEnd = 32;
// Six characters wide like a number field, so the dash lands in the last cell, where a number has
// its units digit.
constexpr std::string_view kNoValue = "     -";
// The cells of the information page's fields up to the frame's right edge: a name from x + 41, a
// value from x + 49, a title row from x.
constexpr std::size_t kNameCells = 7;
// With cells 8 pixels wide, 49 + 6 * 8 and 41 + 7 * 8 both end at 97, the right end of the lines
// in draw_info_frames.
constexpr std::size_t kValueCells = 6;
constexpr std::size_t kTitleCells = 12;

const formats::BitmapFont* font16(WindowContext& ctx) { return ctx.desktop().resources().fonts.asc16l; }
const formats::BitmapFont* font8(WindowContext& ctx) { return ctx.desktop().resources().fonts.asc08l; }

// A slot whose model is 0 counts as empty, just like a null pointer.
bool has_vehicle(const sim::transport::Vehicle* v) { return v != nullptr && v->model != 0; }

void glyph8(ui::Canvas& canvas, const formats::BitmapFont* font, char c, std::int32_t x, std::int32_t y,
            std::uint8_t colour) {
  if (font != nullptr) (void)canvas.glyph_transparent(*font, static_cast<std::uint8_t>(c), x, y, colour, 8);
}

}  // namespace

bool freight_model(int model) { return model >= 33 && model <= 42; }

// Buses occupy two separate slot ranges: indexes 0 to 19 give slots 30 to 49, and index 20 onwards
// gives 52 onwards, so index 29 is slot 61. Slots 50 and 51 are skipped. index_of is the inverse
// and must change together with this.
int VehicleGrid::slot_at(int index) const {
  if (!buses) return index;
  return index < 20 ? 30 + index : 32 + index;
}

render::Rect VehicleGrid::cell(int index) const {
  // Keeps the division and remainder below defined when the grid has no columns.
  const int c = std::max(columns, 1);
  return {at.x + (index % c) * kPitchX, at.y + (index / c) * kPitchY + kGridDy, kCellW, kCellH};
}

ui::HitEntry VehicleGrid::hit_entry() const {
  ui::HitEntry e;
  e.kind = kGridKind;
  e.flags = ui::kHoverSwap;
  e.columns = columns;
  e.cell_w = kCellW;
  e.gap_x = 1;
  // Rounds the slot count up to whole rows: 30 slots in 4 columns need (30 + 3) / 4 = 8 rows. The
  // last row can therefore contain cells without a slot, whose codes slot_of rejects.
  e.rows = columns > 0 ? std::min(rows, (slots() + columns - 1) / columns) : 0;
  e.cell_h = kCellH;
  e.gap_y = 1;
  e.x0 = at.x;
  e.y0 = at.y + kGridDy;
  return e;
}

std::optional<int> VehicleGrid::slot_of(std::uint16_t code) const {
  const int index = static_cast<int>(code) - kFirstGridCode;
  // Rejects codes of other controls, the unused tail of the last row, and slots beyond the rows
  // that the grid shows.
  if (index < 0 || index >= slots() || index >= columns * rows) return std::nullopt;
  return slot_at(index);
}

// Returns -1 for a slot the grid does not hold, which callers take as nothing to mark.
int VehicleGrid::index_of(int slot) const {
  if (slot < 0) return -1;
  if (!buses) return slot < kTrainSlots ? slot : -1;
  int index = -1;
  if (slot >= 30 && slot <= 49) {
    index = slot - 30;
  } else if (slot >= 52 && slot <= 61) {
    index = slot - 32;
  }
  // The second bus range counts only as far as bus_count allows: with 20 buses, slot 52 becomes
  // index 20 and is refused.
  return index < bus_count ? index : -1;
}

int bus_slots(const sim::transport::Network* network) {
  return network != nullptr && network->rules.tweak.more_buses ? 30 : 20;
}

// Null means no network or a slot out of range. An empty slot still gives a pointer, so test it
// with has_vehicle.
const sim::transport::Vehicle* vehicle(WindowContext& ctx, int slot) {
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr || slot < 0 || slot >= kVehicleSlots) return nullptr;
  return &net->vehicles[static_cast<std::size_t>(slot)];
}

// Any language other than English gets the German text.
std::string ui_text(WindowContext& ctx, std::int64_t window_id, std::string_view de, std::string_view en) {
  return to_game_text(ctx.window_language(window_id) == Language::en ? en : de);
}

// The name ends at the first zero byte, or fills the whole array if there is none.
std::string vehicle_name(const sim::transport::Vehicle& v) {
  const auto end = std::find(v.name.begin(), v.name.end(), std::uint8_t{0});
  return {v.name.begin(), end};
}

std::string stop_name(const sim::transport::StopTable& table, std::size_t index) {
  std::string name;
  if (index >= table.count()) return name;
  // Name bytes are 16 to 31 of a record, cut short when the table's records are smaller, so no
  // byte past a record is read.
  const std::size_t end = std::min(kNameEnd, table.stride());
  for (std::size_t i = kNameFirst; i < end; ++i) {
    const std::uint8_t b = table.byte(index, i);
    if (b == 0) break;
    name.push_back(static_cast<char>(b));
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

void draw_cells(WindowContext& ctx, std::string_view text, std::int32_t x, std::int32_t y, std::uint8_t background,
                std::uint8_t foreground) {
  const formats::BitmapFont* font = font16(ctx);
  if (font == nullptr) return;
  ui::Canvas& canvas = ctx.desktop().canvas();
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    // A control code or zero ends the text; the cells after it keep their old pixels.
    if (code < 32) break;
    canvas.glyph_inverse(*font, code, x, y, background, kGlyphRows, foreground);
    x += 8;
  }
}

// Right-aligned: x is the left edge of the last cell, not of the field. Six cells at x = 89 start
// at 89 - 8 * 5 = 49. The blanks in front erase a longer earlier value. A negative cell count
// means the text's own length, and a text longer than the field grows to the left.
void draw_field(WindowContext& ctx, std::string_view text, std::int32_t x, std::int32_t y, int cells,
                std::uint8_t colour) {
  const std::size_t n = cells < 0 ? text.size() : std::max(text.size(), static_cast<std::size_t>(cells));
  if (n == 0) return;
  std::string field(n - text.size(), ' ');
  field.append(text);
  draw_cells(ctx, field, x - 8 * (static_cast<std::int32_t>(n) - 1), y, colour, 0);
}

void draw_count(WindowContext& ctx, std::int64_t value, std::int32_t x, std::int32_t y, int cells, bool blank) {
  // A blank count still passes through draw_field as blanks, which wipes the number shown before.
  const std::string text = blank ? std::string() : ui::number_cells(value, cells, ui::number_format::count);
  draw_field(ctx, text, x, y, cells, kOffMap);
}

// Recolours pixels already on screen instead of redrawing the cell, so it must run after the cell
// is drawn. Marking twice changes nothing more, and unmarking restores the cell provided it held
// neither kMarked nor kStrip beforehand.
void mark_box(WindowContext& ctx, render::Rect rect, bool on) {
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause pause(desktop);
  render::Framebuffer8& fb = desktop.canvas().framebuffer();
  const render::Size size = fb.size();
  // Clips to the framebuffer because the loop writes pixels directly; the right and bottom limits
  // are exclusive.
  const std::int32_t x1 = std::max(rect.x, 0);
  const std::int32_t y1 = std::max(rect.y, 0);
  const std::int32_t x2 = std::min(rect.x + rect.w, size.w);
  const std::int32_t y2 = std::min(rect.y + rect.h, size.h);
  const std::uint8_t from_line = on ? kLine : kMarked;
  const std::uint8_t to_line = on ? kMarked : kLine;
  const std::uint8_t from_text = on ? kText : kStrip;
  const std::uint8_t to_text = on ? kStrip : kText;
  for (std::int32_t y = y1; y < y2; ++y) {
    for (std::int32_t x = x1; x < x2; ++x) {
      std::uint8_t& p = fb.pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.w) + static_cast<std::size_t>(x)];
      if (p == from_line) {
        p = to_line;
      } else if (p == from_text) {
        p = to_text;
      }
    }
  }
}

void draw_vehicle_grid(WindowContext& ctx, const VehicleGrid& grid, int selected_slot) {
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  const int c = grid.columns;
  const render::Point at = grid.at;
  canvas.box(at.x + 1, at.y + 1, at.x + 20 * c - 3, at.y + 18, kStrip);
  canvas.outline(at.x, at.y, at.x + 20 * c - 2, at.y + 19, kLine);

  const VehicleTexts& texts = ctx.vehicle_texts();
  if (const formats::BitmapFont* f16 = font16(ctx); f16 != nullptr) {
    if (texts.loaded()) {
      ui::draw_text16(canvas, *f16, texts.kind_title[grid.buses ? 1 : 0], at.x + 10 * c - 42, at.y + 4, kText, false);
    } else {
      const std::string title =
          grid.buses ? ui_text(ctx, -1, "BUSSE", "BUSES") : ui_text(ctx, -1, "Z\xC3\x9CGE", "TRAINS");
      // Centres by the length of the converted text, since that is the string drawn, within a
      // header 20 * c - 1 pixels wide.
      const std::int32_t x = at.x + ui::FmtRenderer::centred_text_offset(20 * c - 1, title.size());
      ui::draw_text16(canvas, *f16, title, x, at.y + 4, kText, false);
    }
  }

  const formats::BitmapFont* f8 = font8(ctx);
  const int slots = grid.slots();
  for (int i = 0; i < c * grid.rows; ++i) {
    const render::Rect r = grid.cell(i);
    canvas.box(r.x, r.y, r.x + 18, r.y + 14, kLine);
    // The grid may have more cells than slots; the surplus ones show a dash and no vehicle is
    // looked up for them.
    if (i >= slots) {
      glyph8(canvas, f8, '-', r.x + 6, r.y + 3, kNoSlot);
      continue;
    }
    const sim::transport::Vehicle* v = vehicle(ctx, grid.slot_at(i));
    const std::uint8_t colour = v != nullptr && v->on_map() ? kText : kOffMap;
    // Cells are numbered by position, not by slot: bus slot 30 shows as 1 and slot 52 as 21.
    const int n = i + 1;
    if (n <= 9) {
      glyph8(canvas, f8, static_cast<char>('0' + n), r.x + 6, r.y + 3, colour);
    } else {
      glyph8(canvas, f8, static_cast<char>('0' + n / 10), r.x + 1, r.y + 3, colour);
      // The second digit moves one pixel further right for 11 and for 20 upwards. Splitting into
      // tens and units works up to 99.
      glyph8(canvas, f8, static_cast<char>('0' + n % 10), r.x + (n == 11 || n >= 20 ? 10 : 9), r.y + 3, colour);
    }
    // The bound on the model protects the colour table lookup; a model above it gets its number
    // but no colour strip.
    if (has_vehicle(v) && texts.loaded() && v->model <= kMaxModel) {
      canvas.box(r.x, r.y + 12, r.x + 18, r.y + 14, texts.model_colour[v->model]);
    }
  }
  const int selected = grid.index_of(selected_slot);
  // Comes last because mark_box works on the finished pixels of the cell.
  if (selected >= 0 && selected < c * grid.rows) mark_box(ctx, grid.cell(selected), true);
}

void draw_load_box(WindowContext& ctx, const sim::transport::Vehicle* v, render::Point at) {
  ui::Canvas& canvas = ctx.desktop().canvas();
  // Cleared before the texts are checked, so without texts or font the box is left empty instead
  // of showing the previous title.
  canvas.box(at.x, at.y + 2, at.x + 80, at.y + 17, kStrip);
  const VehicleTexts& texts = ctx.vehicle_texts();
  const formats::BitmapFont* f16 = font16(ctx);
  if (!texts.loaded() || f16 == nullptr) return;
  // Entry 6 is used for no vehicle, model 0 and models above 52. Entries 0 and 1 of the same table
  // are the grid titles.
  std::size_t k = 6;
  if (v != nullptr) {
    const int m = v->model;
    if (m >= 1 && m <= 30) {
      k = 2;
    } else if (m == 31 || m == 32) {
      k = 5;
    } else if (freight_model(m)) {
      k = 3;
    } else if (m >= 43 && m <= 52) {
      k = 4;
    }
  }
  ui::draw_text16(canvas, *f16, texts.kind_title[k], at.x, at.y + 4, kLine, false);
}

void draw_info_frames(WindowContext& ctx, std::uint32_t window_id, render::Point at) {
  ui::Desktop& desktop = ctx.desktop();
  const formats::T6Fmt* fmt = desktop.resources().fmt;
  if (fmt == nullptr) return;
  const formats::FmtWindow* window = nullptr;
  try {
    window = &fmt->window(window_id);
  } catch (const formats::FormatError& e) {
    VLK_LOG_WARN("app", "vehicle window {}: P records not read ({})", window_id, e.what());
    return;
  }
  ui::Canvas& canvas = desktop.canvas();
  for (const formats::FmtRecord& r : window->records) {
    // The first two numbers are an offset from the window's origin and the third selects the line
    // pattern, so shorter records are skipped.
    if (r.type != 'P' || r.numbers.size() < 3) continue;
    const std::int32_t x = at.x + r.numbers[0];
    const std::int32_t y = at.y + r.numbers[1];
    if (r.numbers[2] == 6) {
      for (const std::int32_t dy : {19, 38, 57}) canvas.line(x + 1, y + dy, x + 97, y + dy, kLine);
    } else if (r.numbers[2] == 7) {
      // Each step leaves the right part of the next row open, so that a value can stand one row
      // below its title, as on the second page of draw_vehicle_values.
      canvas.line(x + 1, y + 19, x + 46, y + 19, kLine);
      canvas.line(x + 46, y + 19, x + 46, y + 38, kLine);
      canvas.line(x + 46, y + 38, x + 97, y + 38, kLine);
      canvas.line(x + 1, y + 57, x + 97, y + 57, kLine);
      canvas.line(x + 1, y + 76, x + 46, y + 76, kLine);
      canvas.line(x + 46, y + 76, x + 46, y + 95, kLine);
      canvas.line(x + 46, y + 95, x + 97, y + 95, kLine);
    }
  }
}

bool waits_outside_map(const sim::transport::Network& network, const sim::transport::Vehicle& vehicle) {
  using sim::transport::Vehicle;
  if (vehicle.model == 0 || (vehicle.flags & Vehicle::kOnMap) == 0 || (vehicle.flags & Vehicle::kInPortal) == 0) {
    return false;
  }
  const sim::transport::Car& head = vehicle.cars[0];
  // Must come before the sprite lookup, which is made only with coordinates inside the map.
  if (!sim::transport::MapLayers::inside(head.x, head.y)) return true;
  return network.map.track_sprite(head.x, head.y, head.level & 15) == sim::transport::kPortalPiece;
}

namespace {

// The text filled with blanks up to the longest text of its field's table, at most `room` cells:
// drawn over the field's previous text, a shorter one leaves none of its letters behind.
std::string in_field(std::string_view text, std::span<const std::string> table, std::size_t room,
                     std::size_t at_least = 0) {
  std::size_t width = at_least;
  for (const std::string& t : table) width = std::max(width, t.size());
  std::string out(text);
  // Pads but never cuts. With a longest entry of 9 and room for 7, a text of 3 becomes 7 cells,
  // while one of 8 stays at 8.
  out.resize(std::max(out.size(), std::min(width, room)), ' ');
  return out;
}

}  // namespace

// Page 0 shows model, speed and state; any other page shows load, cost and income. With labels
// false just the values are redrawn, over their old cells.
void draw_vehicle_values(WindowContext& ctx, const sim::transport::Vehicle* v, int page, std::int32_t x,
                         std::int32_t y, std::uint8_t background, bool labels) {
  const VehicleTexts& texts = ctx.vehicle_texts();
  if (!texts.loaded()) {
    VLK_LOG_DEBUG("app", "vehicle info: the executable's texts are not loaded; nothing drawn");
    return;
  }
  const std::array<std::int32_t, 5> r{y, y + 19, y + 38, y + 57, y + 76};
  const bool some = has_vehicle(v);
  const auto cells = [&](std::string_view text, std::int32_t cx, std::int32_t cy) {
    draw_cells(ctx, text, cx, cy, background, 0);
  };
  const auto label = [&](std::size_t i, std::int32_t cy) {
    if (labels) cells(texts.label[i], x, cy);
  };
  if (page == 0) {
    label(0, r[0]);
    // Indexes are clamped to the last usable entry, so an unexpected number in the vehicle still
    // reads inside the table. Without a vehicle, entry 0 is shown.
    const std::string& model = texts.model_name[some ? std::min<std::size_t>(v->model, kMaxModel) : 0];
    cells(in_field(model, texts.model_name, kNameCells), x + 41, r[0]);
    label(1, r[1]);
    const std::string_view speed = some ? std::string_view(texts.speed_name[std::min<std::size_t>(v->speed_delay, 2)])
                                        : kNoValue;
    // The minimum width is that of the dash text, so switching between a speed and no vehicle
    // leaves no remains.
    cells(in_field(speed, texts.speed_name, kValueCells, kNoValue.size()), x + 49, r[1]);
    label(2, r[2]);
    const std::string& state = texts.state_name[some ? std::min<std::size_t>(static_cast<std::size_t>(v->state), 7) : 0];
    cells(in_field(state, texts.state_name, kNameCells), x + 41, r[2]);
    return;
  }
  const bool freight = some && freight_model(v->model);
  const auto value = [&](std::int64_t number, ui::NumberFormat format, std::int32_t cy) {
    if (some) {
      // x + 89 is the last of six cells, so the number covers the same cells as the dash text
      // written from x + 49.
      draw_field(ctx, ui::number_cells(number, 6, format), x + 89, cy, 6, background);
    } else {
      cells(kNoValue, x + 49, cy);
    }
  };
  // The load's title row names passengers or goods, which may differ in length.
  if (labels) {
    const std::size_t title = freight ? 4 : 3;
    cells(in_field(texts.label[title], std::span(texts.label).subspan(3, 2), kTitleCells), x, r[0]);
  }
  // A load unit counts as 2 for freight models and 10 for the others: a load of 7 shows as 14 or
  // 70.
  value(some ? v->load * (freight ? 2 : 10) : 0, ui::number_format::count, r[1]);
  label(5, r[2]);
  // Read as a signed 16-bit number, so a stored 0xFFF6 shows as -10.
  value(some ? static_cast<std::int16_t>(v->cost_today) : 0, ui::number_format::grey_signed, r[2]);
  label(6, r[3]);
  value(some ? static_cast<std::int16_t>(v->income_today) : 0, ui::number_format::grey_signed, r[4]);
}

void draw_vehicle_info(WindowContext& ctx, const sim::transport::Vehicle* v, std::int32_t x, std::int32_t y,
                       std::int32_t economy_y) {
  draw_vehicle_values(ctx, v, 0, x, y, kOffMap, true);
  // A negative economy_y leaves out the second page.
  if (economy_y >= 0) draw_vehicle_values(ctx, v, 1, x, economy_y, kOffMap, true);
}

// One record for the whole program, created on first use. Callers get a reference, so their
// changes persist.
VehicleSelections& selections() {
  static VehicleSelections record;
  return record;
}

ScheduleSelection& schedule_selection() {
  static ScheduleSelection record;
  return record;
}

// Assigns into the existing records, so references obtained earlier stay valid and see the
// defaults.
void reset_vehicle_ui_memory() {
  selections() = VehicleSelections{};
  schedule_selection() = ScheduleSelection{};
}

}  // namespace vlk::app::tools
