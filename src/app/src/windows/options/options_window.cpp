// The options window of the System menu. The Classic presentation shows the player's window 93
// with the chosen button of each block; the Modern one draws a tall page (the six blocks and the
// program's own settings) into a buffer of its own and shows as much of it as the canvas allows,
// scrolling by section. The window changes only the settings, the System menu's shared state and
// the display mode, all through the System services, and asks the application to apply and store
// the settings after each change. A new display mode waits for the player's answer to a question
// while the application counts ten seconds down.
#include <vlk/app/windows/options.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/app/audio/sound_board.hpp>
#include <vlk/app/rules/rule_window.hpp>
#include <vlk/app/user_data.hpp>
#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/system_services.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/texts/language_pack.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fmt_renderer.hpp>
#include <vlk/ui/hit.hpp>
#include <vlk/ui/input.hpp>
#include <vlk/ui/list_window.hpp>

namespace vlk::app::factory {
namespace {

using formats::FmtRecord;
using render::Point;
using render::Size;

// The values count as offsets from `kWindowed`: 1048 + 1 is the format button and 1048 + 2 the
// resolution button. `open_drop` uses this to find the button a list belongs to.
enum class Drop : std::uint8_t { none = 0, format = 1, resolution = 2 };

constexpr std::uint16_t kEvent = 163;
constexpr std::uint32_t kWindowId = 93;
constexpr std::int32_t kPage = kOptionsPageRows;
constexpr std::int32_t kSaveId = 2003;
constexpr Size kClassicSize{408, 200};
constexpr std::int32_t kWidth = 408;
constexpr std::int32_t kScrollWidth = 428;
// Stands for "mark no button". It can't be 0, since 0 is the first button.
constexpr std::uint64_t kNoChoice = std::numeric_limits<std::uint64_t>::max();

// Event codes beyond the buttons of the page.
constexpr std::uint16_t kEscape = 27;
// Codes 256 to 306 are the music cells and 307 to 357 the effects cells, so `kEffectsCell` has to
// stay `kMusicCell` plus `kSliderCells`.
constexpr std::uint16_t kMusicCell = 256;
constexpr std::uint16_t kEffectsCell = 307;
// Cells 0 to 50 with two volume points each cover the range 0 to 100.
constexpr std::int32_t kSliderCells = 51;
constexpr std::uint16_t kScrollUp = 1100;
constexpr std::uint16_t kScrollDown = 1101;
// Visible row n of an open list sends 1200 + n. `on_event` adds `drop_top_` to get the entry.
constexpr std::uint16_t kDropRow = 1200;
constexpr std::uint16_t kDropUp = 1300;
constexpr std::uint16_t kDropDown = 1301;
// Yes and no are consecutive because `draw_overlay` numbers the buttons of the question upwards
// from `kKeep`.
constexpr std::uint16_t kKeep = 1400;
constexpr std::uint16_t kUndo = 1401;

// Buttons of the page.
constexpr std::uint16_t kFirstSection = 1019;
// Twelve sections with two buttons each, 1019 to 1042. The four picture buttons take 1043 to 1046.
constexpr std::uint16_t kLastSection = 1042;
constexpr std::uint16_t kFullscreen = 1047;
constexpr std::uint16_t kWindowed = 1048;
constexpr std::uint16_t kFormat = 1049;
constexpr std::uint16_t kResolution = 1050;

// Page rows of the two sliders, the same rows `options_modern_records` gives the "-" and "+"
// buttons beside them.
constexpr std::array<std::int32_t, 2> kSliderRow{168, 216};
// Inks of a slider: `kIdle` for the cells beside the marker, `kHot` for the marker while the
// slider is pointed at or held, `kSilent` for it at volume 0, and `kInk` otherwise.
constexpr std::uint8_t kIdle = 11;
constexpr std::uint8_t kHot = 183;
constexpr std::uint8_t kSilent = 204;
constexpr std::uint8_t kInk = 187;

constexpr std::int32_t kDropW = 194;
// An entry is 18 pixels high, and the extra pixel separates it from the next.
constexpr std::int32_t kDropRowH = 19;
constexpr std::size_t kFormatCount = kDisplayFormats.size();

FmtRecord rec(char type, std::vector<int> numbers, std::string text) {
  FmtRecord r;
  r.type = type;
  r.kind = formats::fmt_kind_of(type);
  r.numbers = std::move(numbers);
  r.text = std::move(text);
  return r;
}

std::int32_t text_width(std::string_view text) {
  std::int32_t w = 0;
  for (const char c : text) w += c == ' ' ? 4 : 9;
  return w;
}

bool no_modifier(const ui::KeyInput& k) { return !k.shift_left && !k.shift_right && !k.ctrl && !k.alt; }

std::string_view source_name(audio::MusicSource source) {
  switch (source) {
    case audio::MusicSource::cd:
      return "cd";
    case audio::MusicSource::adlib:
      return "adlib";
    case audio::MusicSource::mod:
      return "mod";
    case audio::MusicSource::automatic:
      break;
  }
  return "auto";
}

// Works in a circle: `build` turns the settings into records and a list of chosen buttons, `draw`
// paints them and sets the hit table, and `on_event` receives the codes of that table and changes
// the settings, after which `build` and `draw` run again. `on_poll` looks after what has no event
// of its own: drags, list keys, the highlighted slider and changes of the display state.
class OptionsWindow : public GameWindow {
 public:
  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  Step on_wheel(WindowContext& ctx, int notches, Point at) override;
  void on_poll(WindowContext& ctx) override;
  void close(WindowContext& ctx) override;
  // True in the two states in which `on_event` gives Escape a meaning of its own: closing the
  // list, or answering no to the question.
  bool captures_escape() const override { return confirm_ || drop_ != Drop::none; }
  // The question accepts J, Y and N in both cases.
  bool answers_shifted_letters() const override { return confirm_; }

 private:
  void build(WindowContext& ctx);
  void set_layout(std::vector<FmtRecord> records, int width, int height);
  void draw(WindowContext& ctx);
  void scroll(WindowContext& ctx, int steps);
  std::vector<ui::HitEntry> draw_overlay(WindowContext& ctx, std::vector<FmtRecord> records, Size size, Point pos,
                                         std::uint16_t first_id, std::uint64_t chosen);
  void open_drop(WindowContext& ctx, Drop which);
  void pick(WindowContext& ctx, int index);
  Step on_confirm_event(WindowContext& ctx, std::uint16_t code);

