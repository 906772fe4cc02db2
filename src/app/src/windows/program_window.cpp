#include <vlk/app/windows/program_window.hpp>

#include <algorithm>
#include <limits>

#include <vlk/app/windows/modal_window.hpp>
#include <vlk/core/log.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app {
namespace {

constexpr std::uint8_t kHintColour = 187;
constexpr std::uint8_t kRuleColour = 11;
constexpr std::int32_t kHintPitch = 11;
constexpr std::int32_t kArrowW = 13;
constexpr std::int32_t kArrowH = 21;
constexpr std::int32_t kRowH = 16;
constexpr std::int32_t kButtonW = 64;
constexpr std::int32_t kButtonH = 22;

}  // namespace

std::string small_game_text(std::string_view utf8) { return to_small_text(to_game_text(utf8)); }

std::vector<std::string> close_hints(Language language, TextPair first, KeyAction key, TextPair close) {
  std::vector<std::string> out{small_game_text(first(language))};
  if (key_overridden(key)) {
    const bool de = language == Language::de;
    out.push_back(small_game_text(std::string(de ? "SCHLIESSEN: ESC, RECHTSKLICK, " : "CLOSE: ESC, RIGHT CLICK, ") +
                                  key_label(key, language) + (de ? " ODER OK" : " OR OK")));
  } else {
    out.push_back(small_game_text(close(language)));
  }
  return out;
}

bool has_modifier(const ui::KeyInput& key) noexcept { return key.shift_left || key.shift_right || key.ctrl || key.alt; }

render::Rect centred_window(render::Size canvas, std::int32_t width, std::int32_t height) noexcept {
  const std::int32_t spare = canvas.h - height;
  return {(canvas.w - width) / 2, spare > 33 ? spare / 2 : 16, width, height};
}

LineRows line_rows(std::size_t lines, std::int32_t canvas_h) noexcept {
  constexpr std::int64_t kFrame = 74;
  const std::int64_t wanted = static_cast<std::int64_t>(std::min<std::size_t>(lines, 1u << 24)) * kRowH + kFrame;
  const std::int64_t h = std::min<std::int64_t>(wanted, std::int64_t{canvas_h} - 32);
  if (h < 106) return {1, 90};
  const auto rows = static_cast<std::size_t>((h - kFrame) / kRowH);
  return {rows, static_cast<std::int32_t>(rows) * kRowH + static_cast<std::int32_t>(kFrame)};
}

void draw_hint_lines(ui::Canvas& canvas, const ui::FmtFonts& fonts, std::span<const std::string> lines,
                     render::Point at) {
  if (fonts.asc08s == nullptr) return;
  std::int32_t y = at.y;
  for (const std::string& line : lines) {
    ui::draw_text8(canvas, *fonts.asc08s, line, at.x, y, kHintColour, false);
    y += kHintPitch;
  }
}

void draw_heading(ui::Canvas& canvas, const ui::FmtFonts& fonts, std::string_view text, std::int32_t left,
                  std::int32_t field, std::int32_t right, std::int32_t row_top) {
  const auto c = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 4096));
  const std::int32_t tx = left + (field - 8 * c) / 2;
  draw_label(canvas, fonts, {tx, row_top + 1}, text);
  canvas.line(left, row_top + 8, tx - 8, row_top + 8, kRuleColour);
  canvas.line(tx + 8 * c + 6, row_top + 8, right, row_top + 8, kRuleColour);
}

std::size_t ProgramWindow::max_top() const {
  const std::size_t n = item_count();
  return n > visible_ ? n - visible_ : 0;
}

void ProgramWindow::drop() noexcept {
  open_ = false;
  drag_ = {};
}

void ProgramWindow::wheel(ui::Desktop& desktop, int notches) {
  if (open_) scroll(desktop, -static_cast<long>(notches));
}

void ProgramWindow::scroll(ui::Desktop& desktop, long lines) {
  if (!open_) return;
  const auto limit = static_cast<long long>(std::min<std::size_t>(max_top(), std::numeric_limits<long>::max()));
  const long long wanted = static_cast<long long>(top_) + lines;
  const auto next = static_cast<std::size_t>(std::clamp<long long>(wanted, 0, limit));
  if (next == top_) return;
  top_ = next;
  scrolled();
  draw(desktop);
}

void ProgramWindow::place_lines(ui::Desktop& desktop, std::size_t lines, std::int32_t width) {
  const render::Size canvas = desktop.canvas().framebuffer().size();
  const LineRows rows = line_rows(lines, canvas.h);
  visible_ = rows.rows;
  rect_ = centred_window(canvas, width, rows.height);
  top_ = 0;
  drag_ = {};
}

bool ProgramWindow::show(ui::Desktop& desktop) {
  if (!save_background(desktop)) return false;
  open_ = true;
  draw(desktop);
  return true;
}

