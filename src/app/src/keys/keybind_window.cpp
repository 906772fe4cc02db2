// The key-rebinding window.
#include <vlk/app/keys/keybind_window.hpp>

#include <algorithm>
#include <array>

#include <vlk/app/rules/wrap_text.hpp>
#include <vlk/app/windows/modal_window.hpp>
#include <vlk/core/log.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app {
namespace {

using Tr = TextPair;

// Indexed by the numeric value of KeyContext, so the entries must keep the order of that enum.
// keybind_lines walks the same array, which makes this the order of the sections on screen too;
// bindings whose context lies beyond the array would not be listed.
constexpr std::array<Tr, 19> kContextTitles{{
    {"ÜBERALL", "EVERYWHERE"},
    {"KARTENBILD", "MAP SCREEN"},
    {"WERKZEUGE", "TOOLS"},
    {"GROSSPROJEKT", "SUPER PROJECT"},
    {"MENÜS UND FENSTER", "MENUS AND WINDOWS"},
    {"LISTEN", "LISTS"},
    {"REGELSEITEN", "RULE PAGES"},
    {"MODS", "MODS"},
    {"OPTIONEN", "OPTIONS"},
    {"FRAGEN", "QUESTIONS"},
    {"NAMENSEINGABE", "NAME ENTRY"},
    {"SCHNELLGANG", "FAST FORWARD"},
    {"SPIELTAKT-ZEILE", "SPEED ROW"},
    {"SPIELTAKT-FENSTER", "SPEED WINDOW"},
    {"VIDEOS", "VIDEOS"},
    {"ANMELDEFORMULAR", "IDENTIFICATION FORM"},
    {"HILFE", "HELP"},
    {"KARTENEDITOR", "MAP EDITOR"},
    {"KARTENEDITOR (BAHNHOF)", "MAP EDITOR (STATION TOOL)"},
}};

// The status texts by `KeybindStatus`; the first has none.
constexpr std::array<Tr, 7> kStatusTexts{{
    {"", ""},
    {"NEUE TASTE DRÜCKEN, ESC BRICHT AB", "PRESS THE NEW KEY, ESC CANCELS"},
    {"FEST: ORIGINALTASTE ODER MAUS, NUR ZUR INFO", "FIXED: ORIGINAL KEY OR MOUSE, FOR INFORMATION"},
    {"DIESE TASTE GEHT NICHT, ANDERE TASTE DRÜCKEN", "NOT THIS KEY, PRESS ANOTHER"},
    {"NUR EINE EINZELNE TASTE, OHNE STRG/ALT/UMSCH", "ONLY A SINGLE KEY, NO CTRL/ALT/SHIFT"},
    {"BELEGT: ", "TAKEN: "},
    {"GESPEICHERT", "SAVED"},
}};

constexpr Tr kCaption{"TASTENBELEGUNG", "KEYBINDINGS"};
constexpr Tr kPressKey{"TASTE DRÜCKEN", "PRESS A KEY"};
constexpr Tr kReset{"ZURÜCK", "RESET"};
constexpr Tr kResetAllLabel{"ALLE ZURÜCK", "RESET ALL"};

// Offsets from the window's top left corner, as the hit boxes use them; draw adds the window
// position only for painting. kHeadingField is the width kRight - kLeft = 573.
constexpr std::int32_t kLeft = 16;
constexpr std::int32_t kTextX = 184;
constexpr std::int32_t kRowsY = 30;
constexpr std::int32_t kPitch = 16;
constexpr std::int32_t kHeadingField = 573;
constexpr std::int32_t kRight = 589;
constexpr std::int32_t kScrollX = 595;
constexpr std::int32_t kResetX = 510;
constexpr std::int32_t kResetW = 79;
// Last pixel of a row's click box, inclusive. The shorter one ends at 507, before the reset button
// that covers 510 to 588, so a click on the button cannot also fall on the row.
constexpr std::int32_t kRowEnd = 588;
constexpr std::int32_t kRowEndWithReset = 507;
// Fills behind the selected action: the first while it waits for a key, the second otherwise.
constexpr std::uint8_t kCaptureFill = 183;
constexpr std::uint8_t kSelectedFill = 191;

std::string description(const KeyBinding& row, Language language) {
  return to_game_text(language == Language::de ? row.text_de : row.text_en);
}

// The row of the action in the key table.
std::size_t table_row(KeyAction action) {
  const auto rows = key_bindings();
  // An action without a row gives rows.size(), which no line refers to, so row_box then finds
  // nothing. begin_capture uses the result as an index and therefore needs an action that is in
  // the table.
  const auto it = std::ranges::find_if(rows, [&](const KeyBinding& b) { return b.action == action; });
  return static_cast<std::size_t>(it - rows.begin());
}

// Counts bytes, so the caller converts with to_game_text before cutting.
std::string cut(std::string text, std::size_t columns) {
  if (text.size() > columns) text.resize(columns);
  return text;
}

}  // namespace