  ui::FmtDrawOptions options(WindowContext& ctx) const;
  // The reference ends with the next `set_layout`, which replaces the table, so don't hold it
  // across a `build`.
  const std::vector<FmtRecord>& records() const { return layout_->window(0).records; }
  ui::ScrollColumn window_column() const;
  int drop_count() const;
  void change_display(WindowContext& ctx, DisplaySettings display, bool check_resolution);
  bool change_volume(std::int32_t& volume, std::int32_t to);
  bool handle(WindowContext& ctx, std::uint16_t code);
  void draw_sliders();
  void draw_list(WindowContext& ctx);
  void draw_question(WindowContext& ctx, int seconds);
  void drop_keys(WindowContext& ctx);

  // Set in `open`, which gives up when it is null. The event and drawing code uses it without a
  // check.
  SystemServices* sys_ = nullptr;
  Point at_{};
  Size size_{};
  bool classic_ = false;
  bool scrolls_ = false;
  // The page row shown at the window's top edge, from 0 to the page height less the window height.
  // After a drag of the scroll thumb it may lie between two stops.
  std::int32_t offset_ = 0;
  // Index into `stops_` of the last stop at or above `offset_`.
  std::int32_t stop_ = 0;
  // Strictly ascending page rows for scrolling by section. The first is 0, so the list is not
  // empty once the window is open.
  std::vector<std::int32_t> stops_;
  render::Framebuffer8 content_;
  // Holds a single window at index 0, even though its id is 93. That is why the drawing code asks
  // for window 0.
  std::unique_ptr<formats::T6Fmt> layout_;
  // Button numbers counted from 0, that is the event code less 1000.
  std::vector<std::uint64_t> chosen_;
  // The slider with the highlighted marker, 0 for music and 1 for effects, or -1 for none.
  std::int32_t hot_ = -1;
  sysui::SliderDrag drag_{};
  ui::ScrollTrackDrag drag_scroll_{};
  ui::ScrollTrackDrag drop_drag_{};
  ui::ScrollColumn drop_column_{};
  // Copied from the services by `draw`, so it is as recent as the last drawing. While it is set,
  // events go to the question alone.
  bool confirm_ = false;
  // The display generation this window has already drawn. `on_poll` rebuilds when the services
  // report another one.
  std::uint64_t generation_ = 0;
  Drop drop_ = Drop::none;
  // Entries of the resolution list. The first is {0, 0}, followed by the sizes the services offer.
  std::vector<Size> drop_sizes_;
  std::int32_t drop_cursor_ = 0;
  // First visible entry. The mouse and key handlers change it together with `drop_cursor_` so that
  // the cursor stays within the visible rows.
  std::int32_t drop_top_ = 0;
  std::int32_t drop_rows_ = 0;
  // Relative to the window's corner, not to the canvas.
  Point drop_at_{};
  Size drop_size_{};
};

// ---- opening, building, drawing ----

Step OptionsWindow::open(WindowContext& ctx) {
  // Settles the size and position, builds the page, derives the scroll stops from it, saves the
  // canvas under the window and then draws. The stops need the built records, and the saving has
  // to come before the first drawing.
  sys_ = ctx.system();
  if (sys_ == nullptr) {
    VLK_LOG_ERROR("app", "options window: the app offers no System services");
    return Step::close;
  }
  sys_->cover_system_menu();
  classic_ = sys_->settings().extras.classic_canvas;
  offset_ = 0;
  stop_ = 0;
  stops_ = {0};
  scrolls_ = false;
  ui::Desktop& desktop = ctx.desktop();
  if (classic_) {
    size_ = kClassicSize;
    at_ = sys_->menu_window_position(kEvent, size_);
  } else {
    const std::int32_t height = desktop.canvas().framebuffer().height();
    // The window leaves 48 rows of the canvas free. A 480-row canvas gives 432 rows, too few for a
    // page whose last buttons reach row 725, so the window gets the scroll column and its top goes
    // to row 16.
    const std::int32_t a = height - 48;
    std::int32_t lowest = 16;
    // The height doesn't go below 200. On a very low canvas `lowest` can be negative; the limit of
    // 16 below then wins, and `draw` clips the rows that run off the canvas.
    if (a <= 199) {
      size_ = {kScrollWidth, 200};
      scrolls_ = true;
      lowest = height - 232;
    } else if (a > kPage) {
      size_ = {kWidth, kPage};
      lowest = height - 769;
    } else {
      scrolls_ = a != kPage;
      size_ = {scrolls_ ? kScrollWidth : kWidth, a};
    }
    at_ = sys_->menu_window_position(0, size_);
    at_.y = std::max(16, std::min(at_.y, lowest));
  }
  build(ctx);
  if (!classic_) {
    std::vector<std::int32_t> candidates{0};
    for (const FmtRecord& r : records()) {
      // The first bars stand at row 9, so subtracting 9 shows any other bar at that same distance
      // from the top. A bar at row 57 gives the stop 48.
      if (r.type == 'D' && r.numbers.size() >= 2) candidates.push_back(r.numbers[1] - 9);
    }
    // Records aren't in order of their rows, and blocks side by side share a row. Sorting lets the
    // test below drop the duplicates.
    std::sort(candidates.begin(), candidates.end());
    const std::int32_t limit = std::max(0, kPage - size_.h);
    stops_.clear();
    for (const std::int32_t f : candidates) {
      // Stops within 12 rows of the end, or beyond it, are left out. The end itself is added
      // afterwards, so the last step isn't a tiny one.
      const bool fits = f == 0 || f < limit - 12;
      if (fits && (stops_.empty() || f > stops_.back())) stops_.push_back(f);
    }
    if (kPage - size_.h > 0) stops_.push_back(limit);
  }
  VLK_LOG_DEBUG("app", "options: {} window {}x{} at ({}, {}), {} scroll stops", classic_ ? "Classic" : "remake",
                size_.w, size_.h, at_.x, at_.y, stops_.size());
  set_hit_offset(at_);
  {
    // The pointer is paused and the hover mark cleared first, so that neither becomes part of the
    // saved picture `close` puts back.
    const ui::CursorPause pause(desktop);
    desktop.hover().clear(desktop.canvas());
    desktop.stack().save(desktop.canvas(), kSaveId, at_.x, at_.y, size_.w, size_.h);
  }
  draw(ctx);
  generation_ = sys_->display_generation();
  // With a question already pending, the window opens at the end of the page. The step count is
  // larger than the last index on purpose, and `scroll` clamps it.
  if (!classic_ && sys_->display_confirm_seconds()) scroll(ctx, static_cast<int>(stops_.size()));
  return Step::keep;
}

void OptionsWindow::build(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  std::vector<FmtRecord> records;
  const formats::T6Fmt* table = desktop.resources().fmt;
  if (table != nullptr && table->windows().size() > kWindowId) {
    // The size of the table is checked before window 93 is read. A window of other dimensions, or
    // an empty one, gives way to the built-in records.
    const formats::FmtWindow& file = table->window(kWindowId);
    if (file.width == 408 && file.height == 200 && !file.records.empty()) records = file.records;
  }
  if (records.empty()) records = options_builtin_records();

  const Settings& s = sys_->settings();
  const SystemUiState& state = sys_->ui_state();
  // Numbers of the buttons to mark, in the order the records define them. In the built-in two-way
  // blocks "on" is the higher number, because the right-hand "AUS" button comes first there.
  chosen_ = {s.hour12 ? 0U : 1U};
  // A mode outside 0 to 4 has no button, so none of the music buttons is marked. Mode 0 marks
  // button 2.
  if (state.music_mode >= 0 && state.music_mode <= 4) chosen_.push_back(static_cast<std::uint64_t>(state.music_mode) + 2);
  chosen_.push_back(state.grid ? 8U : 7U);
  chosen_.push_back(s.quick_menu ? 10U : 9U);
  chosen_.push_back(s.messages ? 12U : 11U);
  chosen_.push_back(s.day_night ? 14U : 13U);
  if (classic_) {
    set_layout(std::move(records), kClassicSize.w, kClassicSize.h);
    return;
  }
  const Extras& e = s.extras;
  // One entry per two-button section, true when the left button is chosen. The order must be that
  // of `kSections`, since `handle` maps the codes through that array.
  const std::array<bool, 12> left{ctx.language() == Language::de,
                                  e.smooth_scrolling,
                                  e.edge_scrolling,
                                  e.wheel == WheelMode::zoom,
                                  e.drag_scrolling,
                                  e.ghost_preview,
                                  e.one_click_messages,
                                  e.right_click_closes_menu,
                                  s.mux_videos,
                                  s.news_videos,
                                  e.better_menus,
                                  s.mouse_confine};
  // Left is the even offset, right the odd one. For the wheel, entry 3, zoom marks 25 and
  // scrolling marks 26, which are the codes 1025 and 1026.
  for (std::size_t k = 0; k < left.size(); ++k) chosen_.push_back(19 + 2 * k + (left[k] ? 0U : 1U));
  chosen_.push_back(43 + static_cast<std::uint64_t>(picture_mode(e)));
  chosen_.push_back(s.fullscreen ? 47U : 48U);

  OptionsView view;
  view.auto_pause = e.auto_pause_messages;
  view.colour_blind = e.colour_blind;
  view.larger_text = e.larger_text;
  view.record_replays = s.record_replays;
  view.music_source = s.music_source;
  if (!s.language_pack.empty()) {
    const std::vector<LanguagePackInfo> packs = sys_->language_packs();
    const auto pack = std::find_if(packs.begin(), packs.end(),
                                   [&](const LanguagePackInfo& p) { return p.code == s.language_pack; });
    // A pack that is set but no longer found still appears, by its code instead of its name, so
    // the button doesn't read as off.
    view.language_pack_name = pack != packs.end() ? pack->name : to_pack_text(s.language_pack);
  }
  const DisplaySettings display{s.fullscreen, s.display_format, s.resolution};
  set_layout(options_modern_records(std::move(records), ctx.language(), display, s.autosave, view), size_.w, kPage);
}

// Replaces the whole table, so pointers and references into the old records end here.
void OptionsWindow::set_layout(std::vector<FmtRecord> records, int width, int height) {
  formats::FmtWindow window;
  window.id = kWindowId;
  window.width = static_cast<std::uint32_t>(width);
  window.height = static_cast<std::uint32_t>(height);
  window.records = std::move(records);
  layout_ = std::make_unique<formats::T6Fmt>(std::vector<formats::FmtWindow>{std::move(window)});
}

ui::FmtDrawOptions OptionsWindow::options(WindowContext& ctx) const {
  ui::FmtDrawOptions o = ctx.desktop().window_defaults;
  o.satellite_stage = ctx.satellite_stage();
  // Both are reset so that hits come out the same whatever the desktop's defaults hold. `draw`
  // sets an origin of its own for the Classic window.
  o.hit_base = 0;
  o.hit_origin.reset();
  return o;
}

ui::ScrollColumn OptionsWindow::window_column() const {
  // Up arrow, down arrow and track, relative to the window's corner and without gaps. In a window
  // 432 rows high the track covers rows 30 to 401, between the arrows at 9 and 402.
  return {{407, 9, 13, 21}, {407, size_.h - 30, 13, 21}, {407, 30, 13, size_.h - 60}};
}

// Paints onto the page buffer in page rows, so it has to run after the records are drawn and
// before the visible part is copied to the canvas.
void OptionsWindow::draw_sliders() {
  ui::Canvas page(content_);
  const Settings& s = sys_->settings();
  for (int slider = 0; slider < 2; ++slider) {
    const std::int32_t row = kSliderRow[static_cast<std::size_t>(slider)];
    const std::int32_t v = std::clamp(slider == 0 ? s.music_volume : s.effects_volume, 0, 100);
    // Two volume points a cell, rounded down: a volume of 57 puts the marker on cell 28 at x 148.
    const std::int32_t marker = v / 2;
    for (std::int32_t j = 0; j < kSliderCells; ++j) {
      const std::int32_t x = 36 + 4 * j;
      const std::uint8_t ink = j != marker ? kIdle : hot_ == slider ? kHot : v == 0 ? kSilent : kInk;
      page.box(x - 1, row, x + 1, row + 16, ink);
      // Ticks under the cells; each fifth one and the marker's are a row longer.
      page.line(x, row + 19, x, j % 5 == 0 || j == marker ? row + 21 : row + 20, ink);
    }
  }
}

void OptionsWindow::draw(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  desktop.hover().clear(canvas);
  const ui::FmtFonts& fonts = desktop.resources().fonts;
  const ui::FmtRenderer renderer(*layout_, fonts, nullptr);
  const ui::FmtDrawOptions o = options(ctx);
  // The Classic window fits without scrolling, so it is drawn straight onto the canvas and its
  // hits are used as they come. It has no painted sliders, lists or question.
  if (classic_) {
    ui::FmtDrawOptions at_window = o;
    at_window.hit_origin = at_;
    ui::DrawnWindow drawn = renderer.draw(canvas, 0, at_.x, at_.y, at_window);
    set_hit_table(std::move(drawn.hits));
    for (const std::uint64_t n : chosen_) sysui::paint_chosen(canvas, fonts, layout_->window(0), at_, n);
    return;
  }

  // The buffer holds the page at its full height and the window's width. The visible part is cut
  // out of it below.
  content_.resize({size_.w, kPage}, 0);
  ui::Canvas page(content_);
  const ui::DrawnWindow drawn = renderer.draw(page, 0, 0, 0, o);
  for (const std::uint64_t n : chosen_) sysui::paint_chosen(page, fonts, layout_->window(0), {0, 0}, n);
  draw_sliders();
  for (const std::uint16_t id : {kFormat, kResolution}) {
    const render::Rect b = options_button_box(records(), id);
    if (b.w <= 0) continue;
    const std::int32_t v = b.x + b.w - 12;
    // Four lines of 7, 5, 3 and 1 pixels make an arrow pointing down, the sign of a button that
    // opens a list.
    for (std::int32_t n = 3; n >= 0; --n) page.line(v - n, b.y + 10 - n, v + n, b.y + 10 - n, kInk);
  }

  // A window without records, drawn for its frame and background alone. The page rows are then
  // copied inside it.
  formats::FmtWindow frame;
  frame.id = kWindowId;
  frame.width = static_cast<std::uint32_t>(size_.w);
  frame.height = static_cast<std::uint32_t>(size_.h);
  (void)renderer.draw_window(canvas, frame, kWindowId, at_.x, at_.y, o);

  render::Framebuffer8& fb = canvas.framebuffer();
  // One row at the top and bottom and two columns at each side are left to the frame. The highest
  // row read is the window height less 2 plus `offset_`, which stays within the page because
  // `offset_` ends at the page height less the window height.
  for (std::int32_t r = 1; r <= size_.h - 2; ++r) {
    const std::int32_t y = at_.y + r;
    if (y < 0 || y >= fb.height()) continue;
    const auto from = content_.row(r + offset_);
    const auto to = fb.row(y);
    for (std::int32_t c = 2; c <= size_.w - 3; ++c) {
      const std::int32_t x = at_.x + c;
      if (x >= 0 && x < fb.width()) to[static_cast<std::size_t>(x)] = from[static_cast<std::size_t>(c)];
    }
  }

  // The renderer reported hits in page rows. They are shifted up by `offset_`, dropped when
  // outside the window and cut at its edges, so the hidden part of a button can't be pressed. A
  // top edge at -3 becomes 1.
  ui::HitTable hits;
  const std::int32_t last = size_.h - 2;
  for (const ui::HitEntry& e : drawn.hits) {
    if (e.kind != 2) continue;
    ui::HitEntry moved = e;
    moved.y1 -= offset_;
    moved.y2 -= offset_;
    if (moved.y2 <= 0 || moved.y1 > last) continue;
    moved.y1 = std::max(moved.y1, 1);
    moved.y2 = std::min(moved.y2, last);
    hits.push_back(moved);
  }
  for (int s = 0; s < 2; ++s) {
    const std::int32_t g = kSliderRow[static_cast<std::size_t>(s)] - offset_;
    // A slider takes clicks only while its whole height is inside the window.
    if (g <= 0 || g + 15 >= last) continue;
    ui::HitEntry grid;
    // The two kinds are 51 apart, like the first codes of the two sliders.
    grid.kind = s == 0 ? 10 : 61;
    grid.columns = kSliderCells;
    grid.cell_w = 4;
    grid.rows = 1;
    grid.cell_h = 17;
    grid.x0 = 34;
    grid.y0 = g;
    hits.push_back(grid);
  }
  // The blank entry is appended before the scroll column adds its own hits; `draw_list` keeps the
  // same order.
  hits.push_back(ui::HitEntry{});
  if (scrolls_) ui::add_scroll_column_hits(hits, window_column(), kScrollUp, kScrollDown);
  set_hit_table(std::move(hits));
  if (scrolls_) {
    ui::draw_scroll_column(desktop, at_, window_column(), static_cast<std::size_t>(offset_),
                           static_cast<std::size_t>(size_.h), static_cast<std::size_t>(kPage), drag_scroll_.thumb_held());
  }

  const std::optional<int> seconds = sys_->display_confirm_seconds();
  // The question is drawn last and wins over a list. Both replace the hit table set above, so the
  // page beneath them takes no clicks while they are open.
  confirm_ = seconds.has_value();
  if (confirm_) {
    draw_question(ctx, *seconds);
  } else if (drop_ != Drop::none) {
    draw_list(ctx);
  }
}

void OptionsWindow::scroll(WindowContext& ctx, int steps) {
  if (!scrolls_ || stops_.empty()) return;
  const auto last = static_cast<int>(stops_.size()) - 1;
  // When the page stands between two stops, the first step up goes to the stop just above. With
  // stops 0, 48 and 96 and the page at row 60, one step up gives 48, not 0.
  if (steps < 0 && stops_[static_cast<std::size_t>(stop_)] < offset_) ++steps;
  const int to = std::clamp(stop_ + steps, 0, last);
  // The row is compared as well as the stop, since a dragged page can be off its stop and still
  // has to snap to it.
  if (to == stop_ && stops_[static_cast<std::size_t>(to)] == offset_) return;
  stop_ = to;
  offset_ = stops_[static_cast<std::size_t>(to)];
  VLK_LOG_DEBUG("app", "options: scrolled to content row {} (stop {})", offset_, stop_);
  draw(ctx);
}

std::vector<ui::HitEntry> OptionsWindow::draw_overlay(WindowContext& ctx, std::vector<FmtRecord> records, Size size,
                                                      Point pos, std::uint16_t first_id, std::uint64_t chosen) {
  ui::Desktop& desktop = ctx.desktop();
  formats::FmtWindow window;
  window.id = kWindowId;
  window.width = static_cast<std::uint32_t>(size.w);
  window.height = static_cast<std::uint32_t>(size.h);
  window.records = std::move(records);
  // The renderer needs a table, but the window drawn is the temporary one passed to `draw_window`.
  // The page's own layout stays unchanged.
  const ui::FmtRenderer renderer(*layout_, desktop.resources().fonts, nullptr);
  const Point corner{at_.x + pos.x, at_.y + pos.y};
  const ui::DrawnWindow drawn =
      renderer.draw_window(desktop.canvas(), window, kWindowId, corner.x, corner.y, options(ctx));
  if (chosen != kNoChoice) sysui::paint_chosen(desktop.canvas(), desktop.resources().fonts, window, corner, chosen);
  std::vector<ui::HitEntry> hits;
  for (const ui::HitEntry& e : drawn.hits) {
    if (e.kind != 2) continue;
    ui::HitEntry moved = e;
    // Button ids start at 1000 again in this small window, so they are moved to the caller's
    // range: the third row of a list, 1002, becomes 1202.
    moved.id = e.id - 1000 + first_id;
    // Hits are relative to the main window's corner, because `open` set the hit offset to `at_`.
    // Adding `pos` is enough, and adding the full canvas position would count `at_` twice.
    moved.x1 += pos.x;
    moved.x2 += pos.x;
    moved.y1 += pos.y;
    moved.y2 += pos.y;
    hits.push_back(moved);
  }
  hits.push_back(ui::HitEntry{});
  return hits;
}

// ---- events ----

Step OptionsWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  // The question comes first, then an open list, then the page. An open list swallows codes it
  // doesn't know, so letter keys don't change settings behind it.
  if (confirm_) return on_confirm_event(ctx, code);
  if (drop_ != Drop::none) {
    if (code == kEscape) {
      drop_ = Drop::none;
      draw(ctx);
    } else if (code == kDropUp || code == kDropDown) {
      const int top = std::clamp(drop_top_ + (code == kDropUp ? -1 : 1), 0, std::max(0, drop_count() - drop_rows_));
      if (top != drop_top_) {
        drop_top_ = top;
        // Scrolling the list takes the cursor along when it would leave the visible rows.
        drop_cursor_ = std::clamp(drop_cursor_, drop_top_, drop_top_ + drop_rows_ - 1);
        draw(ctx);
      }
    } else if (code >= kDropRow && code < kDropRow + drop_rows_) {
      pick(ctx, drop_top_ + code - kDropRow);
    }
    return Step::keep;
  }
  switch (code) {
    case kFullscreen:
    case kWindowed: {
      const Settings& s = sys_->settings();
      // Display changes bypass `handle`, since `change_display` applies them and redraws by
      // itself.
      change_display(ctx, {code == kFullscreen, s.display_format, s.resolution}, true);
      return Step::keep;
    }
    case kFormat:
      open_drop(ctx, Drop::format);
      return Step::keep;
    case kResolution:
      open_drop(ctx, Drop::resolution);
      return Step::keep;
    case 1051:
      VLK_LOG_INFO("app", "option TASTENBELEGUNG pressed");
      sys_->open_keybindings();
      return Step::keep;
    case kScrollUp:
      scroll(ctx, -1);
      return Step::keep;
    case kScrollDown:
      scroll(ctx, 1);
      return Step::keep;
    default:
      break;
  }
  // False means there is nothing to store or redraw, for example "+" at full volume. After a
  // change the settings are announced first, then the page is rebuilt from them.
  if (!handle(ctx, code)) return Step::keep;
  VLK_LOG_INFO("app", "option button {} pressed", code);
  sys_->settings_changed();
  build(ctx);
  draw(ctx);
  return Step::keep;
}

// Clamps before comparing, so 95 + 10 becomes 100 and counts as a change, while a further step at
// 100 returns false.
bool OptionsWindow::change_volume(std::int32_t& volume, std::int32_t to) {
  const std::int32_t clamped = std::clamp(to, 0, 100);
  if (clamped == volume) return false;
  volume = clamped;
  return true;
}

// Changes what the code stands for; false when nothing changed or the code is not one of the
// window's.
bool OptionsWindow::handle(WindowContext& ctx, std::uint16_t code) {
  Settings& s = sys_->settings();
  SystemUiState& state = sys_->ui_state();
  Extras& e = s.extras;
  switch (code) {
    case '+':
    case '=':
      return change_volume(s.music_volume, s.music_volume + 10);
    case '-':
      return change_volume(s.music_volume, s.music_volume - 10);
    case ',':
    case '<':
      return change_volume(s.effects_volume, s.effects_volume - 10);
    case '.':
    case '>':
      return change_volume(s.effects_volume, s.effects_volume + 10);
    // In this pair and the four-way toggles below, pressing the button already chosen still
    // returns true and so stores the settings again.
    case 1000:
    case 1001:
      s.hour12 = code == 1000;
      return true;
    case 1007:
    case 1008:
      state.grid = code == 1008;
      return true;
    case 1009:
    case 1010:
      s.quick_menu = code == 1010;
      return true;
    case 1011:
    case 1012:
      s.messages = code == 1012;
      return true;
    case 1013:
    case 1014:
      s.day_night = code == 1014;
      return true;
    case 1015:
    case 1016:
      return change_volume(s.music_volume, s.music_volume + (code == 1016 ? 2 : -2));
    case 1017:
    case 1018:
      return change_volume(s.effects_volume, s.effects_volume + (code == 1018 ? 2 : -2));
    case 1052:
      // Off, monthly, quarterly, then off again.
      s.autosave = s.autosave == AutosaveMode::off       ? AutosaveMode::monthly
                   : s.autosave == AutosaveMode::monthly ? AutosaveMode::quarterly
                                                         : AutosaveMode::off;
      VLK_LOG_INFO("app", "option AUTOSAVE: {}", autosave_mode_name(s.autosave));
      return true;
    case 1053:
      e.auto_pause_messages = !e.auto_pause_messages;
      VLK_LOG_INFO("app", "option AUTO-PAUSE: {}", e.auto_pause_messages);
      return true;
    case 1054:
      e.colour_blind = !e.colour_blind;
      VLK_LOG_INFO("app", "option COLOUR-BLIND MODE: {}", e.colour_blind);
      return true;
    case 1055:
      e.larger_text = !e.larger_text;
      VLK_LOG_INFO("app", "option LARGER TEXT: {}", e.larger_text);
      return true;
    case 1056: {
      const std::vector<LanguagePackInfo> packs = sys_->language_packs();
      std::string next;
      // Steps from no pack through the found ones and back to none. With two packs the order is
      // none, first, second, none. A chosen pack that isn't found any more also leads to none.
      if (s.language_pack.empty()) {
        if (!packs.empty()) next = packs.front().code;
      } else {
        const auto it = std::find_if(packs.begin(), packs.end(),
                                     [&](const LanguagePackInfo& p) { return p.code == s.language_pack; });
        if (it != packs.end() && std::next(it) != packs.end()) next = std::next(it)->code;
      }
      s.language_pack = next;
      VLK_LOG_INFO("app", "option LANGUAGE PACK: '{}' ({} found)", log::untrusted(next, 64), packs.size());
      return true;
    }
    case 1057:
      s.record_replays = !s.record_replays;
      VLK_LOG_INFO("app", "option AUFZEICHNEN: {}", s.record_replays ? "on" : "off");
      return true;
    case 1058: {
      // Automatic is always offered; the others join when the audio service reports them
      // available. With CD and MOD available the button steps automatic, cd, mod, automatic. A
      // current source outside the choices falls back to automatic.
      std::vector<audio::MusicSource> choices{audio::MusicSource::automatic};
      if (audio::AudioService* sound = ctx.audio(); sound != nullptr) {
        for (const audio::MusicSource m : {audio::MusicSource::cd, audio::MusicSource::adlib, audio::MusicSource::mod}) {
          if (sound->source_available(m)) choices.push_back(m);
        }
      }
      const auto it = std::find(choices.begin(), choices.end(), s.music_source);
      s.music_source = it != choices.end() && std::next(it) != choices.end() ? *std::next(it) : audio::MusicSource::automatic;
      VLK_LOG_INFO("app", "option MUSIKQUELLE: {} ({} to choose from)", source_name(s.music_source), choices.size());
      return true;
    }
    default:
      break;
  }
  if (code >= kMusicCell && code < kMusicCell + 2 * kSliderCells) {
    const bool music = code < kEffectsCell;
    // The slider is held from here on, even when the click leaves the volume as it is. `on_poll`
    // follows the pointer until the button is released.
    drag_.which_ = music ? 0 : 1;
    const std::int32_t cell = code - (music ? kMusicCell : kEffectsCell);
    // Code 281 is music cell 25 and sets the volume to 50.
    return change_volume(music ? s.music_volume : s.effects_volume, 2 * cell);
  }
  if (code >= 1002 && code <= 1006) {
    // The five music buttons give modes 0 to 4, the reverse of the plus 2 in `build`. The choice
    // is played at once when there is an audio service.
    state.music_mode = code - 1002;
    if (audio::AudioService* sound = ctx.audio(); sound != nullptr) sound->play_music(state.music_mode);
    return true;
  }
  if (code >= kFirstSection && code <= kLastSection) {
    // Two codes a section: 1026 has index 7, which is section 3 and its right button.
    const auto index = static_cast<std::size_t>(code - kFirstSection);
    const bool left = index % 2 == 0;
    switch (kSections[index / 2]) {
      case Section::language:
        s.language = left ? Language::de : Language::en;
        break;
      case Section::smooth_scrolling:
        e.smooth_scrolling = left;
        break;
      case Section::edge_scrolling:
        e.edge_scrolling = left;
        break;
      case Section::wheel:
        e.wheel = left ? WheelMode::zoom : WheelMode::scroll;
        break;
      case Section::drag_scrolling:
        e.drag_scrolling = left;
        break;
      case Section::ghost_preview:
        e.ghost_preview = left;
        break;
      case Section::one_click_messages:
        e.one_click_messages = left;
        break;
      case Section::right_click_menu:
        e.right_click_closes_menu = left;
        break;
      case Section::mux_videos:
        s.mux_videos = left;
        break;
      case Section::news_animations:
        s.news_videos = left;
        break;
      case Section::better_menus:
        e.better_menus = left;
        break;
      case Section::mouse_confine:
        s.mouse_confine = left;
        break;
      // The picture section has four buttons with codes of their own, handled below.
      case Section::pictures:
        break;
    }
    return true;
  }
  if (code >= 1043 && code <= 1046) {
    // The cast is covered by the range check above, and relies on the picture buttons standing in
    // the order of the `PictureMode` values.
    set_picture_mode(e, static_cast<PictureMode>(code - 1043));
    return true;
  }
  return false;
}

void OptionsWindow::change_display(WindowContext& ctx, DisplaySettings display, bool check_resolution) {
  // A new mode or format can come with other sizes, so the old resolution is passed through the
  // new list. An entry picked from the resolution list skips this, which keeps the leading {0, 0}
  // entry as picked.
  if (check_resolution) display.resolution = listed_resolution(display.resolution, sys_->resolutions(display));
  sys_->apply_display(display);
  drop_ = Drop::none;
  build(ctx);
  draw(ctx);
  // Read after applying, so `on_poll` doesn't take the window's own change for a new one and
  // rebuild again.
  generation_ = sys_->display_generation();
}

int OptionsWindow::drop_count() const {
  return drop_ == Drop::format ? static_cast<int>(kFormatCount) : static_cast<int>(drop_sizes_.size());
}

// ---- drop lists ----

void OptionsWindow::open_drop(WindowContext& ctx, Drop which) {
  // Fills the list's state and then draws. `drop_` is set first because `draw` decides by it
  // whether a list is shown.
  drop_ = which;
  drop_sizes_.clear();
  const Settings& s = sys_->settings();
  int count = 0;
  int cursor = 0;
  int rows = 0;
  int max_top = 0;
  if (which == Drop::format) {
    count = static_cast<int>(kFormatCount);
    const auto it = std::find(kDisplayFormats.begin(), kDisplayFormats.end(), s.display_format);
    cursor = static_cast<int>(it - kDisplayFormats.begin());
    rows = count;
  } else {
    drop_sizes_.push_back({0, 0});
    const std::vector<Size> offered = sys_->resolutions({s.fullscreen, s.display_format, s.resolution});
    drop_sizes_.insert(drop_sizes_.end(), offered.begin(), offered.end());
    count = static_cast<int>(drop_sizes_.size());
    // The current size is looked up in the list as shown, with the {0, 0} entry, so that the
    // cursor is an index into `drop_sizes_`.
    const Size current = listed_resolution(s.resolution, drop_sizes_);
    cursor = static_cast<int>(std::find(drop_sizes_.begin(), drop_sizes_.end(), current) - drop_sizes_.begin());
    // The rows that fit the window, after 35 pixels for the list's caption and margins and 8 for
    // the distance to the edges. A window 200 rows high takes 157 / 19 = 8 entries.
    const int fit = (size_.h - 43) / kDropRowH;
    if (count > 12) {
      // Twelve rows need 12 * 19 + 43 = 271 pixels, hence the test for more than 270.
      rows = size_.h > 270 ? 12 : std::max(1, fit);
      max_top = count - rows;
    } else {
      rows = std::max(1, std::min(count, fit));
      max_top = std::max(0, count - rows);
    }
  }
  drop_rows_ = rows;
  drop_cursor_ = cursor;
  // Puts the cursor in the middle where possible. With 20 entries in 12 rows, entry 10 gives a top
  // of 4, and entry 18 gives 12, cut to 8.
  drop_top_ = cursor - rows / 2;
  if (drop_top_ < 0) drop_top_ = 0;
  if (drop_top_ > max_top) drop_top_ = max_top;

  const render::Rect b = options_button_box(records(), static_cast<std::uint16_t>(kWindowed + static_cast<int>(which)));
  const std::int32_t h = kDropRowH * rows + 35;
  std::int32_t y = b.y - offset_ + b.h + 1;
  // The list goes below its button, or above it when it would touch the lower edge. In a window
  // 432 rows high, a list of 263 under a button at row 300 would end at 582, so it starts at 36
  // instead. If it doesn't fit above either, it is set against the lower edge, but not higher than
  // row 4.
  if (y + h >= size_.h - 3) y = b.y - offset_ - h - 1;
  if (y <= 3) y = std::max(4, size_.h - h - 4);
  drop_at_ = {b.x, y};
  drop_size_ = {kDropW, h};
  VLK_LOG_DEBUG("app", "options: {} list, {} entries in {} rows at ({}, {})",
                which == Drop::format ? "format" : "resolution", count, rows, drop_at_.x, drop_at_.y);
  draw(ctx);
}

// A valid entry applies the new display through `change_display`, which also closes the list. Any
// other index leaves the list open.
void OptionsWindow::pick(WindowContext& ctx, int index) {
  const Settings& s = sys_->settings();
  DisplaySettings display{s.fullscreen, s.display_format, s.resolution};
  if (drop_ == Drop::format && index >= 0 && index < static_cast<int>(kFormatCount)) {
    display.format = kDisplayFormats[static_cast<std::size_t>(index)];
    change_display(ctx, display, true);
  } else if (drop_ == Drop::resolution && index >= 0 && index < static_cast<int>(drop_sizes_.size())) {
    display.resolution = drop_sizes_[static_cast<std::size_t>(index)];
    change_display(ctx, display, false);
  } else {
    VLK_LOG_DEBUG("app", "options: list entry {} is outside the list; nothing changes", index);
  }
}

void OptionsWindow::draw_list(WindowContext& ctx) {
  const Language language = ctx.language();
  const std::string caption =
      to_small_text(text(drop_ == Drop::format ? Text::display_format : Text::resolution, language));
  const int count = drop_count();
  const bool column = drop_rows_ < count;
  // Entries give up 20 pixels to the scroll column when there are more entries than rows, 158
  // instead of 178.
  const std::int32_t entry_w = kDropW - (column ? 36 : 16);
  const std::int32_t free = 178 - text_width(caption);
  std::vector<FmtRecord> list{rec('D', {8, 9, 178, 13}, {}),
                              rec('6', {free >= 10 ? 8 + free / 2 : 12, 12}, caption)};
  for (int w = 0; w < drop_rows_; ++w) {
    const int n = drop_top_ + w;
    std::string label;
    if (n >= 0 && n < count) {
      label = drop_ == Drop::format ? std::string(format_label(kDisplayFormats[static_cast<std::size_t>(n)]))
                                    : resolution_label(drop_sizes_[static_cast<std::size_t>(n)]);
    }
    list.push_back(rec('B', {8, 27 + kDropRowH * w, entry_w, 18}, std::move(label)));
  }
  const int shown = drop_cursor_ - drop_top_;
  // The mark counts from the first visible row. A cursor outside the visible rows gives
  // `kNoChoice`.
  const std::uint64_t chosen = shown >= 0 && shown < drop_rows_ ? static_cast<std::uint64_t>(shown) : kNoChoice;
  ui::HitTable hits = draw_overlay(ctx, std::move(list), drop_size_, drop_at_, kDropRow, chosen);
  if (column) {
    const std::int32_t h = drop_size_.h;
    drop_column_ = {{173, 27, 13, 21}, {173, h - 30, 13, 21}, {173, 48, 13, h - 78}};
    // The column is kept relative to the list. Its hits are moved to the window's corner here,
    // while the drawing and the thumb drag get the list's canvas position as origin.
    const auto moved = [&](render::Rect r) { return render::Rect{r.x + drop_at_.x, r.y + drop_at_.y, r.w, r.h}; };
    ui::add_scroll_column_hits(hits, {moved(drop_column_.up), moved(drop_column_.down), moved(drop_column_.track)},
                               kDropUp, kDropDown);
    ui::draw_scroll_column(ctx.desktop(), {at_.x + drop_at_.x, at_.y + drop_at_.y}, drop_column_,
                           static_cast<std::size_t>(drop_top_), static_cast<std::size_t>(drop_rows_),
                           static_cast<std::size_t>(count), drop_drag_.thumb_held());
  }
  set_hit_table(std::move(hits));
}

// ---- display question ----

void OptionsWindow::draw_question(WindowContext& ctx, int seconds) {
  // The question closes an open list, so the page is free again once it is answered.
  drop_ = Drop::none;
  const Language language = ctx.language();
  const Point box{(size_.w - 208) / 2, (size_.h - 64) / 2};
  std::vector<FmtRecord> buttons{rec('B', {16, 34, 84, 18}, text(Text::answer_yes, language)),
                                 rec('B', {108, 34, 84, 18}, text(Text::answer_no, language))};
  // Set before the font is looked up, so the two buttons still work when the font is missing and
  // the text can't be drawn.
  set_hit_table(draw_overlay(ctx, std::move(buttons), {208, 64}, box, kKeep, kNoChoice));
  ui::Desktop& desktop = ctx.desktop();
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr) return;
  const std::string question = fill_text(text(Text::keep_display, language), {std::to_string(seconds)});
  // The font is counted at 8 pixels a character to centre the line in the 208-pixel box.
  const auto width = static_cast<std::int32_t>(8 * question.size());
  ui::draw_text16(desktop.canvas(), *font, question, at_.x + box.x + ((208 - width) >> 1), at_.y + box.y + 11, kInk,
                  false);
}

