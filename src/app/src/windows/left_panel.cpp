// The left submenus of the map screen: the upper panel with the transport tools and the lower
// panel with either the building tools (BAUEN) or the project tools (PROJEKT). The window paints
// the open picture of its submenu and lays a grid of tool cells over it; a cell opens the registry
// row of its tool, the other lower tab switches the submenu in place and its own tab closes it.
#include <algorithm>
#include <memory>
#include <string_view>

#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/map_screen.hpp>
#include <vlk/ui/picture_source.hpp>

#include "../tools/draw_pause.hpp"

namespace vlk::app::factory {
namespace {

using render::Rect;

constexpr std::uint16_t kUpperTab = 128;
constexpr std::uint16_t kBuildTab = 130;
constexpr std::uint16_t kProjectTab = 131;
constexpr std::uint16_t kFirstTool = 256;
constexpr std::uint16_t kLastTool = 283;
constexpr std::uint16_t kTabHover = 11;

// Draws a picture of the desktop's picture source stretched by `ext`; the rectangle it covers, or
// an empty one (logged) when the source lacks the picture.
Rect draw(ui::Desktop& desktop, std::string_view name, const ui::Extension& ext) {
  ui::PictureSource* source = desktop.resources().pictures;
  const formats::IndexedImage* image = source != nullptr ? source->picture(name) : nullptr;
  if (image == nullptr) {
    VLK_LOG_ERROR("app", "left panel: picture {} is not available", name);
    return {};
  }
  ui::draw_picture_extended(desktop.canvas(), *image, ext);
  return {ext.at.x, ext.at.y, static_cast<std::int32_t>(image->width) + std::max(0, ext.extra.w),
          static_cast<std::int32_t>(image->height) + std::max(0, ext.extra.h)};
}

// A column of `rows` tool cells 101 x 18 from (21, y0), `gap` rows apart, answering kind + 246 on.
ui::HitEntry tool_cells(std::int32_t kind, std::int32_t rows, std::int32_t gap, std::int32_t y0) {
  ui::HitEntry e;
  e.kind = kind;
  e.flags = ui::kHoverSwap;
  e.columns = 1;
  e.cell_w = 101;
  e.rows = rows;
  e.cell_h = 18;
  e.gap_y = gap;
  e.x0 = 21;
  e.y0 = y0;
  return e;
}

class LeftPanelWindow final : public GameWindow {
 public:
  explicit LeftPanelWindow(const WindowEntry& row)
      : entry_(&row), upper_(row.event == kUpperTab), lower_event_(row.event == kProjectTab ? kProjectTab : kBuildTab) {}

  Step open(WindowContext& ctx) override {
    demolish_ = ctx.demolish_tool();
    layout_ = layout(ctx);
    build_tables(ctx);
    paint(ctx);
    VLK_LOG_DEBUG("app", "left panel '{}' open", entry_->name);
    return Step::keep;
  }

  Step on_event(WindowContext& ctx, std::uint16_t code) override {
    if (code >= kFirstTool && code <= kLastTool) {
      if (const WindowEntry* tool = find_window(Trigger::tool, code)) {
        VLK_LOG_DEBUG("app", "left panel '{}': cell -> tool event {:#x} ({})", entry_->name, code, tool->name);
        ctx.open_window(tool->name);
      } else {
        VLK_LOG_WARN("app", "left panel '{}': tool event {:#x} is not registered", entry_->name, code);
      }
      return Step::keep;
    }
    if (upper_) return code == kUpperTab ? Step::close : Step::keep;
    if (code != kBuildTab && code != kProjectTab) return Step::keep;
    if (code == lower_event_) return Step::close;
    lower_event_ = code;
    layout_ = layout(ctx);
    build_tables(ctx);
    paint(ctx);
    ctx.redraw_map();
    return Step::keep;
  }

  void on_map_redrawn(WindowContext& ctx) override { paint(ctx); }

  void close(WindowContext& ctx) override {
    layout_ = layout(ctx);
    ui::Desktop& desktop = ctx.desktop();
    {
      const tools::DrawPause pause(desktop);
      if (upper_) {
        draw(desktop, "MENUC1A.256", ui::Extension{.at = layout_.upper_panel});
      } else {
        draw(desktop, lower_event_ == kProjectTab ? "MENUC4A.256" : "MENUC3A.256", layout_.lower_panel);
      }
    }
    GameWindow::close(ctx);
  }

  bool modal() const override { return false; }
  bool shrinks_map_view() const override { return true; }
  std::vector<Rect> drawn_rects() const override { return {box_}; }

 private:
  static ui::MapScreenLayout layout(WindowContext& ctx) {
    return ui::compute_map_screen_layout(ctx.desktop().canvas().framebuffer().size(), ctx.satellite_stage());
  }

  bool demolish_row() const {
    return demolish_ && !upper_ && lower_event_ == kBuildTab && ui::demolish_row_fits(layout_);
  }

  void build_tables(WindowContext& ctx) {
    close_fmt_windows(ctx);
    const std::int32_t edge = ctx.full_edge_hits() ? 0 : 2;
    ui::HitTable table;
    if (upper_) {
      table.push_back(ui::make_box(1, kUpperTab, edge, 16, 15, 230, kTabHover));
      table.push_back(tool_cells(10, 10, 1, 26));
    } else {
      const std::int32_t bottom = layout_.lower_panel.extra.h + 447;
      table.push_back(ui::make_box(1, kBuildTab, edge, 232, 15, 335, kTabHover));
      table.push_back(ui::make_box(1, kProjectTab, edge, 337, 15, bottom, kTabHover));
      if (lower_event_ == kBuildTab) {
        table.push_back(tool_cells(20, 10, 1, 249));
        if (demolish_row()) table.push_back(tool_cells(37, 1, 1, 439));
      } else {
        table.push_back(tool_cells(30, 5, 3, 249));
        table.push_back(tool_cells(35, 2, 3, 376));
      }
    }
    table.push_back(ui::HitEntry{});
    add_hit_table(std::move(table));
  }

  void paint(WindowContext& ctx) {
    ui::Desktop& desktop = ctx.desktop();
    const tools::DrawPause pause(desktop);
    if (upper_) {
      box_ = draw(desktop, "MENUC1B.256", ui::Extension{.at = layout_.upper_panel});
      return;
    }
    box_ = draw(desktop, lower_event_ == kProjectTab ? "MENUC4B.256" : "MENUC3B.256", layout_.lower_panel);
    if (!demolish_row()) return;
    ui::PictureSource* source = desktop.resources().pictures;
    const formats::IndexedImage* menu = source != nullptr ? source->picture("MENUC3B.256") : nullptr;
    if (menu != nullptr) {
      ui::draw_demolish_row(desktop.canvas(), *menu, text_utf8(Text::demolish_row, ctx.language()));
    }
  }

  const WindowEntry* entry_;
  bool upper_;
  std::uint16_t lower_event_;
  bool demolish_ = false;
  ui::MapScreenLayout layout_{};
  Rect box_{};
};

}  // namespace

std::unique_ptr<GameWindow> left_panel(const WindowEntry& row) { return std::make_unique<LeftPanelWindow>(row); }

}  // namespace vlk::app::factory