bool ProgramWindow::save_background(ui::Desktop& desktop) {
  const ui::CursorPause pause(desktop);
  desktop.hover().clear(desktop.canvas());
  ui::BackgroundStack& stack = desktop.stack();
  // A window dropped while the screen was rebuilt left its slot behind; restoring by id takes the
  // first slot with it, so the stale one would paint an old screen at the next close.
  if (stack.has(save_id_) && stack.discard(save_id_)) {
    VLK_LOG_DEBUG("app", "{}: stale background slot {} discarded", name_, save_id_);
  }
  if (!stack.save(desktop.canvas(), save_id_, rect_.x, rect_.y, rect_.w, rect_.h)) {
    VLK_LOG_WARN("app", "{} not opened: no free background slot ({} used)", name_, stack.used());
    return false;
  }
  return true;
}

void ProgramWindow::restore_background(ui::Desktop& desktop) {
  {
    const ui::CursorPause pause(desktop);
    desktop.hover().clear(desktop.canvas());
    (void)desktop.stack().restore(desktop.canvas(), save_id_, rect_.x, rect_.y);
  }
  open_ = false;
  drag_ = {};
}

std::optional<long> ProgramWindow::key_scroll(const ui::KeyInput& key) const {
  const long page = visible_ > 1 ? static_cast<long>(visible_) - 1 : 1;
  const auto all = static_cast<long>(std::min<std::size_t>(item_count(), std::numeric_limits<long>::max() / 2));
  switch (key.key) {
    case ui::Key::up: return -1;
    case ui::Key::down: return 1;
    case ui::Key::page_up: return -page;
    case ui::Key::page_down: return page;
    case ui::Key::home: return -all;
    case ui::Key::end: return all;
    default: return std::nullopt;
  }
}

bool ProgramWindow::take_keys(ui::Desktop& desktop, KeyAction own,
                              const std::function<void(const ui::KeyInput&)>& plain) {
  while (const auto key = desktop.input().take_key()) {
    const bool bare = !has_modifier(*key);
    if (key_matches(own, *key) || (bare && (key->key == ui::Key::escape || key->key == ui::Key::del))) {
      close(desktop);
      drop_clicks(desktop);
      return false;
    }
    if (const auto lines = key_scroll(*key)) {
      scroll(desktop, *lines);
    } else if (bare && plain) {
      plain(*key);
    }
  }
  return true;
}

void ProgramWindow::follow_track(ui::Desktop& desktop) {
  if (!scrolls()) return;
  const std::size_t count = item_count();
  if (const auto next = drag_.follow(desktop.input(), origin(), column_, top_, visible_, count)) {
    scroll(desktop, static_cast<long>(*next) - static_cast<long>(top_));
  }
  if (open_) drag_.refresh(desktop, origin(), column_, top_, visible_, count);
}

void ProgramWindow::draw_footer(ui::Desktop& desktop, Language language, std::int32_t rule_y,
                                std::span<const std::string> hints, std::uint16_t ok_id, render::Point column,
                                std::uint16_t up_id, std::uint16_t down_id) {
  ui::Canvas& canvas = desktop.canvas();
  const ui::FmtFonts& fonts = desktop.resources().fonts;
  const std::int32_t x = rect_.x;
  const std::int32_t y = rect_.y;
  const std::int32_t w = rect_.w;
  canvas.line(x + 16, y + rule_y, x + w - 17, y + rule_y, kRuleColour);
  draw_hint_lines(canvas, fonts, hints, {x + 16, y + rule_y + 8});
  const std::int32_t ok_y = rule_y + 9;
  draw_button(canvas, fonts, {x + w - 80, y + ok_y, kButtonW, kButtonH}, text(Text::ok, language));
  hits_.push_back(ui::make_box(2, ok_id, w - 80, ok_y, w - 17, ok_y + kButtonH - 1, ui::kHoverSwap));
  hits_.push_back(ui::HitEntry{});
  if (!scrolls()) return;
  const auto rows = static_cast<std::int32_t>(std::min<std::size_t>(visible_, 1u << 20));
  column_.up = {column.x, column.y, kArrowW, kArrowH};
  column_.down = {column.x, column.y + kRowH * rows - kArrowH, kArrowW, kArrowH};
  column_.track = {column.x, column.y + kArrowH, kArrowW, kRowH * rows - 2 * kArrowH};
  ui::add_scroll_column_hits(hits_, column_, up_id, down_id);
  ui::draw_scroll_column(desktop, origin(), column_, top_, visible_, item_count(), drag_.thumb_held());
}

std::uint16_t ProgramWindow::poll_hits(ui::Desktop& desktop) const {
  const ui::HitTable* tables[] = {&hits_};
  ui::PollArgs args;
  args.dx = rect_.x;
  args.dy = rect_.y;
  args.report_on_press = true;
  args.tables = tables;
  return desktop.poll(args).code;
}

void ProgramWindow::drop_clicks(ui::Desktop& desktop) { desktop.input().clear_presses(); }

}  // namespace vlk::app
