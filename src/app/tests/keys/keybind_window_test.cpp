#include <vlk/app/keys/keybind_window.hpp>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/rules/wrap_text.hpp>
#include <vlk/testing/support.hpp>

#include "../windows/program_window_kit.hpp"

namespace vlk::app {
namespace {

using Kind = KeybindLine::Kind;
using test::WindowScreen;

std::size_t table_row(KeyAction action) {
  const auto rows = key_bindings();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].action == action) return r;
  }
  return rows.size();
}

TEST(KeybindLines, ContextsInOrderWithEveryAction) {
  for (const Language language : {Language::de, Language::en}) {
    const std::vector<KeybindLine> lines = keybind_lines(language);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), (KeybindLine{Kind::heading, 0, to_game_text(language == Language::de ? "ÜBERALL" : "EVERYWHERE")}));
    std::vector<std::string> headings;
    std::set<std::size_t> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == Kind::heading) {
        headings.push_back(lines[i].text);
        if (i > 0) {
          EXPECT_EQ(lines[i - 1].kind, Kind::blank) << i;
        }
      } else if (lines[i].kind == Kind::blank) {
        EXPECT_EQ(lines[i + 1].kind, Kind::heading) << i;
      } else if (lines[i].kind == Kind::binding) {
        EXPECT_TRUE(rows.insert(lines[i].row).second) << lines[i].row;
        const KeyBinding& b = key_bindings()[lines[i].row];
        EXPECT_EQ(lines[i].text,
                  wrap_text(to_game_text(language == Language::de ? b.text_de : b.text_en), kKeybindColumns).front());
      } else {
        EXPECT_EQ(lines[i].row, lines[i - 1].row);  // a more line continues its row
      }
    }
    ASSERT_EQ(headings.size(), 19u);
    for (std::size_t c = 0; c < 19; ++c) {
      EXPECT_EQ(headings[c], to_game_text(key_context_title(static_cast<KeyContext>(c), language)));
    }
    EXPECT_EQ(rows.size(), kKeyActionCount);
  }
  EXPECT_EQ(key_context_title(KeyContext::editor_station, Language::en), "MAP EDITOR (STATION TOOL)");
  EXPECT_THROW((void)key_context_title(static_cast<KeyContext>(19), Language::en), std::out_of_range);
}

TEST(KeybindStatusText, TextsAndConflicts) {
  EXPECT_EQ(keybind_status_text(KeybindStatus::none, Language::en, std::nullopt), "");
  EXPECT_EQ(keybind_status_text(KeybindStatus::waiting, Language::de, std::nullopt),
            to_game_text("NEUE TASTE DRÜCKEN, ESC BRICHT AB"));
  EXPECT_EQ(keybind_status_text(KeybindStatus::conflict, Language::en, std::nullopt), "TAKEN: ");
  // The description is cut at 40 columns and its umlauts stay umlauts.
  EXPECT_EQ(keybind_status_text(KeybindStatus::conflict, Language::de, KeyAction::station_list),
            "BELEGT: STATIONSLISTE gFFNEN UND SCHLIESSEN");
  EXPECT_EQ(keybind_status_text(KeybindStatus::conflict, Language::en, KeyAction::station_list),
            "TAKEN: OPEN AND CLOSE THE STATION LIST (CLICK A");
}

struct KeybindKit {
  test::KeyOverridesReset reset;
  WindowScreen s;
  Settings settings;
  KeybindWindow window;
  int changes = 0;

  explicit KeybindKit(Language language = Language::en) {
    EXPECT_TRUE(window.open(s.desktop, language, settings, [this] { ++changes; }));
  }
  // Scrolls the action's first line into view and clicks its row box.
  void click_row(KeyAction action) {
    show(action);
    const render::Rect box = window.row_box(action);
    ASSERT_NE(box.w, 0);
    click({box.x + 100, box.y + 8});
  }
  void show(KeyAction action) {
    const std::size_t row = table_row(action);
    const auto& lines = window.lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == Kind::binding && lines[i].row == row) {
        window.scroll(s.desktop, static_cast<long>(i) - static_cast<long>(window.top()));
        return;
      }
    }
  }
  // A click at a point relative to the window's corner.
  void click(render::Point p) {
    s.press({window.rect().x + p.x, window.rect().y + p.y});
    window.update(s.desktop);
    s.release();
  }
  // The status line drawn in place of the first hint line.
  bool status_shows(std::string_view game_text) {
    const render::Rect r = window.rect();
    return s.small_at({r.x + 16, r.y + 16 * static_cast<std::int32_t>(window.visible()) + 41}, to_small_text(game_text));
  }
};

