/*
 * Runs the tool windows that place and remove buildings on the map, supplies the price box of
 * build tools in general, and picks the tool class for a window event. A button or key changes a
 * choice in one static Memory, then draw_state repaints the marks and on_cursor the preview.
 * on_cursor and on_press derive the command from the pointed cell in the same way, so the preview
 * matches what a press sends. The choices outlive the windows; set_building_choices and
 * building_choices carry them in and out, storey counts excepted.
 */
#include <vlk/app/tools/building_tools.hpp>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/sim/city/buildings.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>
#include <vlk/ui/tile_pictures.hpp>
#include <vlk/world/exe_tables.hpp>
#include <vlk/world/game_tables.hpp>

namespace vlk::app::tools {
namespace {

using render::Point;
using sim::cmd::Command;

constexpr std::int32_t kFirstTool = 10;
// Indexed by tool - kFirstTool: tool 12 has kCounts[2] = 9 variants, with the icons 1002 to 1010.
constexpr std::array<std::int32_t, 8> kCounts{2, 4, 9, 6, 5, 8, 3, 9};
constexpr std::int32_t kGroups = 3;
constexpr std::uint16_t kFirstIcon = 1002;
// These ids overlap the icons of tools with more than five variants, so on_button tests the tool
// as well as the range.
constexpr std::uint16_t kStoreyButton = 1007;
constexpr std::uint16_t kGroupButton = 1012;
constexpr std::size_t kTowerEntry = 8;
constexpr std::uint8_t kGrey = 11;
constexpr std::uint8_t kBlack = 187;
constexpr std::uint8_t kWhite = 191;
// One cache key per office type for the row pictures; the contents do not matter.
constexpr std::array<std::uint8_t, 15> kRowKeys{};

// The player's choices, counted from 0. In words, which has one entry per office group and row, 0
// means that no storey count has been set yet.
struct Memory {
  std::array<std::int32_t, 10> variants{};
  std::int32_t group = 0;
  std::array<std::int32_t, 15> words{};
};

// One instance for the whole program, made at the first call, so a tool opened again starts with
// the last choice.
Memory& memory() {
  static Memory m;
  return m;
}

bool is_variant_tool(std::int32_t tool) { return tool >= kFirstTool && tool < kFirstTool + 8; }

// The highest value a saved choice may take: the variants of tools 10 to 17, the office row, and
// entry 9, which no tool uses.
std::int32_t choice_limit(std::size_t k) {
  if (k < kCounts.size()) return kCounts[k] - 1;
  if (k == kTowerEntry) return kTowerRows - 1;
  return 0;
}

std::size_t word_index(std::int32_t group, std::int32_t row) {
  // The clamp keeps a bad group or row inside the 15 words.
  return static_cast<std::size_t>(std::clamp(group * kTowerRows + row, 0, 14));
}

// The chosen variant of tools 10 to 18: the icon of tools 10 to 17, the office row of tool 18.
std::int32_t& variant_slot(std::int32_t tool) {
  // The tool must be one of 10 to 18, as another would index outside the array; callers test that
  // first.
  return memory().variants[tool == kTowerTool ? kTowerEntry : static_cast<std::size_t>(tool - kFirstTool)];
}

std::int32_t variant_of(std::int32_t tool) {
  if (!is_variant_tool(tool) && tool != kTowerTool) return 0;
  return variant_slot(tool);
}

std::int32_t group_of(std::int32_t tool) { return tool == kTowerTool ? memory().group : 0; }

// The cells of a footprint `width` cells wide and `rows` rows deep from `cell`.
void add_block(std::vector<ScreenCell>& cells, ScreenCell cell, std::int32_t width, std::int32_t rows) {
  // The given cell comes first, then the rest of its row in direction 3; further rows follow in
  // direction 5.
  for (std::int32_t i = 0; i < rows; ++i) {
    const ScreenCell row = step(cell, 5, i);
    for (std::int32_t j = 0; j < width; ++j) cells.push_back(step(row, 3, j));
  }
}

// One class serves all the building tools. tool() selects the variants, and a tool without any
// uses variant 0 and group 0. Only the office tool has groups, storeys and row pictures.
class BuildingToolWindow final : public BuildToolWindow {
 public:
  explicit BuildingToolWindow(const WindowEntry& row) : BuildToolWindow(row, 3) {}