// A context beyond the title array throws std::out_of_range from `at`. The title is returned
// unconverted; keybind_lines applies to_game_text to the same texts itself.
std::string_view key_context_title(KeyContext context, Language language) {
  return kContextTitles.at(static_cast<std::size_t>(context))(language);
}

// Scans the whole key table once per context, so the rows of a context need not be adjacent. The
// heading waits for the first matching row, which leaves a context without bindings out entirely.
std::vector<KeybindLine> keybind_lines(Language language) {
  std::vector<KeybindLine> lines;
  const auto rows = key_bindings();
  for (std::size_t c = 0; c < kContextTitles.size(); ++c) {
    bool headed = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (static_cast<std::size_t>(rows[r].context) != c) continue;
      if (!headed) {
        // Blank and heading lines store row 0, which is also a real table row, so a reader has to
        // check the kind before using the row.
        if (!lines.empty()) lines.push_back({KeybindLine::Kind::blank, 0, {}});
        lines.push_back({KeybindLine::Kind::heading, 0, to_game_text(kContextTitles[c](language))});
        headed = true;
      }
      const std::vector<std::string> wrapped = wrap_text(description(rows[r], language), kKeybindColumns);
      for (std::size_t i = 0; i < wrapped.size(); ++i) {
        // Every wrapped part keeps the table index, so a click on a continuation line selects the
        // same action as a click on its first line.
        lines.push_back({i == 0 ? KeybindLine::Kind::binding : KeybindLine::Kind::more, r, wrapped[i]});
      }
    }
  }
  return lines;
}

// draw overwrites the first entry with the status text, so the list must not be empty and the line
// on scrolling and closing belongs second.
std::vector<std::string> keybind_hint(Language language) {
  const bool de = language == Language::de;
  const auto small = small_game_text;
  return {small(de ? "ZEILE ANKLICKEN, DANN DIE NEUE TASTE DRÜCKEN (ESC BRICHT AB)"
                   : "CLICK A ROW, THEN PRESS THE NEW KEY (ESC CANCELS)"),
          small(de ? "BLÄTTERN: RAD, PFEILE, BILD AUF / AB   SCHLIESSEN: ESC ODER OK"
                   : "SCROLL: WHEEL, ARROWS, PAGE UP / DOWN   CLOSE: ESC OR OK")};
}

// `shown` matters only for a conflict, where the description of the action holding the key follows
// the "TAKEN: " text. An empty result tells draw to keep the normal hint.
std::string keybind_status_text(KeybindStatus status, Language language, std::optional<KeyAction> shown) {
  const auto index = static_cast<std::size_t>(status);
  if (status == KeybindStatus::none || index >= kStatusTexts.size()) return {};
  std::string out = to_game_text(kStatusTexts[index](language));
  if (status == KeybindStatus::conflict && shown) {
    // The description is game text already: converting it again would turn umlauts into letters.
    const std::vector<std::string> wrapped = wrap_text(description(key_binding(*shown), language), kKeybindColumns);
    // Only the first wrapped part is added, since the status has a single hint line to fill.
    if (!wrapped.empty()) out += wrapped.front();
  }
  return out;
}

// Keeps the address of `settings`, so the object must outlive the use of the window: key presses
// and resets write to its key_overrides. Selection, capture and status are cleared so that nothing
// from an earlier opening shows.
bool KeybindWindow::open(ui::Desktop& desktop, Language language, Settings& settings, Changed changed) {
  if (open_) close(desktop);
  language_ = language;
  settings_ = &settings;
  changed_ = std::move(changed);
  lines_ = keybind_lines(language);
  capture_.reset();
  selected_.reset();
  shown_.reset();
  status_ = KeybindStatus::none;
  place_lines(desktop, lines_.size(), kWidth);
  VLK_LOG_SCOPE("KeybindWindow::open", "lang={} lines={} visible={} rect={},{} {}x{}", language_code(language),
                lines_.size(), visible_, rect_.x, rect_.y, rect_.w, rect_.h);
  if (!show(desktop)) return false;
  VLK_LOG_INFO("app", "keybindings opened ({} lines, {} visible)", lines_.size(), visible_);
  return true;
}

void KeybindWindow::close(ui::Desktop& desktop) {
  if (!open_) return;
  restore_background(desktop);
  // Ends a pending capture; the selection and the status stay until the next open clears them.
  capture_.reset();
  VLK_LOG_INFO("app", "keybindings closed");
}

