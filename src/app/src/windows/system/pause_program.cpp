// The pause program of the System menu: the window that arms the programmed pause and sets its
// date field by field, and the banner that shows when the date is reached (or after a message
// with the automatic pause); any input closes the banner.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include <vlk/app/rules/rule_window.hpp>
#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/map_preview.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/system_services.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/desktop.hpp>

#include "system_draw.hpp"

namespace vlk::app::factory {
namespace {

constexpr std::uint16_t kEvent = 166;
constexpr std::uint32_t kWindow = 11;
constexpr std::uint32_t kBanner = 15;
constexpr render::Size kSize{200, 120};
constexpr render::Size kBannerSize{448, 40};
constexpr render::Point kBannerFallback{96, 220};
constexpr std::uint16_t kOff = 1000;
constexpr std::uint16_t kOn = 1001;
constexpr std::uint16_t kLeft = 1002;
constexpr std::uint16_t kRight = 1003;
constexpr std::uint16_t kUp = 1004;
constexpr std::uint16_t kDown = 1005;
// The year is drawn with three digits, so 999 is the largest that keeps the date line at its fixed
// width.
constexpr std::int32_t kMaxYear = 999;
constexpr std::uint8_t kField = 12;
constexpr std::uint8_t kDateInk = 144;
constexpr std::uint8_t kMark = 183;

constexpr std::array<std::string_view, 12> kMonthsDe{"JAN", "FEB", "MAR", "APR", "MAI", "JUN",
                                                     "JUL", "AUG", "SEP", "OKT", "NOV", "DEZ"};
constexpr std::array<std::string_view, 12> kMonthsEn{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Edits the PauseProgram in the shared UI state directly: there is no working copy and no cancel,
// so each press counts at once. on_event() uses sys_ unchecked and relies on an open() that
// returned Step::keep.
class PauseWindow : public GameWindow {
 public:
  // The numbers matter: they are the German order from left to right and also the index into the
  // two mark tables in draw_contents().
  enum class Field : std::uint8_t { day = 0, month = 1, year = 2 };

  Step open(WindowContext& ctx) override {
    sys_ = ctx.system();
    english_ = ctx.window_language(kWindow) == Language::en;
    // Both languages start on the rightmost field, which is the day in English and the year in
    // German.
    field_ = english_ ? Field::day : Field::year;
    // The game state is asked for only when there are both services and a session; otherwise the
    // window closes before it has drawn anything.
    const sim::GameState* state = sys_ != nullptr && ctx.session() != nullptr ? ctx.game_state() : nullptr;
    if (state == nullptr) {
      VLK_LOG_WARN("app", "pause program: needs a running game");
      return Step::close;
    }
    PauseProgram& program = sys_->ui_state().pause;
    // Until the player has changed something, the date follows the game's current date at each
    // opening. The flag stays false here, so merely looking at the window does not freeze the
    // date.
    if (!program.set) {
      program.year = state->year;
      program.month = state->month;
      program.day = state->day;
    }
    at_ = sys_->menu_window_position(kEvent, kSize);
    sys_->cover_system_menu();
    set_hit_offset(at_);
    draw_fmt(ctx, kWindow, at_, 0);
    draw_contents(ctx);
    return Step::keep;
  }

  Step on_event(WindowContext& ctx, std::uint16_t code) override {
    PauseProgram& p = sys_->ui_state().pause;
    // The fields from left to right: day, month, year in German, year, month, day in English.
    const int position = english_ ? 2 - static_cast<int>(field_) : static_cast<int>(field_);
    switch (code) {
      case kOff:
      case kOn:
        p.on = code == kOn;
        // Switching on or off also fixes the date shown, so the next opening does not replace it
        // with the game's date.
        p.set = true;
        break;
      case kLeft:
      case kRight: {
        // Moves by place on screen and stops at both ends. In English the day is at place 2; left
        // gives place 1, and 2 - 1 turns that back into the month.
        const int to = std::clamp(position + (code == kLeft ? -1 : 1), 0, 2);
        field_ = static_cast<Field>(english_ ? 2 - to : to);
        break;
      }
      case kUp:
      case kDown:
        step(p, code == kUp ? 1 : -1);
        p.set = true;
        break;
      default:
        return Step::keep;
    }
    VLK_LOG_DEBUG("app", "pause program: {} {:03}-{:02}-{:02}", p.on ? "on" : "off", p.year, p.month, p.day);
    // The pointer must stay hidden for both drawing steps below, as redraw_fmt() leaves that to
    // its caller.
    const ui::CursorPause pause(ctx.desktop());
    // The window goes first because it paints over the date and the marks, which draw_contents()
    // then puts back.
    sysui::redraw_fmt(ctx, kWindow, at_);
    draw_contents(ctx);
    return Step::keep;
  }

 private:
  // Day and month wrap round without carrying into the next larger field, while the year stops at
  // its limits. A change of month or year ends with clamp_day(), as the old day may not exist in
  // the new month.
  void step(PauseProgram& p, int delta) const {
    switch (field_) {
      case Field::month:
        // December plus one gives January of the same year. From 31 January, one step up gives
        // month 2, and the day drops to the last of February.
        p.month = p.month + delta > 12 ? 1 : p.month + delta < 1 ? 12 : p.month + delta;
        p.clamp_day();
        break;
      case Field::year:
        p.year = std::clamp(p.year + delta, 1, kMaxYear);
        p.clamp_day();
        break;
      case Field::day: {
        // Negative values are raised to 0 before the cast, since they would turn into huge
        // unsigned numbers.
        const auto last = static_cast<std::int32_t>(sim::days_in_month(static_cast<unsigned>(std::max(p.year, 0)),
                                                                        static_cast<unsigned>(std::max(p.month, 0))));
        // With 30 days in the month, 30 goes up to 1 and 1 goes down to 30.
        p.day = p.day + delta > last ? 1 : p.day + delta < 1 ? last : p.day + delta;
        break;
      }
    }
  }

  void draw_contents(WindowContext& ctx) {
    ui::Desktop& desktop = ctx.desktop();
    ui::Canvas& canvas = desktop.canvas();
    const PauseProgram& p = sys_->ui_state().pause;
    const formats::T6Fmt* table = desktop.resources().fmt;
    // The window table may be absent or too short; then the on/off marking is left out and the
    // date is still drawn.
    if (table != nullptr && table->windows().size() > kWindow) {
      sysui::paint_chosen(canvas, desktop.resources().fonts, table->window(kWindow), at_, p.on ? 1 : 0);
    }
    const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
    if (font == nullptr) return;
    const auto& months = english_ ? kMonthsEn : kMonthsDe;
    // A month outside 1 to 12 shows question marks instead of reading beyond the name table.
    const std::string_view month =
        p.month >= 1 && p.month <= 12 ? months[static_cast<std::size_t>(p.month - 1)] : std::string_view{"???"};
    // Both layouts are twelve characters long, such as "Y 001 JAN 01" and "01 JAN J 001". The mark
    // offsets below count on these exact places.
    const std::string date = english_ ? fmt::format("Y {:03} {} {:02}", p.year, month, p.day)
                                      : fmt::format("{:02} {} J {:03}", p.day, month, p.year);
    // Clears the old date: twelve characters of 8 pixels fill the 96 columns from 24 to 119.
    canvas.box(at_.x + 24, at_.y + 92, at_.x + 119, at_.y + 105, kField);
    ui::draw_text16(canvas, *font, date, at_.x + 24, at_.y + 92, kDateInk, false);
    // The bars mark the last character of the chosen field.
    static constexpr std::array<std::int32_t, 3> kGerman{8, 40, 88};  // day, month, year
    // Also in the order day, month, year. In the English line the year ends at character 4, the
    // month at 8 and the day at 11, which gives 32, 64 and 88 pixels.
    static constexpr std::array<std::int32_t, 3> kEnglish{88, 64, 32};
    const std::int32_t x = at_.x + 24 + (english_ ? kEnglish : kGerman)[static_cast<std::size_t>(field_)];
    // The bars lie just above and below the date box, so clearing that box does not remove them;
    // an old mark goes when the whole window is redrawn.
    canvas.box(x, at_.y + 90, x + 6, at_.y + 91, kMark);
    canvas.box(x, at_.y + 106, x + 6, at_.y + 106, kMark);
  }

  SystemServices* sys_ = nullptr;
  render::Point at_{};
  Field field_ = Field::year;
  bool english_ = false;
};

class PauseBanner : public GameWindow {
 public:
  Step open(WindowContext& ctx) override {
    SystemServices* sys = ctx.system();
    // The banner needs no services to open: without them it takes a fixed place.
    const render::Point at = sys != nullptr ? sys->menu_window_position(0, kBannerSize) : kBannerFallback;
    set_hit_offset(at);
    draw_fmt(ctx, kBanner, at, 0);
    add_hit_table(sysui::whole_screen(ctx));
    return Step::keep;
  }

  CloseRule close_rule() const override { return CloseRule::any_event; }
};

}  // namespace

std::unique_ptr<GameWindow> pause_program(const WindowEntry& row) {
  // One factory serves both windows: table window 11 is the editor, and every other row gets the
  // banner.
  if (row.fmt_id == static_cast<std::int32_t>(kWindow)) return std::make_unique<PauseWindow>();
  return std::make_unique<PauseBanner>();
}

}  // namespace vlk::app::factory
