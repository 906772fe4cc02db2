// The dialog window of mod UI scripts: layout from the wrapped text and the field count, painting
// of text, fields, hint and focus, and the keys, clicks and wheel turns that edit the fields and
// choose a button.
#include <vlk/app/mod_dialog.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <vlk/app/rules/wrap_text.hpp>
#include <vlk/core/log.hpp>
#include <vlk/ui/canvas.hpp>

#include "windows/mods/mods_text.hpp"

namespace vlk::app {
namespace {

using mods_text::game_text;
using mods_text::Tr;
using mods_text::tr;

constexpr std::int32_t kW = 480;
constexpr std::int32_t kMargin = 16;
constexpr std::int32_t kTop = 34;
constexpr std::int32_t kLineH = 16;
// At the 8 pixels per character that button_width assumes, 56 columns take 448 pixels, which is kW
// less both margins. The 53 columns of a scrolling text end at x 440, left of the arrows that
// start at kW - 34 = 446.
constexpr std::size_t kTextCols = 56;
constexpr std::size_t kTextColsScrolling = 53;
constexpr int kTextLines = 12;
constexpr std::int32_t kArrowW = 18;
constexpr std::int32_t kFieldH = 22;
constexpr std::int32_t kStepW = 20;
constexpr std::int32_t kMinusX = 422;
constexpr std::int32_t kPlusX = 444;
constexpr std::int32_t kValueX = 298;
constexpr std::int32_t kValueW = 120;
constexpr std::size_t kLabelCols = 33;
constexpr std::int32_t kButtonH = 22;
constexpr std::int32_t kButtonGap = 6;
// Nine digits keep a typed number far inside the 64-bit range. Backspace can still bring a longer
// stored value into the typing.
constexpr std::size_t kMaxDigits = 9;
constexpr std::size_t kCaptionCols = 54;
constexpr std::size_t kButtonCols = 24;
constexpr std::size_t kLogLimit = 1024;

// The window gives each field and button its base plus its index, and click subtracts the base
// again. The ranges stay apart only up to 20 fields and 100 buttons: field index 20 would get the
// minus id 1140, which is the plus id of index 0.
constexpr std::int32_t kIdMinus = 1120;
constexpr std::int32_t kIdPlus = 1140;
constexpr std::int32_t kIdButton = 1200;
constexpr std::int32_t kIdTextUp = 1300;
constexpr std::int32_t kIdTextDown = 1301;

constexpr std::uint8_t kInk = 187;
constexpr std::uint16_t kBackspace = 8;

// Holds all wrapped lines, not only the visible ones; paint shows up to kTextLines of them from
// text_first on.
struct TextLines {
  std::vector<std::string> lines;
  bool scrolls = false;
};

// Vertical offsets from the window's own top edge. paint adds the window's position to them, while
// wheel compares them directly with a point inside the window.
struct Layout {
  std::int32_t text_h = 0;
  std::int32_t fields_y = 0;
  std::int32_t hint_y = 0;
  std::int32_t buttons_y = 0;
  std::int32_t height = 0;
};

// What the callbacks share: the state and what stays fixed while the dialog is shown.
struct View {
  // Shared with the caller: the handlers write field values, focus and the chosen id here, so a
  // caller that kept its pointer can read them after the dialog closes.
  std::shared_ptr<ModDialogState> st;
  Language language = Language::en;
  TextLines text;
  Layout layout;
  // One rectangle per dialog button in the same order, so a button index is valid for both lists.
  std::vector<render::Rect> buttons;
};

// a + b without passing the 64-bit limits.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  // A sum can overflow only when both numbers have the same sign, so the sign of b alone tells
  // which limit was passed.
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

// The text's first `n` - 2 characters and "..", when it is longer than `n`.
std::string cut(std::string text, std::size_t n) {
  // Needs n >= 2, because n - 2 is unsigned and would wrap to a huge length. With n = 33, a text
  // of 40 becomes 31 characters and two dots.
  if (text.size() > n) text = text.substr(0, n - 2) + "..";
  return text;
}

std::vector<std::string> wrapped(const std::string& text, std::size_t columns) {
  std::vector<std::string> lines = wrap_text(text, columns);
  for (std::string& line : lines) {
    // A line still too long after wrapping loses its end without dots, so that no line runs past
    // the text column.
    if (line.size() > columns) line.resize(columns);
  }
  return lines;
}

TextLines text_lines(const scripting::UiDialog& dialog) {
  TextLines out;
  if (dialog.text.empty()) return out;
  const std::string shown = game_text(dialog.text);
  out.lines = wrapped(shown, kTextCols);
  // The first wrap uses the full width. Only a text of more than 12 lines is wrapped again,
  // narrower, to leave room for the arrows.
  if (out.lines.size() > static_cast<std::size_t>(kTextLines)) {
    out.lines = wrapped(shown, kTextColsScrolling);
    out.scrolls = true;
  }
  return out;
}

// Stacks text, fields, hint and buttons from top to bottom. Two text lines and one field give
// fields_y 74, hint_y 100, buttons_y 122 and height 156.
Layout layout(const TextLines& text, std::size_t fields) {
  const auto n = static_cast<std::int32_t>(text.lines.size());
  const auto f = static_cast<std::int32_t>(fields);
  Layout l;
  l.text_h = text.scrolls ? kLineH * kTextLines : kLineH * n;
  // The 42 is kTop plus the same gap of 8, so a text of exactly 12 lines and a scrolling one both
  // put the fields at 234. Without text the fields start at kTop.
  l.fields_y = text.scrolls ? kTop + kLineH * kTextLines + 8 : n == 0 ? kTop : kLineH * n + 42;
  l.hint_y = l.fields_y + kFieldH * f + (f > 0 ? 4 : 0);
  l.buttons_y = l.hint_y + 22;
  // 56 is the 22 down to the buttons, the button height of 22 and 12 pixels below them.
  l.height = l.hint_y + 56;
  return l;
}

std::int32_t button_width(const scripting::UiDialogButton& button) {
  // The length is capped like the caption that cut shortens, so the width fits what is shown.
  // Labels up to 5 characters get the minimum of 64, and 24 characters give 216.
  const std::size_t chars = std::min(game_text(button.label).size(), kButtonCols);
  return std::max<std::int32_t>(24 + 8 * static_cast<std::int32_t>(chars), 64);
}

std::vector<render::Rect> button_rects(const scripting::UiDialog& dialog, const Layout& l) {
  std::vector<std::int32_t> widths;
  std::int32_t total = 0;
  for (const scripting::UiDialogButton& b : dialog.buttons) {
    widths.push_back(button_width(b));
    // The gap counts only between buttons, so the first one adds none.
    total += widths.back() + (widths.size() > 1 ? kButtonGap : 0);
  }
  // Centres the row only if that keeps it right of the margin: 34 spare pixels give x = 17, while
  // 33 would give 16, which is kMargin anyway. Two buttons of 64 total 134 and start at 173.
  std::int32_t x = kW - total > 33 ? (kW - total) / 2 : kMargin;
  std::vector<render::Rect> out;
  for (const std::int32_t w : widths) {
    out.push_back({x, l.buttons_y, w, kButtonH});
    x += w + kButtonGap;
  }
  return out;
}

// The focus is one index over the fields and then the buttons. With 2 fields and 3 buttons, 0 and
// 1 are fields and 3 is the second button. Without entries, neither focus test holds.
int field_count(const ModDialogState& st) { return static_cast<int>(st.dialog.fields.size()); }
int entry_count(const ModDialogState& st) { return field_count(st) + static_cast<int>(st.dialog.buttons.size()); }
bool focus_on_field(const ModDialogState& st) { return st.focus >= 0 && st.focus < field_count(st); }
bool focus_on_button(const ModDialogState& st) { return st.focus >= field_count(st) && st.focus < entry_count(st); }

// The typed digits become the focused field's value within its bounds.
void commit_typing(ModDialogState& st) {
  // The digits belong to the field that has the focus now, so this must run before the focus
  // moves. Typing 500 into a field with max 100 stores 100.
  if (!st.typing.empty() && focus_on_field(st)) {
    scripting::UiDialogField& field = st.dialog.fields[static_cast<std::size_t>(st.focus)];
    std::int64_t v = 0;
    const std::from_chars_result read = std::from_chars(st.typing.data(), st.typing.data() + st.typing.size(), v);
    // The keys never type past 64 bits; a longer number put into the state counts as the largest.
    if (read.ec == std::errc::result_out_of_range) v = std::numeric_limits<std::int64_t>::max();
    // Text that is no number leaves the field's value as it was.
    if (read.ec == std::errc{} || read.ec == std::errc::result_out_of_range) {
      // Unlike std::clamp, this order is also defined when min is above max; max then wins.
      field.value = std::min(std::max(v, field.min), field.max);
    }
  }
  st.typing.clear();
}

void step_field(ModDialogState& st, int index, std::int64_t delta) {
  if (index < 0 || index >= field_count(st)) return;
  // Digits typed into the old field are stored before the focus leaves it; otherwise they would
  // end up in the new one.
  if (st.focus != index) {
    commit_typing(st);
    st.focus = index;
  }
  // Makes the typed number the base of the step: with 50 typed, plus gives 51. After a change of
  // focus the typing is already empty and this does nothing.
  commit_typing(st);
  scripting::UiDialogField& field = st.dialog.fields[static_cast<std::size_t>(index)];
  field.value = std::min(std::max(saturating_add(field.value, delta), field.min), field.max);
}

void scroll_text(View& v, std::int64_t lines) {
  // The last start that still fills all 12 visible lines: 20 lines give 8, and a text that fits
  // gives 0.
  const std::int64_t last = std::max<std::int64_t>(0, static_cast<std::int64_t>(v.text.lines.size()) - kTextLines);
  v.st->text_first = static_cast<int>(std::clamp(saturating_add(v.st->text_first, lines), std::int64_t{0}, last));
}

// Stores unfinished typing first, so that it counts even if the player never left the field. The
// index must be valid; key and click both check it before they call.
WindowAction choose(ModDialogState& st, int index) {
  commit_typing(st);
  st.chosen = st.dialog.buttons[static_cast<std::size_t>(index)].id;
  VLK_LOG_INFO("mods", "dialog {} of mod '{}': button '{}'", st.dialog.id, log::untrusted(st.dialog.mod, kLogLimit),
               log::untrusted(st.chosen, kLogLimit));
  return WindowAction::close;
}

void paint(const View& v, ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Point at) {
  const ModDialogState& st = *v.st;
  // A negative start counts as 0, as the cast would otherwise turn it into a huge index.
  const auto first = static_cast<std::size_t>(std::max(st.text_first, 0));
  for (std::size_t k = 0; k < static_cast<std::size_t>(kTextLines) && first + k < v.text.lines.size(); ++k) {
    draw_label(canvas, fonts, {at.x + kMargin, at.y + kTop + kLineH * static_cast<std::int32_t>(k)},
               v.text.lines[first + k]);
  }
  for (int i = 0; i < field_count(st); ++i) {
    const scripting::UiDialogField& field = st.dialog.fields[static_cast<std::size_t>(i)];
    const std::int32_t y = at.y + v.layout.fields_y + kFieldH * i;
    draw_label(canvas, fonts, {at.x + 28, y + 3}, cut(game_text(field.label), kLabelCols));
    draw_value_box(canvas, {at.x + kValueX, y, kValueW, 20});
    // While digits are being typed, they are shown raw with a cursor line, because the bounds
    // apply only when commit_typing stores them.
    if (i == st.focus && !st.typing.empty()) {
      draw_label_right(canvas, fonts, at.x + 414, y + 3, st.typing);
      canvas.line(at.x + 415, y + 3, at.x + 415, y + 16, kInk);
    } else {
      draw_label_right(canvas, fonts, at.x + 414, y + 3, std::to_string(field.value));
    }
    if (i == st.focus) {
      // Four upright strokes, each shorter by one pixel at both ends, form a triangle pointing at
      // the label.
      for (std::int32_t k = 0; k <= 3; ++k) canvas.line(at.x + 18 + k, y + 6 + k, at.x + 18 + k, y + 13 - k, kInk);
    }
  }
  const Tr hint = field_count(st) == 0
                      ? Tr{"B/N Knopf, LEER wählen, ESC abbrechen", "B/N button, SPACE choose, ESC cancel"}
                      : Tr{"B/N Feld/Knopf, 0-9 Wert, +/- ändern, LEER wählen",
                           "B/N field/button, 0-9 value, +/- change, SPACE choose"};
  draw_label(canvas, fonts, {at.x + kMargin, at.y + v.layout.hint_y}, game_text(tr(v.language, hint)));
  if (focus_on_button(st)) {
    const render::Rect r = v.buttons[static_cast<std::size_t>(st.focus - field_count(st))];
    canvas.outline(at.x + r.x - 2, at.y + r.y - 2, at.x + r.x + r.w + 1, at.y + r.y + r.h + 1, kInk);
  }
}

// Returns redraw after a handled edit or focus move and keep for a key that does not apply, such
// as a digit while a button has the focus.
WindowAction key(View& v, std::uint16_t code) {
  ModDialogState& st = *v.st;
  const bool on_field = focus_on_field(st);
  if (code == kBackspace) {
    if (!on_field) return WindowAction::keep;
    // Without typing, Backspace starts from the stored value, so 125 becomes 12. Zero and negative
    // values start as "0".
    if (st.typing.empty()) {
      const std::int64_t value = st.dialog.fields[static_cast<std::size_t>(st.focus)].value;
      if (value > 0) st.typing = std::to_string(value);
    }
    if (st.typing.empty()) {
      st.typing = "0";
    } else {
      st.typing.pop_back();
      // The typing must not become empty here, as paint would then show the stored value again
      // instead of the deleted digit.
      if (st.typing.empty()) st.typing = "0";
    }
    return WindowAction::redraw;
  }
  // Larger codes stop here, so tolower and the cast to char see only plain ASCII.
  if (code >= 128) return WindowAction::keep;
  const char c = static_cast<char>(std::tolower(code));
  if (c >= '0' && c <= '9') {
    if (!on_field) return WindowAction::keep;
    // The first digit replaces a lone zero: "0" and then 5 gives "5", not "05".
    if (st.typing == "0") st.typing.clear();
    if (st.typing.size() < kMaxDigits) st.typing += c;
    return WindowAction::redraw;
  }
  switch (c) {
    case '+':
    case '=':
    case '-':
      if (!on_field) return WindowAction::keep;
      step_field(st, st.focus, c == '-' ? -1 : 1);
      return WindowAction::redraw;
    case 'b':
    case 'n':
      commit_typing(st);
      // The focus stops at both ends instead of wrapping. The inner max keeps the upper bound at 0
      // for a dialog without entries, since clamp needs its bounds in order.
      st.focus = std::clamp(st.focus + (c == 'b' ? -1 : 1), 0, std::max(0, entry_count(st) - 1));
      return WindowAction::redraw;
    case ' ':
    case 'e':
      if (!focus_on_button(st)) return WindowAction::keep;
      return choose(st, st.focus - field_count(st));
    default: return WindowAction::keep;
  }
}

WindowAction click(View& v, std::int32_t id) {
  ModDialogState& st = *v.st;
  const int f = field_count(st);
  const auto b = static_cast<int>(st.dialog.buttons.size());
  if (id >= kIdButton && id < kIdButton + b) return choose(st, id - kIdButton);
  if (id >= kIdMinus && id < kIdMinus + f) {
    step_field(st, id - kIdMinus, -1);
    return WindowAction::redraw;
  }
  if (id >= kIdPlus && id < kIdPlus + f) {
    step_field(st, id - kIdPlus, 1);
    return WindowAction::redraw;
  }
  if (id == kIdTextUp || id == kIdTextDown) {
    // One click on an arrow moves the text by three lines, one wheel step by one.
    scroll_text(v, id == kIdTextUp ? -3 : 3);
    return WindowAction::redraw;
  }
  return WindowAction::keep;
}

WindowAction wheel(View& v, int steps, render::Point p) {
  ModDialogState& st = *v.st;
  const std::int32_t top = v.layout.fields_y;
  // The wheel changes a value only over the field rows; elsewhere it scrolls a long text. With
  // fields_y 74, y = 100 gives 26 / 22 = 1, the second field.
  if (p.y >= top && p.y < top + kFieldH * field_count(st) && p.x >= kMargin && p.x <= kW - kMargin - 1) {
    step_field(st, (p.y - top) / kFieldH, steps);
    return WindowAction::redraw;
  }
  if (v.text.scrolls) {
    // Positive steps raise a field but move the text towards its start, hence the minus. Widening
    // first keeps the negation from overflowing.
    scroll_text(v, -static_cast<std::int64_t>(steps));
    return WindowAction::redraw;
  }
  return WindowAction::keep;
}

}  // namespace

// Uses the same wrapping and layout as build_mod_dialog_window, so a position worked out from this
// size fits the finished window.
render::Size mod_dialog_size(const scripting::UiDialog& dialog) {
  return {kW, layout(text_lines(dialog), dialog.fields.size()).height};
}

std::string mod_dialog_cancel_button(const scripting::UiDialog& dialog) {
  if (dialog.buttons.empty()) return "ok";
  // An id "cancel" wins wherever it stands; otherwise the last button is taken.
  for (const scripting::UiDialogButton& b : dialog.buttons) {
    if (b.id == "cancel") return b.id;
  }
  return dialog.buttons.back().id;
}

ModalWindow build_mod_dialog_window(std::shared_ptr<ModDialogState> state, Language language, render::Point at) {
  // The four callbacks share this one View, which lives as long as any of them. It must be filled
  // in this order: text, then layout, then button rectangles.
  auto v = std::make_shared<View>();
  v->st = std::move(state);
  v->language = language;
  ModDialogState& st = *v->st;
  // A focus outside the entries is pulled to the nearest one, so that paint and key start from a
  // valid index.
  st.focus = std::clamp(st.focus, 0, std::max(0, entry_count(st) - 1));
  v->text = text_lines(st.dialog);
  v->layout = layout(v->text, st.dialog.fields.size());
  v->buttons = button_rects(st.dialog, v->layout);

  ModalWindow w;
  w.name = "mod_dialog";
  w.save_id = 2092;
  w.rect = {at.x, at.y, kW, v->layout.height};
  w.caption = cut(game_text(st.dialog.title), kCaptionCols);
  if (v->text.scrolls) {
    w.buttons.push_back({kIdTextUp, {kW - 34, kTop, kArrowW, kArrowW}, "", ButtonArrow::up, true});
    // text_h + 16 equals kTop + text_h - kArrowW, so the lower arrow ends level with the last
    // visible line.
    w.buttons.push_back({kIdTextDown, {kW - 34, v->layout.text_h + 16, kArrowW, kArrowW}, "", ButtonArrow::down, true});
  }
  for (int i = 0; i < field_count(st); ++i) {
    const std::int32_t y = v->layout.fields_y + kFieldH * i;
    w.buttons.push_back({kIdMinus + i, {kMinusX, y, kStepW, kStepW}, "", ButtonArrow::down, false});
    w.buttons.push_back({kIdPlus + i, {kPlusX, y, kStepW, kStepW}, "", ButtonArrow::up, false});
  }
  for (std::size_t j = 0; j < st.dialog.buttons.size(); ++j) {
    // The id carries the button's position, not its text id; choose turns the position back into
    // the text id.
    w.buttons.push_back({kIdButton + static_cast<std::int32_t>(j), v->buttons[j],
                         cut(game_text(st.dialog.buttons[j].label), kButtonCols), ButtonArrow::none, true});
  }
  w.paint = [v](ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Point origin) {
    paint(*v, canvas, fonts, origin);
  };
  w.on_click = [v](std::int32_t id) { return click(*v, id); };
  w.on_key = [v](std::uint16_t code) { return key(*v, code); };
  w.on_wheel = [v](int steps, render::Point p) { return wheel(*v, steps, p); };
  return w;
}

}  // namespace vlk::app