// Paints the visible lines and rebuilds hits_ in the same pass, so the click boxes match the
// scroll position on screen. Any change to capture_, selected_ or status_ shows only after another
// draw.
void KeybindWindow::draw(ui::Desktop& desktop) {
  if (!open_) return;
  const ui::CursorPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  desktop.hover().clear(canvas);
  const ui::FmtFonts& fonts = desktop.resources().fonts;
  const std::int32_t x = rect_.x;
  const std::int32_t y = rect_.y;
  const std::int32_t w = rect_.w;
  const auto v = static_cast<std::int32_t>(visible_);
  const auto table = key_bindings();
  draw_window_frame(canvas, fonts, rect_, to_game_text(kCaption(language_)));
  hits_.clear();
  ui::HitTable resets;
  for (std::size_t i = 0; i < visible_ && top_ + i < lines_.size(); ++i) {
    const KeybindLine& line = lines_[top_ + i];
    const std::int32_t ry = kRowsY + kPitch * static_cast<std::int32_t>(i);
    const std::int32_t ly = y + ry;
    if (line.kind == KeybindLine::Kind::heading) {
      draw_heading(canvas, fonts, line.text, x + kLeft, kHeadingField, x + kRight, ly);
      continue;
    }
    // This check comes before the table access, because a blank line's row number means nothing.
    if (line.kind == KeybindLine::Kind::blank || line.row >= table.size()) continue;
    const KeyAction action = table[line.row].action;
    // An empty capture_ compares unequal to every action, so no row is capturing then.
    const bool capturing = capture_ == action;
    const bool overridden = key_overridden(action);
    // Painted before the labels, which it would otherwise cover. Each line tests its own action,
    // so all wrapped parts of the selected binding are filled.
    if (selected_ == action) canvas.box(x + 14, ly, x + kRight, ly + 15, capturing ? kCaptureFill : kSelectedFill);
    if (line.kind == KeybindLine::Kind::binding) {
      const std::string keys = capturing ? to_game_text(kPressKey(language_))
                                         : to_game_text(key_label(action, language_));
      draw_label(canvas, fonts, {x + kLeft, ly + 1}, cut(keys, kLabelColumns));
      // The button is left out while the row waits for a key, as the prompt then stands in place
      // of the key label.
      if (overridden && !capturing) {
        draw_button(canvas, fonts, {x + kResetX, ly, kResetW, kPitch}, to_game_text(kReset(language_)));
        // The id carries the table row: row 4 becomes kResetFirst + 4, and update subtracts
        // kResetFirst again. Row boxes do the same with kRowFirst.
        const auto id = static_cast<std::int32_t>(kResetFirst + line.row);
        resets.push_back(ui::make_box(2, id, kResetX, ry, kResetX + kResetW - 1, ry + 15, ui::kHoverSwap));
      }
    }
    draw_label(canvas, fonts, {x + kTextX, ly + 1}, line.text);
    const auto id = static_cast<std::int32_t>(kRowFirst + line.row);
    // Uses ry, not ly, because hit boxes are relative to the window. Continuation lines of an
    // overridden binding get the shorter box as well.
    hits_.push_back(ui::make_box(2, id, kLeft, ry, overridden ? kRowEndWithReset : kRowEnd, ry + 15, 0));
  }
  hits_.insert(hits_.begin(), resets.begin(), resets.end());
  std::vector<std::string> hint = keybind_hint(language_);
  // A status takes the place of the first hint line and leaves the second one, on scrolling and
  // closing, visible.
  if (const std::string status = keybind_status_text(status_, language_, shown_); !status.empty()) {
    hint.front() = to_small_text(status);
  }
  const std::int32_t by = kPitch * v + 42;
  draw_button(canvas, fonts, {x + w - 216, y + by, 128, 22}, to_game_text(kResetAllLabel(language_)));
  // The end coordinates are inclusive: w - 216 to w - 89 is 128 pixels and by to by + 21 is 22,
  // the size of the button drawn above.
  hits_.push_back(ui::make_box(2, kResetAll, w - 216, by, w - 89, by + 21, ui::kHoverSwap));
  draw_footer(desktop, language_, kPitch * v + 33, hint, kOk, {kScrollX, kRowsY}, kScrollUp, kScrollDown);
}

// Redraws at once, so callers set capture_ and selected_ before calling it.
void KeybindWindow::apply(ui::Desktop& desktop, KeybindStatus status, std::optional<KeyAction> shown) {
  status_ = status;
  shown_ = shown;
  draw(desktop);
}

void KeybindWindow::cancel_capture(ui::Desktop& desktop) {
  capture_.reset();
  apply(desktop, KeybindStatus::none, std::nullopt);
}

