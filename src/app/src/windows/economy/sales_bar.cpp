// The sales bar: a strip that rises from the bottom row over the map view with cash, loans and
// tax due, the income and expenses of trains, buses and subsidiaries, and a twelve-bar chart of a
// chosen series over the last 12 days, months or years. The bottom bar's button opens it in
// stage 1, grows it to stages 2 and 3 and closes it after that. The map stays usable under it;
// it only reads the game, and shows its figures anew each day and after each player command.
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/month_chart.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/map_screen.hpp>
#include <vlk/ui/numbers.hpp>

#include "../../tools/draw_pause.hpp"

namespace vlk::app {
namespace {

using render::Rect;

// Height in pixels for stages 1, 2 and 3. The drawing position and map_view_cut() both read it, so
// the strip and the room taken from the map agree.
constexpr std::array<std::int32_t, 3> kWindowHeight{32, 96, 144};
// The highest series that can be chosen in each stage: cash alone, then three series for each of
// the three groups (1 to 9), then the three totals (10 to 12).
constexpr std::array<int, 3> kMaxSeries{0, 9, 12};
// Left offset of the caption for each period. The German and English captions have equal lengths
// (7, 9 and 8 characters), so one table serves both, and shorter texts start further right.
constexpr std::array<std::int32_t, 3> kOffset{18, 10, 14};
constexpr std::array<std::string_view, 3> kCaptionDe{"12 TAGE", "12 MONATE", "12 JAHRE"};
constexpr std::array<std::string_view, 3> kCaptionEn{"12 DAYS", "12 MONTHS", "12 YEARS"};
// Code 1000 + n chooses series n. The period codes follow directly after the last series, 1012, so
// set_mark() can address them as indices 13 to 15.
constexpr std::uint16_t kFirstCode = 1000;
constexpr std::uint16_t kFirstPeriod = 1013;
constexpr std::uint16_t kLastPeriod = 1015;
constexpr std::int64_t kChartLimit = 1000000000;
constexpr std::uint32_t kRows = 14;
// Box and text colours in pairs, plain and marked. set_mark() exchanges them pixel by pixel.
constexpr std::uint8_t kButton = 11;
constexpr std::uint8_t kMarked = 203;
constexpr std::uint8_t kText = 187;
constexpr std::uint8_t kMarkedText = 191;

// Saturates at the 32-bit limits instead of wrapping, so a sum that is too large keeps its sign.
std::int64_t to_i32(std::int64_t v) { return std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX); }

// Where the current stage is drawn. The clip edges are inclusive, which is why widths are computed
// with + 1 and edges with - 1.
struct Geometry {
  std::int32_t x = 0;
  std::int32_t y = 0;
  ui::ClipRect clip{};
};

class SalesBar : public GameWindow {
 public:
  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  void on_day(WindowContext& ctx) override;
  void on_command_done(WindowContext& ctx) override;
  void on_map_redrawn(WindowContext& ctx) override;
  void on_map_part_redrawn(WindowContext& ctx, Rect part) override;
  Step retrigger(WindowContext& ctx) override;
  void close(WindowContext& ctx) override;
  bool modal() const override { return false; }
  bool shrinks_map_view() const override { return true; }
  std::int32_t map_view_cut() const override { return stage_ > 0 ? kWindowHeight[stage_index()] : 0; }
  void on_layout_changed(WindowContext& ctx) override;
  std::vector<Rect> drawn_rects() const override;

 private:
  // Maps stages 1 to 3 to table indices 0 to 2. The clamp gives the closed stage 0 the index 0
  // instead of a wrapped one.
  std::size_t stage_index() const { return static_cast<std::size_t>(std::clamp(stage_, 1, 3) - 1); }
  // Windows 70, 71 and 72 for stages 1 to 3. The id follows stage_, so a drawn window has to be
  // taken down before stage_ changes, or a different id would be closed.
  std::uint32_t window_id() const { return static_cast<std::uint32_t>(69 + stage_); }
  bool draw_all(WindowContext& ctx);
  void draw_content(WindowContext& ctx);
  void draw_caption(WindowContext& ctx, const formats::BitmapFont& font);
  void set_mark(WindowContext& ctx, int index, bool on);
  void take_down(WindowContext& ctx, bool restore);
  bool below_map_top(WindowContext& ctx);