  bool placeable() const override { return true; }
  bool ctrl_removes() const override { return true; }
  bool supports_build_over() const override { return true; }
  bool cycle_variant(WindowContext& ctx, int dir) override;
  // A freshly drawn window has lost its row pictures. No group is -1, so the next draw_state
  // paints them again.
  void on_window_drawn(WindowContext&) override { rows_group_ = -1; }
  void draw_state(WindowContext& ctx) override;
  void on_button(WindowContext& ctx, std::uint16_t id) override;
  void on_mode(WindowContext& ctx) override { on_cursor(ctx, cursor_cell()); }
  void on_press(WindowContext& ctx, ScreenCell cell) override;
  void on_cursor(WindowContext& ctx, std::optional<ScreenCell> cell) override;

 private:
  Command command(WindowContext& ctx, ScreenCell cell);
  ScreenCell snap(WindowContext& ctx, ScreenCell cell);
  std::vector<ScreenCell> footprint(WindowContext& ctx, ScreenCell cell) const;
  void changed(WindowContext& ctx, const char* how);
  void draw_row_pictures(WindowContext& ctx);
  void draw_storeys(WindowContext& ctx);

  std::int32_t rows_group_ = -1;
};

Command BuildingToolWindow::command(WindowContext& ctx, ScreenCell cell) {
  const std::int32_t t = tool();
  const std::int32_t variant = variant_of(t);
  const std::int32_t group = group_of(t);
  const std::int32_t level = view_level(ctx);
  // The order sets the precedence: removing beats reserving, and reserving beats building over
  // when both are held. Only the office tool passes a storey count; the others pass 0.
  if (remove_mode()) return sim::cmd::BuildingRemove{t, variant, group, cell.x, cell.ys, level};
  const std::int32_t storeys = t == kTowerTool ? office_storeys(ctx.city_model(), group, variant) : 0;
  if (ctx.reserve_held()) return sim::cmd::BuildingReserve{t, variant, group, storeys, cell.x, cell.ys, level};
  if (ctx.build_over_held()) return sim::cmd::BuildingReplace{t, variant, group, storeys, cell.x, cell.ys, level};
  return sim::cmd::BuildingPlace{t, variant, group, storeys, cell.x, cell.ys, level};
}

ScreenCell BuildingToolWindow::snap(WindowContext& ctx, ScreenCell cell) {
  const sim::city::City* city = ctx.city_model();
  if (city == nullptr) return cell;
  // The cell may move, depending on tool, variant and mode. Preview and press both go through here
  // and so name the same cell.
  const sim::transport::Cell c =
      sim::city::tool_cursor(*city, tool(), variant_of(tool()), remove_mode(), cell.x, cell.ys, view_level(ctx));
  return {c.x, c.y};
}

std::vector<ScreenCell> BuildingToolWindow::footprint(WindowContext& ctx, ScreenCell cell) const {
  const sim::city::City* city = ctx.city_model();
  if (city == nullptr) return {cell};
  using sim::city::BuildingClass;
  const sim::city::BuildingKind kind = sim::city::building_kind(*city, tool(), variant_of(tool()), group_of(tool()));
  std::vector<ScreenCell> cells;
  switch (kind.cls) {
    case BuildingClass::footprint:
    case BuildingClass::pieces: {
      if (kind.id <= 167) return {cell};
      // The size byte holds the width in its high half and the depth in its low half, with 15
      // standing for 16: 0x23 is 2 wide and 3 deep, 0xF4 is 16 wide and 4 deep.
      const std::uint8_t size = sim::city::building_table_u8(*city, 13932u + static_cast<unsigned>(kind.id));
      const auto nibble = [](std::int32_t n) { return n == 15 ? 16 : n; };
      add_block(cells, cell, nibble(size >> 4), nibble(size & 15));
      return cells;
    }
    case BuildingClass::ski: {
      cells.push_back(cell);
      const std::array<std::int32_t, 3> dirs = kind.id == 0 ? std::array{3, 5, 7} : std::array{5, 3, 1};
      // Each step starts from the cell added last, so the order of the directions shapes the
      // four-cell figure.
      for (const std::int32_t d : dirs) cells.push_back(step(cells.back(), d, 1));
      return cells;
    }
    case BuildingClass::water_small: add_block(cells, cell, 2, 2); return cells;
    case BuildingClass::water_large: add_block(cells, cell, 4, 4); return cells;
    case BuildingClass::port: add_block(cells, cell, 3, 3); return cells;
    default: return {cell};
  }
}

void BuildingToolWindow::on_cursor(WindowContext& ctx, std::optional<ScreenCell> cell) {
  if (!cell) {
    show_no_cell(ctx);
    return;
  }
  const ScreenCell at = snap(ctx, *cell);
  std::vector<ScreenCell> cells = footprint(ctx, at);
  Command cmd = command(ctx, at);
  // This takes the cell under the pointer, not the snapped one. A plan replaces both outline and
  // command, and it must hold a command, since that is dereferenced without a test here and in
  // on_press.
  if (std::optional<sim::cmd::DemolishPlan> plan = category_removal(ctx, *cell)) {
    cells = plan_cells(*plan);
    cmd = *plan->command;
  }
  show_outline(ctx, cells);
  const sim::cmd::Result r = ctx.check(cmd);
  using sim::cmd::Reason;
  // With these reasons the amount is shown as a price, so a building the player cannot afford
  // still shows its cost. Any other refusal shows the dash.
  const bool priced = r.reason == Reason::none || r.reason == Reason::cannot_afford ||
                      r.reason == Reason::catalogue_full || r.reason == Reason::no_materials;
  show_price_or_dash(ctx, priced ? std::optional<std::int32_t>(r.amount) : std::nullopt);
  show_ghost(ctx, cmd, remove_mode(), cells);
}

void BuildingToolWindow::on_press(WindowContext& ctx, ScreenCell cell) {
  const std::optional<sim::cmd::DemolishPlan> plan = category_removal(ctx, cell);
  const Command cmd = plan ? *plan->command : command(ctx, snap(ctx, cell));
  build(ctx, cmd);
  // The map may have changed under a pointer that has not moved, so the preview is worked out
  // again.
  on_cursor(ctx, cursor_cell());
}

void BuildingToolWindow::on_button(WindowContext& ctx, std::uint16_t id) {
  const std::int32_t t = tool();
  Memory& m = memory();
  // The last id is included: tool 10 has two variants and takes 1002 and 1003.
  if (is_variant_tool(t) && id >= kFirstIcon && id <= kFirstIcon + kCounts[static_cast<std::size_t>(t - kFirstTool)] - 1) {
    variant_slot(t) = id - kFirstIcon;
  } else if (t == kTowerTool && id >= kGroupButton && id < kGroupButton + kGroups) {
    m.group = id - kGroupButton;
  } else if (t == kTowerTool && id >= kFirstIcon && id < kFirstIcon + kTowerRows) {
    variant_slot(t) = id - kFirstIcon;
  } else if (t == kTowerTool && id >= kStoreyButton && id < kStoreyButton + kTowerRows) {
    const std::int32_t row = id - kStoreyButton;
    // A storey button also selects its row, even when the count below stays as it is.
    variant_slot(t) = row;
    const sim::city::City* city = ctx.city_model();
    const std::int32_t limit = office_storey_limit(city, m.group, row);
    // The count goes up by one and wraps after the limit: with a limit of 4, 3 becomes 4 and 4
    // becomes 1. A limit of 0 must stay out, as the modulo would divide by zero.
    if (city != nullptr && limit != 0) {
      const std::int32_t current = office_storeys(city, m.group, row);
      m.words[word_index(m.group, row)] = current % limit + 1;
    }
  } else {
    VLK_LOG_TRACE("app", "tool {}: button {:#x} ignored", t, id);
    return;
  }
  VLK_LOG_DEBUG("app", "building tool {}: variant {} group {}", t, variant_of(t), group_of(t));
  draw_state(ctx);
  on_cursor(ctx, cursor_cell());
}

bool BuildingToolWindow::cycle_variant(WindowContext& ctx, int dir) {
  const std::int32_t t = tool();
  std::int32_t count = 0;
  if (is_variant_tool(t)) count = kCounts[static_cast<std::size_t>(t - kFirstTool)];
  if (t == kTowerTool) count = kTowerRows;
  // Tools without a choice leave here, which also keeps the modulo below off zero and variant_slot
  // inside its range.
  if (count < 2) return false;
  std::int32_t& v = variant_slot(t);
  // The second modulo lifts a negative remainder: with 4 variants, a step of -1 from 0 gives -1
  // and then 3.
  v = ((v + dir) % count + count) % count;
  VLK_LOG_DEBUG("app", "building tool {}: variant {} by key", t, v);
  draw_state(ctx);
  on_cursor(ctx, cursor_cell());
  return true;
}

void BuildingToolWindow::draw_state(WindowContext& ctx) {
  const std::int32_t t = tool();
  // This comes first because show_price_or_dash draws no dash until the height of the price box is
  // known.
  locate_price_box(ctx);
  mark_buttons(ctx, mode_button(), 0, 1);
  if (is_variant_tool(t)) {
    const std::int32_t count = kCounts[static_cast<std::size_t>(t - kFirstTool)];
    // Positions 0 and 1 are the mode buttons and the variants follow from 2, so two variants take
    // 2 and 3.
    mark_buttons(ctx, static_cast<std::uint16_t>(kFirstIcon + variant_of(t)), 2, static_cast<std::size_t>(count + 1));
  }
  if (t == kTowerTool) {
    // The pictures depend on the group alone, so a new row or storey count does not repaint them.
    if (rows_group_ != memory().group) {
      draw_row_pictures(ctx);
      rows_group_ = memory().group;
    }
    mark_buttons(ctx, static_cast<std::uint16_t>(kGroupButton + memory().group), 12, 14);
    mark_buttons(ctx, static_cast<std::uint16_t>(kFirstIcon + variant_of(t)), 2, 6);
    draw_storeys(ctx);
  }
  // The dash stands until on_cursor, which on_button and cycle_variant call next, finds a price.
  show_price_or_dash(ctx, std::nullopt);
}

// The storey count and the limit of each office row, four times each (the floors drawn), with the
// font's storey mark after them.
void BuildingToolWindow::draw_storeys(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr) return;
  const ui::CursorPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  const sim::city::City* city = ctx.city_model();
  const std::int32_t group = memory().group;
  const auto draw = [&](std::int32_t value, std::int32_t y) {
    canvas.glyph_inverse(*font, 0x60, dx() + 112, y, kGrey, 14, kBlack);
    const std::string cells = ui::number_cells(value, 2, ui::number_format::count);
    const auto n = static_cast<std::int32_t>(cells.size());
    // Digits are painted from the right leftwards. At least two cells are filled, so that a short
    // number clears the old tens: 8 after 12 draws a blank over the 1.
    for (std::int32_t i = 0; i < std::max(n, 2); ++i) {
      const auto ch = static_cast<std::uint8_t>(i < n ? cells[static_cast<std::size_t>(n - 1 - i)] : ' ');
      canvas.glyph_inverse(*font, ch, dx() + 104 - 8 * i, y, kGrey, 14, kBlack);
    }
  };
  for (std::int32_t r = 0; r < kTowerRows; ++r) {
    // The count sits 18 pixels above the limit: row 0 uses 119 and 137, row 1 uses 166 and 184.
    const std::int32_t y = 137 + 47 * r;
    draw(office_storeys(city, group, r) * 4, y - 18);
    draw(office_storey_limit(city, group, r) * 4, y);
  }
}

void BuildingToolWindow::draw_row_pictures(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  ui::TilePictures* pictures = desktop.resources().tile_pictures;
  const world::GameTables* tables = ctx.game_tables();
  if (pictures == nullptr || tables == nullptr || tables->picture_windows.empty()) {
    VLK_LOG_DEBUG("app", "office tool: no sprites or tables; row pictures not drawn");
    return;
  }
  const std::span<const world::DgroupWindow> windows = tables->picture_windows;
  // A word that the tables do not hold reads as 0.
  const auto value = [&](std::uint32_t ds) -> std::int32_t { return world::dgroup_i16(windows, ds).value_or(0); };
  const auto table = [&](std::size_t k) -> std::uint8_t {
    return world::dgroup_u8(windows, static_cast<std::uint32_t>(533 + k)).value_or(0);
  };
  const ui::CursorPause pause(desktop);
  for (std::int32_t r = 0; r < kTowerRows; ++r) {
    const std::int32_t n = memory().group * kTowerRows + r;
    // Each row has a box of four 16-bit words, the last one at d: row 0 reads 15992 to 15998, row
    // 1 reads 16000 to 16006. The pairs at 16032 go by n instead, so each group has its own.
    const auto d = static_cast<std::uint32_t>(15998 + 8 * r);
    const auto at = static_cast<std::uint32_t>(16032 + 4 * n);
    const ui::TileCells cells = ui::builtin_picture_cells(n + 60, table);
    const render::Rect box{dx() + 16 + value(d - 6), 16 + value(d - 4), value(d - 2), value(d)};
    pictures->draw(desktop.canvas(), &kRowKeys[static_cast<std::size_t>(n)], n + 572, value(at), value(at + 2), cells,
                   box);
  }
}

}  // namespace

