// The game-speed window of the System menu: a slider of 41 positions for the speeds 0 to 80 in
// steps of 2 and two step buttons; in the Modern presentation the slider can also be dragged and
// turned with the mouse wheel.
#include <algorithm>
#include <cstdint>
#include <memory>

#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/system_services.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/hit.hpp>

#include "system_draw.hpp"

namespace vlk::app::factory {
namespace {

constexpr std::uint16_t kEvent = 165;
constexpr std::uint32_t kWindow = 10;
constexpr render::Size kSize{240, 64};
constexpr std::uint16_t kSlower = 1000;
constexpr std::uint16_t kFaster = 1001;
// The slider cells answer with the codes 256 to 296, one for each position.
constexpr std::uint16_t kFirstCell = 256;
constexpr int kPositions = 41;
constexpr int kMaxSpeed = 80;
constexpr std::int32_t kSliderX = 38;
constexpr std::int32_t kSliderTop = 28;
constexpr std::int32_t kSliderBottom = 44;
constexpr std::uint8_t kIdle = 11;
constexpr std::uint8_t kHot = 183;
constexpr std::uint8_t kStopped = 204;
constexpr std::uint8_t kChosen = 187;

// The speed is kept only in the settings. Buttons, cells, wheel and drag all go through apply(),
// and the slider is then drawn from the stored value.
class SpeedWindow : public GameWindow {
 public:
  Step open(WindowContext& ctx) override {
    sys_ = ctx.system();
    if (sys_ == nullptr) {
      VLK_LOG_ERROR("app", "speed window: the app offers no System services");
      return Step::close;
    }
    at_ = sys_->menu_window_position(kEvent, kSize);
    sys_->cover_system_menu();
    set_hit_offset(at_);
    draw_fmt(ctx, kWindow, at_, 0);
    modern_ = !sys_->settings().extras.classic_canvas;
    ui::HitEntry grid;
    grid.kind = 10;  // the cells answer 256 + column
    grid.columns = kPositions;
    grid.rows = 1;
    grid.cell_h = 17;
    grid.y0 = kSliderTop;
    if (modern_) {
      // Modern cells are 4 wide without gaps and start one pixel before the bars, so columns 37 to
      // 200 all answer. The Classic cells below cover just the 3 pixels of each bar, and the gaps
      // between them do not respond.
      grid.x0 = kSliderX - 1;
      grid.cell_w = 4;
    } else {
      grid.x0 = kSliderX;
      grid.cell_w = 3;
      grid.gap_x = 1;
    }
    add_hit_table({grid, ui::HitEntry{}});
    draw_slider(ctx);
    return Step::keep;
  }

  Step on_event(WindowContext& ctx, std::uint16_t code) override {
    const int speed = sys_->settings().speed;
    if (code == kSlower) {
      apply(ctx, speed - 2);
    } else if (code == kFaster) {
      apply(ctx, speed + 2);
    } else if (code >= kFirstCell && code < kFirstCell + kPositions) {
      // A press on a cell also starts a drag, which on_poll() carries on until the button is
      // released.
      if (modern_) drag_.which_ = 0;
      // Code 266 is cell 10 and gives speed 20.
      apply(ctx, 2 * (code - kFirstCell));
    }
    return Step::keep;
  }

  Step on_wheel(WindowContext& ctx, int notches, render::Point pointer) override {
    if (!modern_ || notches == 0) return Step::keep;
    // The wheel counts only over the window itself; the right and bottom limits are already
    // outside.
    if (pointer.x < at_.x || pointer.y < at_.y || pointer.x >= at_.x + kSize.w || pointer.y >= at_.y + kSize.h) {
      return Step::keep;
    }
    apply(ctx, sys_->settings().speed + 2 * notches);
    return Step::keep;
  }

  void on_poll(WindowContext& ctx) override {
    const ui::InputRouter& input = ctx.desktop().input();
    const render::Point p = input.position();
    bool hot = false;
    if (modern_) {
      // During a drag the slider stays highlighted even when the pointer leaves it.
      hot = drag_.which_ >= 0 || (p.x >= at_.x + kSliderX - 1 && p.x <= at_.x + 200 && p.y >= at_.y + kSliderTop &&
                                  p.y <= at_.y + kSliderBottom);
    }
    // Redraws only when the highlight changes, not at every poll.
    if (hot != hot_) {
      hot_ = hot;
      redraw(ctx);
    }
    if (drag_.which_ < 0) return;
    if (!input.left_down()) {
      drag_.which_ = -1;
      return;
    }
    const std::int32_t x = p.x - at_.x;
    // Pointers beyond either end hold the first or last cell. In between, x = 77 gives (77 - 37) /
    // 4 = 10, the same cell a click there would hit.
    const int cell = x < kSliderX ? 0 : x >= 197 ? kPositions - 1 : (x - (kSliderX - 1)) / 4;
    // A pointer resting on one cell must not report changed settings and redraw at every poll.
    if (2 * cell != sys_->settings().speed) {
      VLK_LOG_TRACE("app", "speed window: drag to cell {}", cell);
      apply(ctx, 2 * cell);
    }
  }

 private:
  void apply(WindowContext& ctx, int speed) {
    // The new speed has to be stored before the redraw, because draw_slider() reads it back from
    // the settings.
    sys_->set_speed(speed);
    sys_->settings_changed();
    redraw(ctx);
  }

  void redraw(WindowContext& ctx) {
    const ui::CursorPause pause(ctx.desktop());
    sysui::redraw_fmt(ctx, kWindow, at_);
    // Drawn after the window, which would otherwise cover the bars.
    draw_slider(ctx);
  }

  void draw_slider(WindowContext& ctx) {
    ui::Canvas& canvas = ctx.desktop().canvas();
    const int speed = sys_->settings().speed;
    // The clamp keeps one of the 41 bars chosen whatever the setting holds; an odd speed such as
    // 41 falls on the lower bar, 20.
    const int chosen = std::clamp(speed, 0, kMaxSpeed) / 2;
    // The highlight wins over the colour for a stopped game.
    const std::uint8_t colour = hot_ ? kHot : speed <= 0 ? kStopped : kChosen;
    for (int i = 0; i < kPositions; ++i) {
      const std::int32_t x = at_.x + kSliderX + 4 * i;
      const std::uint8_t ink = i == chosen ? colour : kIdle;
      canvas.box(x, at_.y + kSliderTop, x + 2, at_.y + kSliderBottom, ink);
      // Ticks are 2 pixels long, and 3 at the chosen bar and at every fifth one, that is every 10
      // units of speed.
      const std::int32_t tick = i == chosen || i % 5 == 0 ? 3 : 2;
      canvas.line(x + 1, at_.y + 47, x + 1, at_.y + 46 + tick, ink);
    }
  }

  SystemServices* sys_ = nullptr;
  render::Point at_{};
  bool modern_ = false;
  bool hot_ = false;
  sysui::SliderDrag drag_{};
};

}  // namespace

std::unique_ptr<GameWindow> speed(const WindowEntry&) { return std::make_unique<SpeedWindow>(); }

}  // namespace vlk::app::factory