Step OptionsWindow::on_confirm_event(WindowContext& ctx, std::uint16_t code) {
  // Undoing is the default, so Escape, N and the no button share the empty case. Codes that aren't
  // an answer leave the question open.
  bool keep = false;
  switch (code) {
    case kEscape:
    case 'n':
    case 'N':
    case kUndo:
      break;
    case 'j':
    case 'J':
    case 'y':
    case 'Y':
    case kKeep:
      keep = true;
      break;
    default:
      return Step::keep;
  }
  VLK_LOG_INFO("app", "options: graphics {} (event {:#x})", keep ? "kept" : "undone", code);
  sys_->confirm_display(keep);
  build(ctx);
  draw(ctx);
  generation_ = sys_->display_generation();
  return Step::keep;
}

// ---- wheel and polling ----

Step OptionsWindow::on_wheel(WindowContext& ctx, int notches, Point at) {
  // Turns outside the window are ignored. The right and lower edges don't belong to it.
  if (at.x < at_.x || at.x >= at_.x + size_.w || at.y < at_.y || at.y >= at_.y + size_.h) return Step::keep;
  if (notches == 0 || confirm_) return Step::keep;
  if (drop_ == Drop::none) {
    scroll(ctx, -notches);
    return Step::keep;
  }
  const int count = drop_count();
  // A list with hidden entries scrolls and pulls the cursor along; one shown in full moves just
  // the cursor. A positive notch goes up in both, as it does on the page.
  if (drop_rows_ < count) {
    drop_top_ = std::clamp(drop_top_ - notches, 0, count - drop_rows_);
    drop_cursor_ = std::clamp(drop_cursor_, drop_top_, drop_top_ + drop_rows_ - 1);
  } else {
    drop_cursor_ = std::clamp(drop_cursor_ - notches, 0, count - 1);
  }
  draw(ctx);
  return Step::keep;
}