BuildToolWindow::BuildToolWindow(const WindowEntry& row, std::int32_t cell_dy)
    : MapToolWindow(row), fmt_id_(row.fmt_id), cell_dy_(cell_dy) {
  set_price_cell(kPriceLastCell, cell_dy);
}

void BuildToolWindow::set_price_y(std::int32_t y) {
  // The dash is placed by price_y_ and the price by the value handed to set_price_box_y, so the
  // two must change together.
  price_y_ = y;
  set_price_box_y(y);
}

void BuildToolWindow::locate_price_box(WindowContext& ctx) {
  if (price_y_ >= 0) return;
  const formats::T6Fmt* table = ctx.desktop().resources().fmt;
  if (table == nullptr) return;
  try {
    const formats::FmtWindow& window = table->window(static_cast<std::size_t>(std::max(fmt_id_, 0)));
    for (const formats::FmtRecord& r : window.records) {
      // The price box is the first 'D' record without text, and its second number is y. A title is
      // passed over because it has text.
      if (r.type == 'D' && r.text.empty() && r.numbers.size() >= 2) {
        set_price_y(r.numbers[1]);
        return;
      }
    }
  } catch (const std::exception& e) {
    // The tool goes on without a price box. price_y_ stays negative, so the next draw_state
    // searches again.
    VLK_LOG_ERROR("app", "tool {}: window {} has no readable records ({})", tool(), fmt_id_, e.what());
  }
  VLK_LOG_WARN("app", "tool {}: window {} has no price box", tool(), fmt_id_);
}