TEST(KeybindWindow, GeometryAndScreenRestored) {
  test::KeyOverridesReset reset;
  WindowScreen s;
  const std::vector<std::uint8_t> before = s.pixels();
  Settings settings;
  KeybindWindow window;
  ASSERT_TRUE(window.open(s.desktop, Language::de, settings, {}));
  EXPECT_EQ(window.rect(), (render::Rect{8, 19, 624, 442}));
  EXPECT_EQ(window.visible(), 23u);
  EXPECT_TRUE(window.scrolls());
  const ui::HitTable& hits = window.hits();
  EXPECT_EQ(*test::hit(hits, KeybindWindow::kOk), ui::make_box(2, KeybindWindow::kOk, 544, 410, 607, 431, ui::kHoverSwap));
  EXPECT_EQ(*test::hit(hits, KeybindWindow::kResetAll),
            ui::make_box(2, KeybindWindow::kResetAll, 408, 410, 535, 431, ui::kHoverSwap));
  EXPECT_EQ(test::hit(hits, KeybindWindow::kScrollUp)->x1, 595);
  EXPECT_EQ(hits.back(), ui::HitEntry{});
  // Row 0 of the list is the first heading; the second line is the first action of its context.
  EXPECT_EQ(hits.front().id, KeybindWindow::kRowFirst + static_cast<std::int32_t>(window.lines()[1].row));
  EXPECT_EQ(hits.front(), ui::make_box(2, hits.front().id, 16, 46, 588, 61, 0));
  EXPECT_TRUE(s.small_at({8 + 16, 19 + 16 * 23 + 41}, keybind_hint(Language::de)[0]));
  window.close(s.desktop);
  EXPECT_EQ(s.pixels(), before);
  EXPECT_EQ(s.desktop.stack().used(), 0u);
}

TEST(KeybindWindow, FixedRowIsOnlySelected) {
  KeybindKit k;
  k.click_row(KeyAction::map_scroll_keys);
  EXPECT_EQ(k.window.selected(), KeyAction::map_scroll_keys);
  EXPECT_FALSE(k.window.capturing());
  EXPECT_EQ(k.window.status(), KeybindStatus::fixed_row);
  EXPECT_TRUE(k.status_shows("FIXED: ORIGINAL KEY OR MOUSE, FOR INFORMATION"));
  const render::Rect box = k.window.row_box(KeyAction::map_scroll_keys);
  const render::Rect r = k.window.rect();
  EXPECT_EQ(k.s.at(r.x + 14, r.y + box.y), 191);
  EXPECT_EQ(k.s.at(r.x + 589, r.y + box.y + 15), 191);
  EXPECT_FALSE(k.window.begin_capture(k.s.desktop, KeyAction::map_scroll_keys));
  EXPECT_EQ(k.changes, 0);
}

TEST(KeybindWindow, CaptureCancelAndClose) {
  KeybindKit k;
  k.click_row(KeyAction::help);
  ASSERT_TRUE(k.window.capturing());
  EXPECT_EQ(k.window.status(), KeybindStatus::waiting);
  EXPECT_TRUE(k.status_shows("PRESS THE NEW KEY, ESC CANCELS"));
  const render::Rect box = k.window.row_box(KeyAction::help);
  const render::Rect r = k.window.rect();
  EXPECT_TRUE(k.s.label_at({r.x + 16, r.y + box.y + 1}, "PRESS A KEY"));
  EXPECT_EQ(k.s.at(r.x + 14, r.y + box.y), 183);
  EXPECT_EQ(k.s.at(r.x + 589, r.y + box.y + 15), 183);

  // Ctrl + Escape is offered as a key and refused; the capture runs on.
  k.s.key(ui::Key::escape, 0, true);
  k.window.update(k.s.desktop);
  EXPECT_TRUE(k.window.capturing());
  EXPECT_EQ(k.window.status(), KeybindStatus::bad_key);
  EXPECT_TRUE(k.status_shows("NOT THIS KEY, PRESS ANOTHER"));

  k.s.key(ui::Key::escape);
  k.window.update(k.s.desktop);
  EXPECT_TRUE(k.window.is_open());
  EXPECT_FALSE(k.window.capturing());
  EXPECT_EQ(k.window.status(), KeybindStatus::none);
  EXPECT_TRUE(k.s.small_at({r.x + 16, r.y + 16 * 23 + 41}, keybind_hint(Language::en)[0]));
  EXPECT_EQ(k.window.selected(), KeyAction::help);  // the row stays highlighted
  EXPECT_EQ(k.s.at(r.x + 14, r.y + box.y), 191);

  k.s.key(ui::Key::escape, 0, false, false, true);  // Alt + Escape does not close an idle window
  k.window.update(k.s.desktop);
  EXPECT_TRUE(k.window.is_open());
  k.s.key(ui::Key::escape);
  k.window.update(k.s.desktop);
  EXPECT_FALSE(k.window.is_open());
  EXPECT_EQ(k.changes, 0);
}