void OptionsWindow::drop_keys(WindowContext& ctx) {
  ui::InputRouter& input = ctx.desktop().input();
  while (drop_ != Drop::none) {
    // Keys are looked at before they are taken, so a key that isn't for the list stays in the
    // queue for others. The loop works through the waiting keys until one doesn't fit or the list
    // closes.
    const std::optional<ui::KeyInput> key = input.peek_key();
    if (!key || !no_modifier(*key)) return;
    const int count = drop_count();
    int cursor = drop_cursor_;
    switch (key->key) {
      case ui::Key::enter:
        (void)input.take_key();
        pick(ctx, drop_cursor_);
        return;
      case ui::Key::up:
        --cursor;
        break;
      case ui::Key::down:
        ++cursor;
        break;
      case ui::Key::home:
        cursor = 0;
        break;
      case ui::Key::end:
        cursor = count - 1;
        break;
      case ui::Key::page_up:
        cursor -= drop_rows_;
        break;
      case ui::Key::page_down:
        cursor += drop_rows_;
        break;
      default:
        return;
    }
    (void)input.take_key();
    drop_cursor_ = std::clamp(cursor, 0, std::max(0, count - 1));
    // Scrolls no further than needed to show the cursor. With 12 rows from entry 4, moving to
    // entry 16 makes the top 5, and moving to entry 2 makes it 2.
    drop_top_ = std::min(drop_cursor_, std::max(std::max(drop_top_, 0), drop_cursor_ - drop_rows_ + 1));
    draw(ctx);
  }
}

