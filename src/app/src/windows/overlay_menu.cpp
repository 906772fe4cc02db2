// The OVERLAY menu of the Modern presentation: six entries, one per overlay kind, each with the
// kind's name and, for the five real overlays, five swatches of the overlay's first colour
// levels. The overlay on show is marked; clicking an entry chooses it and closes the menu, and
// the choice is handed to the map view as the menu closes.
#include <algorithm>
#include <optional>

#include <vlk/app/map_overlay.hpp>
#include <vlk/app/rules/rule_window.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app::factory {
namespace {

using render::OverlayKind;

constexpr std::uint32_t kWindowId = 2135;
constexpr std::uint32_t kWidth = 198;
constexpr std::uint32_t kHeight = 120;
constexpr int kKinds = 6;
constexpr int kEntryX = 40;
constexpr int kEntryY = 6;
constexpr int kEntryStep = 18;
constexpr int kEntryW = 152;
constexpr int kEntryH = 17;
constexpr int kSwatches = 5;
constexpr int kSwatchStep = 6;
constexpr int kSwatchTop = 8;
constexpr int kSwatchBottom = 20;
constexpr std::int32_t kMenuY = 282;
constexpr std::int32_t kEdgeGap = 246;
constexpr std::uint16_t kFirstCode = 1000;

formats::FmtWindow menu_window(Language language) {
  formats::FmtWindow window;
  window.id = kWindowId;
  window.width = kWidth;
  window.height = kHeight;
  for (int k = 0; k < kKinds; ++k) {
    formats::FmtRecord r;
    r.type = 'c';
    r.kind = formats::FmtKind::button;
    r.numbers = {kEntryX, kEntryY + kEntryStep * k, kEntryW, kEntryH};
    r.text = to_game_text(overlay_name(static_cast<OverlayKind>(k), language));
    window.records.push_back(std::move(r));
  }
  return window;
}

class OverlayMenu final : public GameWindow {
 public:
  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  void close(WindowContext& ctx) override;

 private:
  void draw_swatches(WindowContext& ctx, const formats::Palette& palette) const;

  formats::FmtWindow window_;
  render::Point at_{};
  OverlayKind current_ = OverlayKind::none;
  std::optional<OverlayKind> chosen_;
};

Step OverlayMenu::open(WindowContext& ctx) {
  if (ctx.session() == nullptr) {
    VLK_LOG_DEBUG("app", "overlay menu: no running game");
    return Step::close;
  }
  current_ = ctx.overlay_kind();
  window_ = menu_window(ctx.language());
  at_ = {std::max(0, ctx.panel_right_edge(ctx.panel_window()) - kEdgeGap), kMenuY};
  set_hit_offset(at_);
  draw_fmt(ctx, window_, at_, 0);
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause cursor(desktop);
  sysui::paint_chosen(desktop.canvas(), desktop.resources().fonts, window_, at_,
                      static_cast<std::size_t>(current_));
  if (const formats::Palette* palette = ctx.screen_palette()) draw_swatches(ctx, *palette);
  return Step::keep;
}

void OverlayMenu::draw_swatches(WindowContext& ctx, const formats::Palette& palette) const {
  ui::Canvas& canvas = ctx.desktop().canvas();
  for (int k = 1; k < kKinds; ++k) {
    const std::int32_t top = at_.y + kEntryStep * k + kSwatchTop;
    for (int j = 1; j <= kSwatches; ++j) {
      const std::uint8_t ink = nearest_palette_entry(palette, render::overlay_colour(static_cast<OverlayKind>(k), j));
      const std::int32_t x = at_.x + kSwatchStep * j;
      canvas.box(x, top, x + kSwatchStep - 1, at_.y + kEntryStep * k + kSwatchBottom, ink);
    }
  }
}

Step OverlayMenu::on_event(WindowContext&, std::uint16_t code) {
  if (code < kFirstCode || code >= kFirstCode + kKinds) return Step::keep;
  chosen_ = static_cast<OverlayKind>(code - kFirstCode);
  return Step::close;
}

void OverlayMenu::close(WindowContext& ctx) {
  close_fmt_windows(ctx);
  if (!chosen_ || *chosen_ == current_) return;
  VLK_LOG_INFO("app", "overlay menu: {}", overlay_id(*chosen_));
  ctx.set_overlay_kind(*chosen_);
}

}  // namespace

std::unique_ptr<GameWindow> overlay_menu(const WindowEntry&) { return std::make_unique<OverlayMenu>(); }

}  // namespace vlk::app::factory