void BuildToolWindow::show_price_or_dash(WindowContext& ctx, std::optional<std::int32_t> price) {
  if (price) {
    show_price(ctx, *price, 11, std::nullopt);
    return;
  }
  ui::Desktop& desktop = ctx.desktop();
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr || price_y_ < 0) return;
  const ui::CursorPause pause(desktop);
  // A box at y 33 with a cell_dy_ of 3 puts the dash at 52.
  const std::int32_t y = price_y_ + 16 + cell_dy_;
  desktop.canvas().glyph_inverse(*font, '-', dx() + kPriceLastCell, y, kWhite, 14, 0);
  // The dash and ten blanks cover 11 cells, the same 11 that show_price is given, so no digit of
  // an earlier price is left.
  for (std::int32_t i = 1; i <= 10; ++i) {
    desktop.canvas().glyph_inverse(*font, ' ', dx() + kPriceLastCell - 8 * i, y, kWhite, 14, 0);
  }
}

void BuildToolWindow::show_no_cell(WindowContext& ctx) {
  show_outline(ctx, {});
  show_lines(ctx, {});
  show_price_or_dash(ctx, std::nullopt);
}

void BuildToolWindow::show_removal_price(WindowContext& ctx, std::optional<std::int32_t> price) {
  show_price_or_dash(ctx, price);
}