void OptionsWindow::on_poll(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  ui::InputRouter& input = desktop.input();
  if (!classic_) {
    const std::uint64_t generation = sys_->display_generation();
    // The display state changed without this window's doing. An open list may hold old sizes, so
    // it is closed, and the redraw shows or removes the question.
    if (generation != generation_) {
      generation_ = generation;
      drop_ = Drop::none;
      build(ctx);
      draw(ctx);
    }
    if (confirm_) {
      const std::optional<ui::KeyInput> key = input.peek_key();
      // Enter keeps the new mode. It is taken here because `on_confirm_event` knows the letters,
      // Escape and the two buttons.
      if (key && key->key == ui::Key::enter && no_modifier(*key)) {
        (void)input.take_key();
        on_confirm_event(ctx, kKeep);
      }
    } else {
      drop_keys(ctx);
    }
    // Tested again because the answer or a pick above may have opened or closed the question in
    // the meantime.
    if (!confirm_) {
      if (drop_ != Drop::none) {
        const int count = drop_count();
        if (drop_rows_ < count) {
          const Point origin{at_.x + drop_at_.x, at_.y + drop_at_.y};
          const auto top = drop_drag_.follow(input, origin, drop_column_, static_cast<std::size_t>(drop_top_),
                                             static_cast<std::size_t>(drop_rows_), static_cast<std::size_t>(count));
          if (top) {
            drop_top_ = static_cast<int>(*top);
            drop_cursor_ = std::clamp(drop_cursor_, drop_top_, drop_top_ + drop_rows_ - 1);
            draw(ctx);
          }
          drop_drag_.refresh(desktop, origin, drop_column_, static_cast<std::size_t>(drop_top_),
                             static_cast<std::size_t>(drop_rows_), static_cast<std::size_t>(count));
        }
      } else if (scrolls_) {
        const ui::ScrollColumn column = window_column();
        const auto row = drag_scroll_.follow(input, at_, column, static_cast<std::size_t>(offset_),
                                             static_cast<std::size_t>(size_.h), static_cast<std::size_t>(kPage));
        if (row) {
          const auto r = std::clamp(static_cast<std::int32_t>(*row), 0, std::max(0, kPage - size_.h));
          if (r != offset_) {
            offset_ = r;
            // A drag can stop at any row, so the stop is looked up again: the last one at or above
            // it. Row 60 between the stops 48 and 96 belongs to 48.
            stop_ = 0;
            for (std::size_t i = 1; i < stops_.size(); ++i) {
              if (stops_[i] <= r) stop_ = static_cast<std::int32_t>(i);
            }
            draw(ctx);
          }
        }
        drag_scroll_.refresh(desktop, at_, column, static_cast<std::size_t>(offset_),
                             static_cast<std::size_t>(size_.h), static_cast<std::size_t>(kPage));
      }
    }
  }

  // Runs for the Classic window too, but `which_` is set there only by slider codes.
  if (drag_.which_ >= 0) {
    if (input.left_down()) {
      const std::int32_t x = input.position().x - at_.x;
      // The pointer may leave the slider while it is held, so positions beyond the ends count as
      // the first or last cell. At x 134 it is cell 25, a volume of 50.
      const std::int32_t cell = x <= 34 ? 0 : x >= 234 ? kSliderCells - 1 : (x - 34) / 4;
      Settings& s = sys_->settings();
      if (change_volume(drag_.which_ == 0 ? s.music_volume : s.effects_volume, 2 * cell)) {
        sys_->settings_changed();
        build(ctx);
        draw(ctx);
      }
    } else {
      drag_.which_ = -1;
    }
  }

  std::int32_t hot = -1;
  if (!classic_) {
    if (drag_.which_ >= 0) {
      hot = drag_.which_;
    } else {
      const Point p = input.position();
      const std::int32_t column = p.x - at_.x;
      // Back from the window to page rows, so the tests below hold at any scroll position. The 51
      // cells of 4 pixels cover columns 34 to 237.
      const std::int32_t row = p.y - at_.y + offset_;
      if (column >= 34 && column <= 237) {
        if (row >= 168 && row <= 184) hot = 0;
        if (row >= 216 && row <= 232) hot = 1;
      }
    }
  }
  // Redraws only on a change, since the poll would otherwise repaint the page each time.
  if (hot != hot_) {
    hot_ = hot;
    draw(ctx);
  }
}

// ---- closing ----

void OptionsWindow::close(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  {
    // Undoes the saving in `open`, with the same id and corner. `at_` must therefore not change
    // while the window is open.
    const ui::CursorPause pause(desktop);
    desktop.hover().clear(desktop.canvas());
    desktop.stack().restore(desktop.canvas(), kSaveId, at_.x, at_.y);
  }
  close_fmt_windows(ctx);
}

}  // namespace

std::unique_ptr<GameWindow> options(const WindowEntry&) { return std::make_unique<OptionsWindow>(); }

}  // namespace vlk::app::factory