TEST(KeybindWindow, CharacterOnlyActionRefusesModifiers) {
  KeybindKit k;
  ASSERT_TRUE(k.window.begin_capture(k.s.desktop, KeyAction::vehicle_list));
  k.s.key(ui::Key::character, 'k', true);
  k.window.update(k.s.desktop);
  EXPECT_EQ(k.window.status(), KeybindStatus::bad_char_key);
  EXPECT_TRUE(k.window.capturing());
}

TEST(KeybindWindow, TakenKeyNamesTheOtherAction) {
  KeybindKit k(Language::de);
  ASSERT_TRUE(k.window.begin_capture(k.s.desktop, KeyAction::vehicle_list));
  k.s.typed('t');
  k.window.update(k.s.desktop);
  EXPECT_EQ(k.window.status(), KeybindStatus::conflict);
  EXPECT_EQ(k.window.shown(), KeyAction::station_list);
  EXPECT_TRUE(k.window.capturing());
  EXPECT_TRUE(k.status_shows("BELEGT: STATIONSLISTE gFFNEN UND SCHLIESSEN"));
  EXPECT_TRUE(k.settings.key_overrides.empty());
  EXPECT_EQ(k.changes, 0);
}

TEST(KeybindWindow, AcceptedKeyIsSavedWithAResetButton) {
  KeybindKit k;
  k.click_row(KeyAction::message_log);
  k.s.typed('k');
  k.window.update(k.s.desktop);
  EXPECT_EQ(k.window.status(), KeybindStatus::saved);
  EXPECT_FALSE(k.window.capturing());
  EXPECT_EQ(k.changes, 1);
  EXPECT_EQ(k.settings.key_overrides, (KeyOverrides{{"message_log", "k"}}));
  EXPECT_TRUE(key_overridden(KeyAction::message_log));
  EXPECT_TRUE(k.status_shows("SAVED"));

  const std::size_t row = table_row(KeyAction::message_log);
  const render::Rect box = k.window.row_box(KeyAction::message_log);
  const ui::HitTable& hits = k.window.hits();
  // The reset box leads the table; the row box ends before it.
  const auto reset_id = static_cast<std::int32_t>(KeybindWindow::kResetFirst + row);
  EXPECT_EQ(hits.front(), ui::make_box(2, reset_id, 510, box.y, 588, box.y + 15, ui::kHoverSwap));
  const ui::HitEntry* row_box = test::hit(hits, KeybindWindow::kRowFirst + static_cast<std::int32_t>(row));
  ASSERT_NE(row_box, nullptr);
  EXPECT_EQ(row_box->x2, 507);
  const render::Rect r = k.window.rect();
  EXPECT_TRUE(k.s.label_at({r.x + 16, r.y + box.y + 1}, to_game_text(key_label(KeyAction::message_log, Language::en))));

  // Its reset button: back to the default, reported, saved.
  k.click({520, box.y + 5});
  EXPECT_FALSE(key_overridden(KeyAction::message_log));
  EXPECT_TRUE(k.settings.key_overrides.empty());
  EXPECT_EQ(k.changes, 2);
  EXPECT_EQ(test::hit(k.window.hits(), reset_id), nullptr);
}

TEST(KeybindWindow, ResetButtonsResetOnlyTheirRow) {
  KeybindKit k;
  k.settings.key_overrides = {{"message_log", "k"}, {"quick_save", "m"}};
  set_key_overrides(k.settings.key_overrides);
  for (const KeyAction reset : {KeyAction::message_log, KeyAction::quick_save}) {
    const KeyAction kept = reset == KeyAction::message_log ? KeyAction::quick_save : KeyAction::message_log;
    k.settings.key_overrides = {{"message_log", "k"}, {"quick_save", "m"}};
    set_key_overrides(k.settings.key_overrides);
    k.show(reset);
    const render::Rect box = k.window.row_box(reset);
    ASSERT_NE(box.w, 0);
    k.click({560, box.y + 8});
    EXPECT_FALSE(key_overridden(reset));
    EXPECT_TRUE(key_overridden(kept));
    EXPECT_EQ(k.settings.key_overrides.size(), 1u);
    EXPECT_EQ(k.settings.key_overrides.count(std::string(key_action_id(kept))), 1u);
  }
  EXPECT_EQ(k.changes, 2);
}

