// The key and mouse help window and the width estimate of the small font.
#include <vlk/app/keys/help_window.hpp>

#include <algorithm>

#include <vlk/app/rules/wrap_text.hpp>
#include <vlk/app/windows/modal_window.hpp>
#include <vlk/core/log.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app {
namespace {

// These are offsets from the window's top left corner; draw adds rect_.x and rect_.y itself,
// except for the scroll position handed to draw_footer. kHeadingField is a width, kRight - kLeft =
// 565, so the three values have to change together.
constexpr std::int32_t kLeft = 16;
constexpr std::int32_t kTextX = 184;
constexpr std::int32_t kRowsY = 30;
constexpr std::int32_t kPitch = 16;
constexpr std::int32_t kHeadingField = 565;
constexpr std::int32_t kRight = 581;
constexpr std::int32_t kScrollX = 587;

}  // namespace

// Works on bytes: a space counts 3 and any other byte 6, so "A B" gives 15. A character stored in
// two bytes would count twice.
int small_text_width(std::string_view text) noexcept {
  int width = 0;
  for (const char c : text) width += c == ' ' ? 3 : 6;
  return width;
}

std::vector<std::string> help_text_lines(std::string_view game_text) { return wrap_text(game_text, kHelpColumns); }

// Relies on the rows of a group standing next to each other in the key table, because a heading is
// added whenever the group differs from that of the last listed row. Editor rows are skipped
// before that test and leave no trace.
std::vector<HelpLine> help_lines(Language language) {
  std::vector<HelpLine> lines;
  bool first = true;
  KeyGroup group{};
  for (const KeyBinding& row : key_bindings()) {
    if (row.group == KeyGroup::editor) continue;
    // The value-initialised `group` may equal the group of the first row, so `first` is what
    // guarantees the first heading.
    if (first || row.group != group) {
      if (!first) lines.push_back({HelpLine::Kind::blank, {}, {}});
      lines.push_back({HelpLine::Kind::heading, {}, to_game_text(key_group_title(row.group, language))});
      group = row.group;
      first = false;
    }
    const std::string_view text = language == Language::de ? row.text_de : row.text_en;
    const std::vector<std::string> wrapped = help_text_lines(to_game_text(text));
    // Only the first wrapped part carries the key label: a text of three parts gives one binding
    // line and two `more` lines.
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
      if (i == 0) {
        lines.push_back({HelpLine::Kind::binding, to_game_text(key_label(row.action, language)), wrapped[i]});
      } else {
        lines.push_back({HelpLine::Kind::more, {}, wrapped[i]});
      }
    }
  }
  return lines;
}

std::string help_caption(Language language) { return to_game_text(language == Language::de ? "TASTEN" : "KEYS"); }

std::vector<std::string> help_hint(Language language) {
  return close_hints(language,
                     {"BLÄTTERN: MAUSRAD, PFEILTASTEN, BILD AUF / AB, POS1 / ENDE",
                      "SCROLL: MOUSE WHEEL, ARROW KEYS, PAGE UP / DOWN, HOME / END"},
                     KeyAction::help,
                     {"SCHLIESSEN: ESC, RECHTSKLICK, F1, H ODER OK", "CLOSE: ESC, RIGHT CLICK, F1, H OR OK"});
}

// An open window is closed first, so its background is restored while the old rectangle still
// applies. The lines must be built before place_lines, which needs their number.
bool HelpWindow::open(ui::Desktop& desktop, Language language) {
  if (open_) close(desktop);
  language_ = language;
  lines_ = help_lines(language);
  place_lines(desktop, lines_.size(), kWidth);
  VLK_LOG_SCOPE("HelpWindow::open", "lang={} lines={} visible={} rect={},{} {}x{}", language_code(language),
                lines_.size(), visible_, rect_.x, rect_.y, rect_.w, rect_.h);
  if (!show(desktop)) return false;
  VLK_LOG_INFO("app", "help opened ({} lines, {} visible)", lines_.size(), visible_);
  return true;
}

void HelpWindow::close(ui::Desktop& desktop) {
  if (!open_) return;
  restore_background(desktop);
  VLK_LOG_INFO("app", "help closed");
}

void HelpWindow::scrolled() { VLK_LOG_TRACE("app", "help scrolled to line {} of {}", top_, lines_.size()); }

void HelpWindow::draw(ui::Desktop& desktop) {
  if (!open_) return;
  const ui::CursorPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  desktop.hover().clear(canvas);
  const ui::FmtFonts& fonts = desktop.resources().fonts;
  const std::int32_t x = rect_.x;
  const std::int32_t y = rect_.y;
  const auto v = static_cast<std::int32_t>(visible_);
  draw_window_frame(canvas, fonts, rect_, help_caption(language_));
  // Both bounds are needed: with 35 lines and top_ at 30 only five rows are drawn, however many
  // fit.
  for (std::size_t i = 0; i < visible_ && top_ + i < lines_.size(); ++i) {
    const HelpLine& line = lines_[top_ + i];
    const std::int32_t ly = y + kRowsY + kPitch * static_cast<std::int32_t>(i);
    switch (line.kind) {
      case HelpLine::Kind::heading: draw_heading(canvas, fonts, line.text, x + kLeft, kHeadingField, x + kRight, ly); break;
      case HelpLine::Kind::binding:
        draw_label(canvas, fonts, {x + kLeft, ly + 1}, line.keys);
        draw_label(canvas, fonts, {x + kTextX, ly + 1}, line.text);
        break;
      case HelpLine::Kind::more: draw_label(canvas, fonts, {x + kTextX, ly + 1}, line.text); break;
      case HelpLine::Kind::blank: break;
    }
  }
  // Emptied on each draw, or the boxes of earlier draws would pile up. The footer starts 3 pixels
  // below the last row: with 20 rows they end at 30 + 320 = 350 and the footer is at 353.
  hits_.clear();
  draw_footer(desktop, language_, kPitch * v + 33, help_hint(language_), kOk, {kScrollX, kRowsY}, kScrollUp,
              kScrollDown);
}

// Keys come first; when take_keys returns false, the track and the mouse hits are left alone for
// this call.
void HelpWindow::update(ui::Desktop& desktop) {
  if (!open_) return;
  if (!take_keys(desktop, KeyAction::help)) return;
  follow_track(desktop);
  switch (poll_hits(desktop)) {
    case ui::kCodeEsc:
    case kOk: close(desktop); break;
    case kScrollUp: scroll(desktop, -1); break;
    case kScrollDown: scroll(desktop, 1); break;
    default: break;
  }
}

}  // namespace vlk::app