std::int32_t building_variant_count(std::int32_t tool) {
  // The office tool gets 0 here, although cycle_variant steps through its rows.
  return is_variant_tool(tool) ? kCounts[static_cast<std::size_t>(tool - kFirstTool)] : 0;
}

void set_building_choices(const ToolChoices& choices) {
  Memory& m = memory();
  for (std::size_t k = 0; k < m.variants.size(); ++k) {
    const std::int32_t v = choices.variants[k];
    // Each entry is judged on its own: a 2 for tool 10, whose limit is 1, becomes 0 while valid
    // entries keep their values.
    if (v < 0 || v > choice_limit(k)) {
      VLK_LOG_WARN("app", "building tools: saved choice {} = {} out of range; 0 is used", fmt::format("variant {}", k), v);
      m.variants[k] = 0;
    } else {
      m.variants[k] = v;
    }
  }
  if (choices.tower_group < 0 || choices.tower_group >= kGroups) {
    VLK_LOG_WARN("app", "building tools: saved choice {} = {} out of range; 0 is used", "office group",
                 choices.tower_group);
    m.group = 0;
  } else {
    m.group = choices.tower_group;
  }
  const auto& v = m.variants;
  VLK_LOG_DEBUG("app", "building tools start on variants {} {} {} {} {} {} {} {} {} {}, office group {}", v[0], v[1],
                v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], m.group);
}