TEST(KeybindWindow, ResetAllWithoutOverridesStillReports) {
  KeybindKit k;
  const render::Rect r = k.window.rect();
  k.click({r.w - 150, 16 * 23 + 50});
  EXPECT_EQ(k.changes, 1);
  EXPECT_EQ(k.window.status(), KeybindStatus::saved);
  EXPECT_TRUE(k.status_shows("SAVED"));
  k.click({r.w - 50, 16 * 23 + 50});  // OK
  EXPECT_FALSE(k.window.is_open());
}

TEST(KeybindWindow, LongKeyLabelsAreCut) {
  KeybindKit k(Language::de);
  ASSERT_TRUE(k.window.begin_capture(k.s.desktop, KeyAction::map_arrow_up));
  k.s.key(ui::Key::page_down, 0, true, true, true);
  k.window.update(k.s.desktop);
  ASSERT_EQ(k.window.status(), KeybindStatus::saved);
  const std::string label = to_game_text(key_label(KeyAction::map_arrow_up, Language::de));
  ASSERT_GT(label.size(), 20u);
  const render::Rect box = k.window.row_box(KeyAction::map_arrow_up);
  const render::Rect r = k.window.rect();
  EXPECT_TRUE(k.s.label_at({r.x + 16, r.y + box.y + 1}, label.substr(0, 20)));
  EXPECT_FALSE(k.s.label_at({r.x + 16, r.y + box.y + 1}, label.substr(0, 21)));
}

TEST(KeybindWindow, KeyAndClickInOneFrameTheKeyCounts) {
  KeybindKit k;
  k.show(KeyAction::help);
  const render::Rect box = k.window.row_box(KeyAction::help);
  const std::size_t top = k.window.top();
  k.s.key(ui::Key::down);
  k.click({box.x + 50, box.y + 5});
  EXPECT_EQ(k.window.top(), top + 1);
  EXPECT_FALSE(k.window.selected().has_value());
  EXPECT_FALSE(k.window.capturing());
}

TEST(KeybindWindow, EveryRowBoxSelectsItsRow) {
  KeybindKit k;
  for (const KeyBinding& b : key_bindings()) {
    k.click_row(b.action);
    EXPECT_EQ(k.window.selected(), b.action) << key_action_id(b.action);
    EXPECT_EQ(k.window.capturing(), key_rebindable(b.action)) << key_action_id(b.action);
    if (!k.window.capturing()) continue;
    // A right click ends a capture without closing.
    k.s.press({1, 1}, ui::Button::right);
    k.window.update(k.s.desktop);
    k.s.release(ui::Button::right);
    ASSERT_TRUE(k.window.is_open());
    EXPECT_FALSE(k.window.capturing());
  }
  EXPECT_EQ(k.changes, 0);
  // Ids of the reset buttons meet none of the others.
  for (std::size_t r = 0; r < kKeyActionCount; ++r) {
    const std::size_t id = KeybindWindow::kResetFirst + r;
    EXPECT_TRUE(id >= KeybindWindow::kRowFirst + kKeyActionCount) << id;
  }
  // With no capture a right click closes.
  k.s.press({1, 1}, ui::Button::right);
  k.window.update(k.s.desktop);
  EXPECT_FALSE(k.window.is_open());
}

TEST(KeybindWindow, WheelAndDropThenReopen) {
  KeybindKit k;
  k.window.wheel(k.s.desktop, -4);
  EXPECT_EQ(k.window.top(), 4u);
  k.window.wheel(k.s.desktop, 1);
  EXPECT_EQ(k.window.top(), 3u);
  k.window.drop();
  EXPECT_FALSE(k.window.is_open());
  for (std::size_t i = 0; i < k.s.fb.pixels().size(); ++i) k.s.fb.pixels()[i] = static_cast<std::uint8_t>(i % 17);
  const std::vector<std::uint8_t> redrawn = k.s.pixels();
  ASSERT_TRUE(k.window.open(k.s.desktop, Language::de, k.settings, {}));
  EXPECT_EQ(k.window.top(), 0u);
  k.window.close(k.s.desktop);
  EXPECT_EQ(k.s.pixels(), redrawn);
  EXPECT_EQ(k.s.desktop.stack().used(), 0u);
}

TEST(KeybindWindow, OpenWithoutAFreeSlotFails) {
  test::KeyOverridesReset reset;
  WindowScreen s;
  for (std::int32_t i = 0; i < 20; ++i) ASSERT_TRUE(s.desktop.stack().save(s.desktop.canvas(), 100 + i, 0, 0, 4, 4));
  const testing::LogCapture log;
  Settings settings;
  KeybindWindow window;
  EXPECT_FALSE(window.open(s.desktop, Language::en, settings, {}));
  EXPECT_EQ(log.count("keybindings not opened: no free background slot (20 used)"), 1u);
}

}  // namespace
}  // namespace vlk::app