// Called after the overrides have been altered. The capture ends first so that the redraw shows
// the key label instead of the prompt, and an empty callback is skipped.
void KeybindWindow::report_change(ui::Desktop& desktop) {
  capture_.reset();
  if (changed_) changed_();
  apply(desktop, KeybindStatus::saved, std::nullopt);
}

// Has two modes. Without a capture, keys close or scroll the window; during one, every key except
// plain Escape goes to rebind_key, including those that would otherwise scroll.
void KeybindWindow::key_pressed(ui::Desktop& desktop, const ui::KeyInput& key) {
  if (!open_) return;
  const bool plain = !has_modifier(key);
  if (!capture_) {
    if (plain && (key.key == ui::Key::escape || key.key == ui::Key::del)) {
      close(desktop);
    } else if (const auto lines = key_scroll(key)) {
      scroll(desktop, *lines);
    }
    return;
  }
  if (plain && key.key == ui::Key::escape) {
    cancel_capture(desktop);
    return;
  }
  const KeyAction action = *capture_;
  const RebindOutcome outcome = rebind_key(settings_->key_overrides, action, key);
  // A refused key or a conflict leaves capture_ set, so the next key is another attempt; success
  // and a fixed row end the capture.
  switch (outcome.result) {
    case RebindResult::ok: report_change(desktop); break;
    case RebindResult::not_rebindable:
      capture_.reset();
      apply(desktop, KeybindStatus::fixed_row, std::nullopt);
      break;
    case RebindResult::bad_key:
      apply(desktop, key_char_only(action) ? KeybindStatus::bad_char_key : KeybindStatus::bad_key, std::nullopt);
      break;
    case RebindResult::conflict: apply(desktop, KeybindStatus::conflict, outcome.other); break;
  }
}

// `row` is an index into the key table, not into lines_.
void KeybindWindow::click_row(ui::Desktop& desktop, std::size_t row) {
  const KeyAction action = key_bindings()[row].action;
  selected_ = action;
  if (key_rebindable(action)) {
    capture_ = action;
    apply(desktop, KeybindStatus::waiting, std::nullopt);
  } else {
    apply(desktop, KeybindStatus::fixed_row, std::nullopt);
  }
}

// Takes the same path as a click on the row. The result is false for a closed window and for an
// action that cannot be rebound, though the latter is still selected and reported as fixed.
bool KeybindWindow::begin_capture(ui::Desktop& desktop, KeyAction action) {
  if (!open_) return false;
  click_row(desktop, table_row(action));
  return capture_ == action;
}

// The box is relative to the window and covers only the binding's first line: the third visible
// line has y = 30 + 2 * 16 = 62. An action scrolled out of view gives an empty rectangle.
render::Rect KeybindWindow::row_box(KeyAction action) const {
  const std::size_t row = table_row(action);
  for (std::size_t i = 0; i < visible_ && top_ + i < lines_.size(); ++i) {
    const KeybindLine& line = lines_[top_ + i];
    if (line.kind == KeybindLine::Kind::binding && line.row == row) {
      return {kLeft, kRowsY + kPitch * static_cast<std::int32_t>(i), 573, kPitch};
    }
  }
  return {};
}

void KeybindWindow::update(ui::Desktop& desktop) {
  if (!open_) return;
  bool handled = false;
  // open_ is tested on each round because a key may close the window; keys still queued then stay
  // in the input.
  while (open_) {
    const auto key = desktop.input().take_key();
    if (!key) break;
    key_pressed(desktop, *key);
    handled = true;
  }
  if (handled) drop_clicks(desktop);
  // One of the keys above may have closed the window, and nothing below should run on a closed
  // one.
  if (!open_) return;
  follow_track(desktop);
  const std::uint16_t code = poll_hits(desktop);
  const std::size_t rows = key_bindings().size();
  if (code == ui::kCodeEsc) {
    // The first Escape only ends the capture and the next one closes the window, as in
    // key_pressed.
    if (capture_) {
      cancel_capture(desktop);
    } else {
      close(desktop);
    }
  } else if (code == kOk) {
    close(desktop);
  } else if (code == kScrollUp || code == kScrollDown) {
    scroll(desktop, code == kScrollUp ? -1 : 1);
  } else if (code == kResetAll) {
    reset_all_keys(settings_->key_overrides);
    report_change(desktop);
  } else if (code >= kResetFirst && code < kResetFirst + rows) {
    reset_key(settings_->key_overrides, key_bindings()[code - kResetFirst].action);
    report_change(desktop);
  } else if (code >= kRowFirst && code < kRowFirst + rows) {
    click_row(desktop, code - kRowFirst);
  }
}

}  // namespace vlk::app