ToolChoices building_choices() {
  ToolChoices c;
  // The storey counts in words are not handed out, so they last no longer than the running
  // program.
  c.variants = memory().variants;
  c.tower_group = memory().group;
  return c;
}

// This also forgets the storey counts, so office_storeys reads the city's table again.
void reset_building_tool_memory() { memory() = Memory{}; }

std::int32_t office_storeys(const sim::city::City* city, std::int32_t group, std::int32_t row) {
  std::int32_t& word = memory().words[word_index(group, row)];
  if (word != 0) return word;
  std::int32_t v = 0;
  // Two bytes a row and ten a group: group 1, row 2 is at 4066 + 10 + 4 = 4080. Once the word is
  // set, later calls return it without reading the table.
  if (city != nullptr) v = city->tables.u16(static_cast<unsigned>(4066 + 10 * group + 2 * row));
  // A table value of 0 becomes 1, since 0 in words means unset.
  word = v == 0 ? 1 : v;
  return word;
}

std::int32_t office_storey_limit(const sim::city::City* city, std::int32_t group, std::int32_t row) {
  if (city == nullptr) return 0;
  // Nine bytes a row and 45 a group: group 2, row 1 is at 528 + 90 + 9 = 627.
  return city->tables.u8(static_cast<unsigned>(528 + 45 * group + 9 * row));
}

}  // namespace vlk::app::tools

namespace vlk::app::factory {

std::unique_ptr<GameWindow> building_tools(const WindowEntry& row) {
  const std::uint16_t e = row.event;
  // The tests name single events, and an event that matches none of them goes on to tool_session.
  if ((e >= 266 && e <= 274) || e == 278 || e == 279) return std::make_unique<tools::BuildingToolWindow>(row);
  if (e == 275) return tools::make_land_tool(row);
  if (e == 283) return tools::make_demolish_tool(row);
  return tool_session(row);
}

}  // namespace vlk::app::factory