  // 0 while closed, otherwise 1 to 3.
  int stage_ = 0;
  // 0 is cash. Above that, (series_ - 1) / 3 gives the group, with 3 for the total, and the
  // remainder chooses income, expenses or difference.
  int series_ = 0;
  // 0 days, 1 months, 2 years: an index into the history tables and the captions.
  int period_ = 0;
  bool on_screen_ = false;  // the bar's window is drawn and its background saved
  Geometry geo_{};
  // The part of the drawn window that lies inside the clip, or an empty rectangle if none does.
  Rect rect_{};
  ui::HitTable hits_;
};

Step SalesBar::open(WindowContext& ctx) {
  if (ctx.session() == nullptr) return Step::close;
  // Must be set before draw_all(), which takes the window id and the height from it.
  stage_ = 1;
  ctx.play_sound("TURNPAGE.VOC");
  return draw_all(ctx) ? Step::keep : Step::close;
}

// Removes the drawn bar: its background painted back or only forgotten.
void SalesBar::take_down(WindowContext& ctx, bool restore) {
  // Restoring is right only while the saved background still matches what lies around the bar.
  // Once the map has been repainted or the layout has changed, it is out of date and would put old
  // pixels back, so the callers in those cases pass false.
  if (on_screen_) {
    ui::Desktop& desktop = ctx.desktop();
    if (restore) {
      desktop.close_window(static_cast<std::int32_t>(window_id()), geo_.x, geo_.y);
    } else {
      desktop.stack().discard(static_cast<std::int32_t>(window_id()));
    }
  }
  on_screen_ = false;
  close_fmt_windows(ctx);
}

bool SalesBar::draw_all(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  const render::Size size = desktop.canvas().framebuffer().size();
  const ui::MapScreenLayout layout = ui::compute_map_screen_layout(size, ctx.satellite_stage());
  const std::int32_t h = kWindowHeight[stage_index()];
  // The strip stands directly on the bottom row: with that row at y 500, stage 2 starts at 500 -
  // 96 = 404 and its last line is 499.
  const std::int32_t bottom = layout.bottom_row.y;
  geo_ = {layout.sales_bar_x, bottom - h,
          {layout.map_view.x, bottom - h, layout.map_view.x + layout.map_view.w - 1, bottom - 1}};
  ui::FmtDrawOptions options = desktop.window_defaults;
  options.satellite_stage = ctx.satellite_stage();
  // With origin and base at zero, set_mark() can use the hit boxes as framebuffer coordinates and
  // the codes as they stand in kFirstCode and its neighbours.
  options.hit_origin = render::Point{0, 0};
  options.hit_base = 0;
  options.bar_clip = geo_.clip;
  options.bar_text_clip = std::pair{geo_.clip.x1, geo_.clip.x2};

  close_fmt_windows(ctx);
  ui::DrawnWindow drawn;
  try {
    const tools::DrawPause pause(desktop);
    drawn = desktop.open_window(window_id(), geo_.x, geo_.y, options);
  } catch (const formats::FormatError& e) {
    VLK_LOG_ERROR("app", "sales bar: T6.FMT window {} cannot be drawn: {}", window_id(), e.what());
    return false;
  }
  // Intersects the drawn window with the clip. Both are compared by their inclusive edges, and the
  // result is turned back into width and height.
  const std::int32_t x1 = std::max(drawn.rect.x, geo_.clip.x1);
  const std::int32_t y1 = std::max(drawn.rect.y, geo_.clip.y1);
  const std::int32_t x2 = std::min(drawn.rect.x + drawn.rect.w - 1, geo_.clip.x2);
  const std::int32_t y2 = std::min(drawn.rect.y + drawn.rect.h - 1, geo_.clip.y2);
  rect_ = x1 <= x2 && y1 <= y2 ? Rect{x1, y1, x2 - x1 + 1, y2 - y1 + 1} : Rect{};
  hits_ = drawn.hits;
  add_hit_table(hits_);
  // Set only after the window has opened, so a failed draw leaves nothing for take_down() to close
  // or discard.
  on_screen_ = true;
  // The window has just been drawn anew, so the marks for the remembered choice are applied again.
  set_mark(ctx, series_, true);
  if (stage_ == 3) set_mark(ctx, 13 + period_, true);
  draw_content(ctx);
  return true;
}

// Marks or unmarks the button whose code is kFirstCode + index by recolouring its box. It goes
// through the hit table; an index without an entry there changes nothing.
void SalesBar::set_mark(WindowContext& ctx, int index, bool on) {
  for (const ui::HitEntry& e : hits_) {
    // An entry of kind 0 ends the table.
    if (e.kind == 0) break;
    if ((e.kind != 1 && e.kind != 2) || e.id != kFirstCode + index) continue;
    ui::Desktop& desktop = ctx.desktop();
    const tools::DrawPause pause(desktop);
    render::Framebuffer8& fb = desktop.canvas().framebuffer();
    // The pixels are read and written directly, so the box is cut to the bar and to the
    // framebuffer first.
    const std::int32_t x1 = std::max({e.x1, geo_.clip.x1, 0});
    const std::int32_t x2 = std::min({e.x2, geo_.clip.x2, fb.size().w - 1});
    const std::int32_t y1 = std::max({e.y1, geo_.clip.y1, 0});
    const std::int32_t y2 = std::min({e.y2, geo_.clip.y2, fb.size().h - 1});
    for (std::int32_t y = y1; y <= y2; ++y) {
      for (std::int32_t x = x1; x <= x2; ++x) {
        const std::uint8_t p = fb.at({x, y});
        if (on) {
          // Only the two plain colours change, and unmarking maps them back. This is reversible as
          // long as the button has no pixels in the marked colours beforehand.
          fb.put({x, y}, p == kButton ? kMarked : p == kText ? kMarkedText : p);
        } else {
          fb.put({x, y}, p == kMarked ? kButton : p == kMarkedText ? kText : p);
        }
      }
    }
    return;
  }
}

Step SalesBar::on_event(WindowContext& ctx, std::uint16_t code) {
  if (stage_ == 0 || code < kFirstCode) return Step::keep;
  const int index = code - kFirstCode;
  // Codes above the stage's last series can only be periods, and those exist in stage 3 alone. In
  // stage 2 code 1010 gives index 10, which is above 9, and is ignored; in stage 3 code 1014 gives
  // 14, which is above 12, and sets period 1.
  if (index > kMaxSeries[stage_index()]) {
    if (stage_ != 3 || code < kFirstPeriod || code > kLastPeriod) return Step::keep;
    // The old button is unmarked while period_ still names it. Changing the value first would
    // leave two buttons marked.
    set_mark(ctx, 13 + period_, false);
    period_ = code - kFirstPeriod;
    set_mark(ctx, 13 + period_, true);
  } else {
    set_mark(ctx, series_, false);
    series_ = index;
    set_mark(ctx, series_, true);
  }
  VLK_LOG_DEBUG("app", "sales bar: series {} period {}", series_, period_);
  draw_content(ctx);
  return Step::keep;
}

void SalesBar::draw_content(WindowContext& ctx) {
  GameSession* session = ctx.session();
  if (session == nullptr || stage_ == 0) return;
  const sim::GameState& s = session->state();
  ui::Desktop& desktop = ctx.desktop();
  const tools::DrawPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  // The clips belong to the shared canvas and are reset at the end of this method. An early return
  // added in between would leave them in force for other drawing.
  canvas.set_clip(geo_.clip);
  canvas.set_text_clip(geo_.clip.x1, geo_.clip.x2);
  const std::int32_t gx = geo_.x;
  const std::int32_t gy = geo_.y;
  const auto period = static_cast<std::size_t>(period_);

  // A missing large font drops only the numbers; the chart below is still drawn.
  if (const formats::BitmapFont* font = desktop.resources().fonts.asc16l) {
    namespace nf = ui::number_format;
    ui::draw_number(canvas, *font, s.cash, gx + 240, gy + 14, 14, nf::grey_signed, kRows);
    ui::draw_number(canvas, *font, s.loans, gx + 392, gy + 14, 14, nf::grey_signed, kRows);
    // A negative tax value is shown as 0.
    ui::draw_number(canvas, *font, std::max(s.tax_due, 0), gx + 544, gy + 14, 13, nf::grey_signed, kRows);
    if (stage_ >= 2) {
      std::int64_t in_total = 0;
      std::int64_t out_total = 0;
      // One line for each group, 19 pixels apart, at 38, 57 and 76; the stage 3 totals continue
      // the spacing at 95. The sums are 64-bit and are clamped only when shown.
      for (std::size_t c = 0; c < 3; ++c) {
        const std::int32_t y = gy + 38 + 19 * static_cast<std::int32_t>(c);
        const std::int64_t in = s.income[c][period][0];
        const std::int64_t out = s.expense[c][period][0];
        in_total += in;
        out_total += out;
        ui::draw_number(canvas, *font, in, gx + 240, y, 14, nf::grey, kRows);
        ui::draw_number(canvas, *font, out, gx + 392, y, 14, nf::grey, kRows);
        ui::draw_number(canvas, *font, to_i32(in - out), gx + 544, y, 14, nf::grey_signed, kRows);
      }
      // The totals need stage 3: the stage 2 strip is 96 pixels high, so a number starting at 95
      // would have a single line left.
      if (stage_ == 3) {
        ui::draw_number(canvas, *font, to_i32(in_total), gx + 240, gy + 95, 14, nf::grey, kRows);
        ui::draw_number(canvas, *font, to_i32(out_total), gx + 392, gy + 95, 14, nf::grey, kRows);
        ui::draw_number(canvas, *font, to_i32(in_total - out_total), gx + 544, gy + 95, 14, nf::grey_signed, kRows);
      }
    }
  }

  std::array<std::int32_t, 12> values{};
  // Cash can exceed 32 bits, so its history is divided by a common power of ten. A largest value
  // of 3000000000 is divided by 10 and drawn as 300000000; a history that fits is drawn undivided.
  if (series_ == 0) {
    const std::array<std::int64_t, 12>& cash = s.cash_hist[period];
    std::int64_t largest = 0;
    bool wide = false;
    for (const std::int64_t v : cash) {
      largest = std::max(largest, v < 0 ? (v == INT64_MIN ? INT64_MAX : -v) : v);
      wide = wide || v != to_i32(v);
    }
    std::int64_t d = 1;
    if (wide) {
      while (largest / d > kChartLimit) d *= 10;
    }
    for (std::size_t i = 0; i < 12; ++i) values[i] = static_cast<std::int32_t>(to_i32(cash[i] / d));
  } else {
    // Series 5 gives group 1 and kind 1, the expenses of the second group. Series 12 gives group 3
    // and kind 2, income less expenses summed over groups 0 to 2.
    const int group = (series_ - 1) / 3;
    const int kind = (series_ - 1) % 3;
    const std::size_t first = group == 3 ? 0 : static_cast<std::size_t>(group);
    const std::size_t last = group == 3 ? 2 : static_cast<std::size_t>(group);
    for (std::size_t i = 0; i < 12; ++i) {
      std::int64_t sum = 0;
      for (std::size_t c = first; c <= last; ++c) {
        const std::int64_t in = s.income[c][period][i];
        const std::int64_t out = s.expense[c][period][i];
        sum += kind == 0 ? in : kind == 1 ? out : in - out;
      }
      // These sums are clamped rather than scaled, unlike the cash history.
      values[i] = static_cast<std::int32_t>(to_i32(sum));
    }
  }
  const formats::BitmapFont* small = desktop.resources().fonts.asc08s;
  chart::redraw_chart(canvas, small, gx + 18, gy + 11, stage_ - 1, values);
  if (stage_ == 3 && small != nullptr) draw_caption(ctx, *small);
  canvas.reset_clip();
  canvas.reset_text_clip();
}

void SalesBar::draw_caption(WindowContext& ctx, const formats::BitmapFont& font) {
  ui::Canvas& canvas = ctx.desktop().canvas();
  const std::int32_t gx = geo_.x;
  const std::int32_t gy = geo_.y;
  const auto period = static_cast<std::size_t>(std::clamp(period_, 0, 2));
  // Clears the old caption first, since the new one may be shorter and start further right.
  canvas.box(gx + 8, gy + 129, gx + 62, gy + 134, kMarkedText);
  const auto& captions = ctx.window_language(window_id()) == Language::de ? kCaptionDe : kCaptionEn;
  ui::draw_text8(canvas, font, captions[period], gx + kOffset[period], gy + 129, kText, false);
}

Step SalesBar::retrigger(WindowContext& ctx) {
  ctx.play_sound("TURNPAGE.VOC");
  if (stage_ >= 3) return Step::close;
  // Closes the old stage's window while window_id() still names it, and puts back the map beneath
  // it before the taller strip saves its own background.
  take_down(ctx, true);
  stage_ += 1;
  series_ = std::min(series_, kMaxSeries[stage_index()]);
  if (!draw_all(ctx)) return Step::close;
  // Comes after the stage change, because map_view_cut() now reports the new height.
  ctx.view_bounds_changed();
  return Step::keep;
}

void SalesBar::on_day(WindowContext& ctx) {
  // Only the figures, the chart and the caption are refreshed. The window itself stays open with
  // its saved background.
  if (on_screen_) draw_content(ctx);
}

// A purchase or a build changes the cash while the date stands still and no repaint of the map
// need reach the bar.
void SalesBar::on_command_done(WindowContext& ctx) {
  if (on_screen_) draw_content(ctx);
}

void SalesBar::on_layout_changed(WindowContext& ctx) {
  if (!on_screen_) return;
  // The saved background belongs to the former layout, so it is dropped, and draw_all() computes
  // the position again. If that fails, on_screen_ stays false and the later redraw hooks do
  // nothing.
  take_down(ctx, false);
  draw_all(ctx);
}

bool SalesBar::below_map_top(WindowContext& ctx) {
  const Rect view = ctx.map_view_rect();
  // True when the map view reaches past the bar's top edge, so that painting the map can cover the
  // bar. A view ending exactly where the bar begins does not count.
  return geo_.y < view.y + view.h;
}

void SalesBar::on_map_redrawn(WindowContext& ctx) {
  if (!on_screen_ || !below_map_top(ctx)) return;
  // The map has been painted over the bar. The bar is drawn again on top and saves the new map as
  // its background.
  take_down(ctx, false);
  draw_all(ctx);
}

void SalesBar::on_map_part_redrawn(WindowContext& ctx, Rect part) {
  if (!on_screen_ || !below_map_top(ctx)) return;
  // Compares inclusive edges, so a shared pixel row or column counts as an overlap, while an empty
  // part never does.
  const bool overlaps = part.w > 0 && part.h > 0 && part.x <= geo_.clip.x2 && part.x + part.w - 1 >= geo_.clip.x1 &&
                        part.y <= geo_.clip.y2 && part.y + part.h - 1 >= geo_.clip.y1;
  if (!overlaps) return;
  take_down(ctx, false);
  draw_all(ctx);
}

void SalesBar::close(WindowContext& ctx) {
  // Before stage_ is cleared, because the window id and the saved position belong to the open
  // stage.
  take_down(ctx, true);
  stage_ = 0;
}

std::vector<Rect> SalesBar::drawn_rects() const {
  if (stage_ == 0 || !on_screen_ || rect_.w <= 0 || rect_.h <= 0) return {};
  return {rect_};
}

}  // namespace

namespace factory {

// The registry row is not needed, as the window ids follow from the stage.
std::unique_ptr<GameWindow> sales_bar(const WindowEntry&) { return std::make_unique<SalesBar>(); }

}  // namespace factory
}  // namespace vlk::app
