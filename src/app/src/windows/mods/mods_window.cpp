// The mods manager's window in the DOS game's style: the list of mods with the detail text of
// the current one, the settings of one mod, or its Extras entries; every handled input changes
// the page and hands the game application a fresh description of the window.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <vlk/app/mods_page.hpp>
#include <vlk/app/rules/wrap_text.hpp>
#include <vlk/core/log.hpp>
#include <vlk/ui/canvas.hpp>

#include "windows/mods/mods_text.hpp"

namespace vlk::app {
namespace {

using mods_text::game_text;
using mods_text::Tr;
using mods_text::tr;

// All positions below are pixels relative to the window's top left corner. List rows start at y
// 34, so twelve rows of 18 pixels end at 34 + 12 * 18 = 250, which is also the lower edge of the
// detail box (34 + 216). Thirteen detail lines of 16 pixels need 208 of those 216. Changing one of
// these numbers means checking the button rectangles in make_buttons and the offsets in paint as
// well.
constexpr render::Size kSize{600, 362};
constexpr int kRows = 12;
constexpr int kRowPitch = 18;
constexpr int kDetailLines = 13;
constexpr std::size_t kDetailColumns = 35;
constexpr std::size_t kNoteColumns = 71;
constexpr std::size_t kLogLimit = 256;

// The window's state between two inputs. The handlers of successive window descriptions share one
// instance, so scrolling and selection survive when a description is replaced. The list's own
// selection is not kept here but in the page.
struct Ui {
  // Not owned: the page has to outlive every window description that still holds this state.
  ModsPage* page = nullptr;
  ModsHooks hooks;
  render::Point at{};
  bool settings_mode = false;
  bool extras_mode = false;
  // Index of the entry in the top visible row. The list, the settings and the extras share this
  // one offset, so entering a mode resets it, and leaving one relies on clamp_scroll or a new
  // value.
  int first = 0;
  int setting_sel = 0;
  int extras_sel = 0;
  int detail_first = 0;
};

using Shared = std::shared_ptr<Ui>;

// Declared early because of a cycle: refresh builds a window, and that window's handlers end in
// refresh again.
ModalWindow make_window(const Shared& st);

bool list_mode(const Ui& st) { return !st.settings_mode && !st.extras_mode; }

int shown_count(const Ui& st) {
  if (st.settings_mode) return static_cast<int>(st.page->setting_rows().size());
  if (st.extras_mode) return static_cast<int>(st.page->extras().size());
  return static_cast<int>(st.page->rows().size());
}

// Brings the scroll offsets back into range after any change, so callers may add or subtract
// freely first. The selected row then pulls the view along: with row 14 selected and first at 0,
// 14 is beyond the last visible row 11, so first becomes 3. The arrow buttons therefore cannot
// scroll the selected row out of view.
void clamp_scroll(Ui& st) {
  const int n = shown_count(st);
  if (st.extras_mode) st.extras_sel = std::clamp(st.extras_sel, 0, std::max(n - 1, 0));
  const int s = st.settings_mode ? st.setting_sel : st.extras_mode ? st.extras_sel : st.page->selected();
  // The inner max keeps the upper bound from going below zero when fewer than twelve entries
  // exist; std::clamp needs its bounds in order.
  st.first = std::clamp(st.first, 0, std::max(n - kRows, 0));
  // A negative selection means no row to follow, so the offset is only held in range.
  if (s >= 0) {
    if (s < st.first) {
      st.first = s;
    } else if (s > st.first + kRows - 1) {
      st.first = s - (kRows - 1);
    }
  }
  const int m = static_cast<int>(st.page->detail_lines(kDetailColumns).size());
  st.detail_first = std::clamp(st.detail_first, 0, std::max(m - kDetailLines, 0));
}

// The clamp has to come first, since make_buttons creates its row buttons from the scroll offset.
// An empty hook makes this a plain clamp.
void refresh(const Shared& st) {
  clamp_scroll(*st);
  if (st->hooks.refresh) st->hooks.refresh(make_window(st));
}

// Called after the page reports a real change and before refresh, so the application has the new
// choices when it gets the new window.
void changed(const Shared& st) {
  if (st->hooks.changed) st->hooks.changed(st->page->choices());
}

// Text longer than `limit` characters becomes its first `keep` characters and "..".
std::string cut(std::string text, std::size_t limit, std::size_t keep) {
  // Callers pass text already converted by game_text, so the length is that of the shown text and
  // not of its UTF-8 form. They choose keep as limit - 2, which makes a shortened text exactly
  // limit long: 19 characters at 18/16 become 16 plus the two dots.
  if (text.size() > limit) text = text.substr(0, keep) + "..";
  return text;
}

std::string list_name(std::string_view name) { return cut(game_text(name), 18, 16); }

// The switch has no default, so a compiler can warn when a new state is added; the return after it
// serves values outside the enumerators.
Tr state_tag(ModState state) {
  switch (state) {
    case ModState::on: return {"AN", "ON"};
    case ModState::off: return {"AUS", "OFF"};
    case ModState::error: return {"FEHLER", "ERROR"};
    case ModState::incompatible: return {"INKOMPAT.", "INCOMPAT."};
    case ModState::missing_dependency: return {"ABH.FEHLT", "MISSING"};
  }
  return {"", ""};
}

// Row buttons are numbered by their place on screen, 1000 to 1011, not by entry; click adds the
// scroll offset to find the entry. Rows without an entry get no button, so a click on empty space
// selects nothing.
std::vector<WindowButton> make_buttons(const Ui& st) {
  const Language l = st.page->language();
  const auto label = [&](const Tr& t) { return game_text(tr(l, t)); };
  std::vector<WindowButton> out;
  const int n = shown_count(st);
  for (int k = 0; k < kRows && st.first + k < n; ++k) {
    const std::int32_t y = 34 + kRowPitch * k;
    if (st.settings_mode) {
      // In the settings the clickable area covers the value column only, from x 376 to 566,
      // because a click there changes the value at once.
      out.push_back({1000 + k, {376, y, 190, 16}, "", ButtonArrow::none, false});
    } else if (st.extras_mode) {
      out.push_back({1000 + k, {16, y, 546, 16}, "", ButtonArrow::none, false});
    } else {
      // The row ends at x 246, just before the scroll arrows at 248.
      out.push_back({1000 + k, {16, y, 230, 16}, "", ButtonArrow::none, false});
    }
  }
  if (list_mode(st)) {
    out.push_back({1020, {248, 34, 18, 18}, "", ButtonArrow::up, true});
    out.push_back({1021, {248, 232, 18, 18}, "", ButtonArrow::down, true});
    out.push_back({1022, {566, 34, 18, 18}, "", ButtonArrow::up, true});
    out.push_back({1023, {566, 232, 18, 18}, "", ButtonArrow::down, true});
    out.push_back({1030, {16, 306, 96, 22}, label({"EIN/AUS", "ON/OFF"}), ButtonArrow::none, true});
    out.push_back({1031, {118, 306, 40, 22}, "", ButtonArrow::up, false});
    out.push_back({1032, {164, 306, 40, 22}, "", ButtonArrow::down, false});
    out.push_back({1033, {210, 306, 136, 22}, label({"EINSTELLUNGEN", "SETTINGS"}), ButtonArrow::none, true});
    out.push_back({1034, {352, 306, 80, 22}, label({"ORDNER", "FOLDER"}), ButtonArrow::none, true});
    out.push_back({1035, {518, 306, 64, 22}, label({"OK", "OK"}), ButtonArrow::none, true});
    if (st.page->has_extras()) {
      out.push_back({1038, {16, 332, 96, 22}, label({"EXTRAS", "EXTRAS"}), ButtonArrow::none, true});
    }
    out.push_back({1039, {118, 332, 160, 22}, label({"SUPPORT-PAKET", "SUPPORT BUNDLE"}), ButtonArrow::none, true});
  } else {
    // Settings and extras share this button; its handler clears both mode flags.
    out.push_back({1036, {16, 306, 120, 22}, label({"ZURÜCK", "BACK"}), ButtonArrow::none, true});
    out.push_back({1035, {518, 306, 64, 22}, label({"OK", "OK"}), ButtonArrow::none, true});
  }
  return out;
}

// Four one-pixel columns, each shorter than the one before, form a triangle pointing right: the
// first runs from t to t + 7, the last from t + 3 to t + 4.
void draw_marker(ui::Canvas& canvas, render::Point at, int k) {
  const std::int32_t t = at.y + 38 + kRowPitch * k;
  for (int d = 0; d <= 3; ++d) canvas.box(at.x + 18 + d, t + d, at.x + 18 + d, t + 7 - d, 187);
}

// Reads the state at the time of drawing and changes nothing in it. The row loops use the same
// bounds as make_buttons, which keeps the text on top of its buttons.
void paint(const Ui& st, ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Point at) {
  ModsPage& page = *st.page;
  const Language l = page.language();
  const auto row_y = [&](int k) { return at.y + 35 + kRowPitch * k; };
  if (st.settings_mode) {
    const std::vector<ModSettingRow> rows = page.setting_rows();
    for (int k = 0; k < kRows && st.first + k < static_cast<int>(rows.size()); ++k) {
      const int i = st.first + k;
      const ModSettingRow& r = rows[static_cast<std::size_t>(i)];
      draw_label(canvas, fonts, {at.x + 28, row_y(k)}, cut(game_text(r.name), 44, 42));
      draw_label_right(canvas, fonts, at.x + 562, row_y(k), game_text(r.value));
      if (i == st.setting_sel) draw_marker(canvas, at, k);
    }
  } else if (st.extras_mode) {
    const std::vector<scripting::ExtrasEntry> entries = page.extras();
    for (int k = 0; k < kRows && st.first + k < static_cast<int>(entries.size()); ++k) {
      const int i = st.first + k;
      draw_label(canvas, fonts, {at.x + 28, row_y(k)},
                 cut(game_text(entries[static_cast<std::size_t>(i)].label), 66, 64));
      if (i == st.extras_sel) draw_marker(canvas, at, k);
    }
  } else {
    const std::vector<ModRow>& rows = page.rows();
    if (rows.empty())
      draw_label(canvas, fonts, {at.x + 20, at.y + 36}, game_text(tr(l, {"KEINE MODS GEFUNDEN", "NO MODS FOUND"})));
    for (int k = 0; k < kRows && st.first + k < static_cast<int>(rows.size()); ++k) {
      const int i = st.first + k;
      const ModRow& r = rows[static_cast<std::size_t>(i)];
      draw_label(canvas, fonts, {at.x + 28, row_y(k)}, list_name(r.name));
      draw_label_right(canvas, fonts, at.x + 242, row_y(k), game_text(tr(l, state_tag(r.state))));
      if (i == page.selected()) draw_marker(canvas, at, k);
    }
    draw_value_box(canvas, {at.x + 272, at.y + 34, 292, 216});
    // The column count must equal the one in clamp_scroll, because detail_first was limited by the
    // number of lines that this width produces.
    const std::vector<std::string> detail = page.detail_lines(kDetailColumns);
    for (int j = 0; j < kDetailLines && st.detail_first + j < static_cast<int>(detail.size()); ++j) {
      draw_label(canvas, fonts, {at.x + 276, at.y + 36 + 16 * j},
                 detail[static_cast<std::size_t>(st.detail_first + j)]);
    }
  }

  // One note is shown, by priority: the page's own message, then the lock during a running game,
  // pending changes, the restart for maps, and last the install help, which appears in the list
  // only.
  std::string note = page.message();
  if (note.empty()) {
    if (page.running()) {
      note = tr(l, {"Laufendes Spiel: spielverändernde Mods sind gesperrt (nur im nächsten neuen Spiel).",
                    "Running game: game-changing mods are locked (next new game only)."});
    } else if (page.game_changed()) {
      note = tr(l, {"Änderungen gelten ab dem nächsten neuen Spiel.", "Changes apply from the next new game."});
    } else if (page.maps_need_restart()) {
      note = tr(l, {"Karten neu eingeschalteter Mods erscheinen nach einem Neustart.",
                    "Maps of newly enabled mods appear after a restart."});
    } else if (list_mode(st)) {
      note = tr(l, {"Installieren: Mod-Datei oder -Ordner in den Mods-Ordner legen (ORDNER).",
                    "Install: put the mod file or folder into the mods folder (FOLDER)."});
    }
  }
  // Conversion comes before wrapping so that the width counts game characters; an umlaut takes two
  // bytes in UTF-8. Two lines fit at y 252 and 268 above the key hint at 286, and further lines
  // are dropped.
  const std::vector<std::string> note_lines = wrap_text(game_text(note), kNoteColumns);
  for (std::size_t i = 0; i < note_lines.size() && i < 2; ++i) {
    draw_label(canvas, fonts, {at.x + 16, at.y + 252 + 16 * static_cast<std::int32_t>(i)},
               note_lines[i].substr(0, kNoteColumns));
  }

  Tr hint{"", ""};
  if (st.settings_mode) {
    hint = {"B/N Zeile, LEER/E/+ weiter, - zurück, Q zurück zur Liste",
            "B/N row, SPACE/E/+ next, - previous, Q back to the list"};
  } else if (st.extras_mode) {
    hint = {"B/N Eintrag, LEER/E ausführen, Q zurück zur Liste", "B/N entry, SPACE/E run, Q back to the list"};
  } else {
    hint = {"B/N Mod, E Ein/Aus, U/D Reihe, S Einstellungen, O Ordner",
            "B/N mod, E on/off, U/D order, S settings, O folder, +/- text"};
    // Starts at x 286, right of the support button, which ends at 118 + 160 = 278.
    draw_label(canvas, fonts, {at.x + 286, at.y + 335},
               game_text(tr(l, {"X Extras, P Support-Paket", "X extras, P support bundle"})));
  }
  draw_label(canvas, fonts, {at.x + 16, at.y + 286}, game_text(tr(l, hint)));
}

// Carries out button clicks, and key sends most of its list commands through here too. Paths that
// close the window return at once; the others fall through to the refresh at the end, even for an
// unknown id.
WindowAction click(const Shared& shared, std::int32_t id) {
  Ui& st = *shared;
  ModsPage& page = *st.page;
  if (id >= 1000 && id < 1000 + kRows) {
    // With first at 3, the button 1002 stands for entry 5.
    const int i = st.first + (id - 1000);
    if (st.extras_mode) {
      // The local copy keeps the reference below valid while the hook runs. An index past the end
      // or an empty hook does nothing but refresh.
      const std::vector<scripting::ExtrasEntry> entries = page.extras();
      if (i >= 0 && i < static_cast<int>(entries.size()) && st.hooks.activate_extras) {
        const scripting::ExtrasEntry& e = entries[static_cast<std::size_t>(i)];
        VLK_LOG_INFO("mods", "manager: Extras entry {} of '{}' chosen", e.id, log::untrusted(e.mod, kLogLimit));
        st.hooks.activate_extras(e.id);
        return WindowAction::close;
      }
    } else if (st.settings_mode) {
      // A click selects the setting and also steps it forward; stepping back is left to the minus
      // key.
      st.setting_sel = i;
      if (page.step_setting(static_cast<std::size_t>(i), 1)) changed(shared);
    } else {
      page.select(i);
      // Another mod has another detail text, so reading starts at its top.
      st.detail_first = 0;
    }
  } else {
    switch (id) {
      case 1020:
      // May leave the range for a moment: up from 1 gives -2, which refresh clamps to 0.
      case 1021: st.first += id == 1020 ? -3 : 3; break;
      case 1022:
      case 1023: st.detail_first += id == 1022 ? -3 : 3; break;
      case 1030:
        if (page.toggle()) changed(shared);
        break;
      case 1031:
      case 1032:
        if (page.move(id == 1031 ? -1 : 1)) changed(shared);
        break;
      case 1033:
        if (page.has_settings()) {
          st.settings_mode = true;
          st.first = 0;
          st.setting_sel = 0;
        } else {
          st.settings_mode = false;
        }
        break;
      case 1034:
        // An empty hook and a hook that returns false end in the same warning, and the window
        // stays open.
        if (!st.hooks.open_folder || !st.hooks.open_folder()) {
          VLK_LOG_WARN("mods", "manager: the mods folder could not be opened");
        }
        break;
      case 1035: return WindowAction::close;
      case 1036:
        st.settings_mode = false;
        st.extras_mode = false;
        // The offset belonged to the other mode. Selected row 14 gives 3, which puts it in the
        // last visible row; row 5 gives 0.
        st.first = std::max(0, page.selected() - (kRows - 1));
        break;
      case 1038:
        // The button is absent without extras, but the x key arrives here regardless, so the test
        // is needed again.
        if (page.has_extras()) {
          st.extras_mode = true;
          st.settings_mode = false;
          st.extras_sel = 0;
          st.first = 0;
        }
        break;
      case 1039:
        if (!st.hooks.support_bundle) {
          VLK_LOG_WARN("mods", "manager: support bundle not available here");
          break;
        }
        st.hooks.support_bundle();
        return WindowAction::close;
      default: break;
    }
  }
  refresh(shared);
  return WindowAction::redraw;
}

// Keys are read per mode, extras first. A key without a meaning returns keep, which leaves the
// state and the published window alone.
WindowAction key(const Shared& shared, std::uint16_t code) {
  // std::tolower is defined only for unsigned char values and EOF, and this code is 16 bits wide.
  // Below 128 upper and lower case can be treated alike.
  if (code > 127) return WindowAction::keep;
  Ui& st = *shared;
  ModsPage& page = *st.page;
  const char c = static_cast<char>(std::tolower(code));
  // For keys handled here directly. Keys passed on to click must not use it as well, because click
  // refreshes on its own.
  const auto done = [&] {
    refresh(shared);
    return WindowAction::redraw;
  };
  if (st.extras_mode) {
    const int n = static_cast<int>(page.extras().size());
    switch (c) {
      case 'b':
      case 'n': st.extras_sel = std::clamp(st.extras_sel + (c == 'b' ? -1 : 1), 0, std::max(n - 1, 0)); return done();
      case ' ':
      case 'e':
        // click expects a screen row, so the offset is taken off here and added again there: entry
        // 14 with first at 3 becomes 1011. This relies on clamp_scroll keeping the selected entry
        // visible.
        if (n >= 1) return click(shared, 1000 + st.extras_sel - st.first);
        return done();
      case 'q': st.extras_mode = false; return done();
      default: return WindowAction::keep;
    }
  }
  if (st.settings_mode) {
    const int n = static_cast<int>(page.setting_rows().size());
    switch (c) {
      case ' ':
      case '+':
      case '=':
      case 'e':
      case '-':
        // A negative selection would turn into a huge index in the unsigned conversion, hence the
        // max.
        if (page.step_setting(static_cast<std::size_t>(std::max(st.setting_sel, 0)), c == '-' ? -1 : 1)) {
          changed(shared);
        }
        return done();
      case 'b':
      case 'n': st.setting_sel = std::clamp(st.setting_sel + (c == 'b' ? -1 : 1), 0, std::max(n - 1, 0)); return done();
      case 'q': st.settings_mode = false; return done();
      default: return WindowAction::keep;
    }
  }
  // The list commands reuse the button ids, so mouse and keyboard share the same checks and hooks.
  switch (c) {
    case ' ':
    case 'e': return click(shared, 1030);
    case 'u': return click(shared, 1031);
    case 'd': return click(shared, 1032);
    case 's': return click(shared, 1033);
    case 'o': return click(shared, 1034);
    case 'x': return click(shared, 1038);
    case 'p': return click(shared, 1039);
    case '+':
    case '=':
    case '-': st.detail_first += c == '-' ? -3 : 3; return done();
    case 'b':
    case 'n':
      page.select(page.selected() + (c == 'b' ? -1 : 1));
      st.detail_first = 0;
      return done();
    default: return WindowAction::keep;
  }
}

// The buttons and the caption are a snapshot of the state, so a change of mode or scroll needs a
// new description. The handlers hold the shared pointer by value and thereby keep the state alive
// as long as a description exists.
ModalWindow make_window(const Shared& st) {
  ModsPage& page = *st->page;
  ModalWindow w;
  w.name = "mods";
  w.save_id = 2090;
  w.rect = {st->at.x, st->at.y, kSize.w, kSize.h};
  std::string caption = "MODS";
  // Without a current mod the caption stays "MODS" in every mode.
  if (const ModRow* row = page.current()) {
    if (st->settings_mode) caption = "MODS - " + row->name;
    if (st->extras_mode) caption = "EXTRAS - " + row->name;
  }
  w.caption = game_text(caption);
  w.buttons = make_buttons(*st);
  w.paint = [st](ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Point at) { paint(*st, canvas, fonts, at); };
  w.on_click = [st](std::int32_t id) { return click(st, id); };
  w.on_key = [st](std::uint16_t code) { return key(st, code); };
  return w;
}

}  // namespace

// Keeps a pointer to the page but a copy of the hooks. The page may arrive with a selection far
// down, so the offset is clamped before the first buttons are made: selected row 20 of 30 gives
// first 9.
ModalWindow build_mods_window(ModsPage& page, const ModsHooks& hooks, render::Point at) {
  auto st = std::make_shared<Ui>();
  st->page = &page;
  st->hooks = hooks;
  st->at = at;
  clamp_scroll(*st);
  return make_window(st);
}

std::string mods_window_name(const ModsPage& page, std::string_view id) {
  const auto row = std::ranges::find(page.rows(), id, &ModRow::id);
  // An id without a row is shown itself, shortened like a name in the list.
  return list_name(row == page.rows().end() ? id : std::string_view(row->name));
}

}  // namespace vlk::app
