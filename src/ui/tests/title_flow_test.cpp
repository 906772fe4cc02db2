/*
 * Drives the title screen's flow through simulated input and checks its state, the reported item
 * codes and the pixels left in the frame buffer. A Rig joins a desktop, a flow and callbacks that
 * record what the flow reports; a test sets the flow's options, calls start, and then sends a key
 * or click followed by an update, which is where input takes effect. Menu, list window and message
 * box open on top of one another, and closing one has to bring back the pixels and the state
 * beneath it.
 */
#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/title_flow.hpp>

namespace vlk::ui {
namespace {

using render::Framebuffer8;

// Menu at (248, 0): slot s of the menu is the box (256..383, 13 + 20s .. 30 + 20s) on screen.
render::Point slot_point(std::int32_t s) { return {300, 20 + 20 * s}; }

// Members are initialised in the order they are declared, so kit and fb must stay ahead of
// desktop, which is built from them. The constructor body runs after that and adds the pictures
// before a test calls start. The callbacks capture this, so a Rig must stay where it was built.
struct Rig {
  Rig() {
    kit.pictures.add("OVER05.256", fixtures::pattern_image(640, 480, 7));
    kit.pictures.add("MENUSYS2.256", fixtures::menu_picture(german_menu_labels()));
    flow.list_rows = [this](std::uint16_t) { return entries; };
    flow.on_item = [this](TitleFlow&, Desktop&, std::uint16_t code) { items.push_back(code); };
  }
  // The update has to come between press and release so that the flow sees the button down. The
  // release gets no update of its own; the flow meets it at the next one.
  void click(render::Point p) {
    desktop.input().mouse_move(p);
    desktop.input().mouse_button(Button::left, true);
    flow.update(desktop);
    desktop.input().mouse_button(Button::left, false);
  }
  void key(Key k) {
    desktop.input().key(KeyInput{.key = k});
    flow.update(desktop);
  }
  // Entries filling `rows` rows of the list of item 160 (window 0 at (240, 32), 216 high).
  void room_for(std::size_t rows) {
    // The limit of 30 rows is kept out of the way so that the bottom edge decides. Ten rows need
    // 216 pixels and a further row 19, so 14 rows give 248 + 4 x 19 = 324.
    flow.list_max_rows = 30;
    flow.list_bottom = 32 + 216 + 19 * static_cast<std::int32_t>(rows - 10);
  }

  // The list layout is set while kit is being initialised, before desktop takes kit.resources().
  fixtures::DesktopKit kit = [] {
    fixtures::DesktopKit k;
    k.fmt = fixtures::list_fmt();
    return k;
  }();
  Framebuffer8 fb{{640, 800}, 0};
  Desktop desktop{fb, kit.resources(), fixtures::cursor_image()};
  TitleFlow flow;
  std::vector<std::string> entries;
  std::vector<std::uint16_t> items;
};

std::vector<std::string> numbered(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back("GAME " + std::to_string(i));
  return out;
}

TEST(TitleFlow, StartDrawsTitleAndMenuAndPointer) {
  Rig r;
  r.flow.start(r.desktop);
  EXPECT_EQ(r.flow.state(), TitleFlow::State::menu);
  EXPECT_EQ(r.desktop.input().position(), (render::Point{420, 20}));
  EXPECT_TRUE(r.desktop.cursor().visible());
  r.desktop.hide_cursor();
  EXPECT_EQ(r.fb.at({5, 5}), static_cast<std::uint8_t>(7 + 5 + 15));  // title picture
  EXPECT_EQ(r.fb.at({250, 13}), 100);                                   // band marker of 160
  EXPECT_EQ(r.flow.menu_item_at(slot_point(1)), 161);
  EXPECT_EQ(r.flow.menu_item_at(slot_point(2)), 0);  // saving needs a game
}

TEST(TitleFlow, EscClosesMenuOnlyDuringGame) {
  for (const bool game : {false, true}) {
    Rig r;
    int closed = 0;
    r.flow.on_menu_closed = [&] { ++closed; };
    r.flow.has_game = game;
    r.flow.start(r.desktop);
    r.key(Key::escape);
    EXPECT_EQ(r.flow.menu_open(), !game);
    EXPECT_EQ(closed, game ? 1 : 0);
    if (game) {
      r.desktop.hide_cursor();
      // 7 + 250 + 3 x 13 = 296 wraps to 40 in 8 bits, which tells the title picture from the
      // menu's marker 100 at this point.
      EXPECT_EQ(r.fb.at({250, 13}), static_cast<std::uint8_t>(7 + 250 + 39));  // title restored
      EXPECT_FALSE(r.flow.active());
    }
  }
}

TEST(TitleFlow, CoveredMenuTakesNoInput) {
  Rig r;
  r.flow.start(r.desktop);
  r.flow.cover();
  EXPECT_FALSE(r.flow.active());
  EXPECT_EQ(r.flow.menu_item_at(slot_point(0)), 0);
  testing::LogCapture log;
  EXPECT_FALSE(r.flow.open_list(r.desktop, 160));
  EXPECT_EQ(log.count("list window of menu item 0xa0 not opened: the System menu takes no input"), 1u);
  r.click(slot_point(3));
  EXPECT_TRUE(r.items.empty());
  // The covered menu leaves the press unread, so it still counts in the input.
  EXPECT_EQ(r.desktop.input().left_presses(), 1u);  // not polled
  r.flow.uncover();
  EXPECT_EQ(r.flow.menu_item_at(slot_point(0)), 160);
  EXPECT_FALSE(r.flow.open_list(r.desktop, 162));  // no box without a game
  EXPECT_EQ(log.count("list window of menu item 0xa2 not opened: the item is not in this menu"), 1u);
  // 163 has a box in this menu, unlike 162, yet no list window opens for it either.
  EXPECT_FALSE(r.flow.open_list(r.desktop, 163));
}

TEST(TitleFlow, QuitWithoutCallbackSetsRequestOtherItemsReported) {
  Rig r;
  r.flow.start(r.desktop);
  r.click(slot_point(7));
  EXPECT_TRUE(r.flow.quit_requested());
  r.click(slot_point(3));
  // 167 is missing from the list: the flow handles quitting itself and does not pass it to
  // on_item.
  EXPECT_EQ(r.items, (std::vector<std::uint16_t>{163}));
  int quits = 0;
  Rig q;
  q.flow.on_quit = [&](TitleFlow&, Desktop&) { ++quits; };
  q.flow.start(q.desktop);
  q.click(slot_point(7));
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(q.flow.quit_requested());
}

TEST(TitleFlow, ExtrasComposedIntoMenuAndReported) {
  Rig r;
  r.flow.extras = {{168, "SPIEL", 163}};
  r.flow.has_game = true;
  r.flow.start(r.desktop);
  r.desktop.hide_cursor();
  EXPECT_EQ(r.fb.at({250, 13 + 60}), 103);  // the extra on 163's band
  EXPECT_EQ(r.fb.at({250, 13 + 80}), 103);  // 163 itself
  EXPECT_EQ(r.fb.at({250, 193}), 41);       // bottom band moved down
  // The extra pushes 163 from slot 3 to slot 4, and its sub-window moves down with it.
  EXPECT_EQ(r.flow.subwindow_position(163), (render::Point{240, 112}));
  r.click(slot_point(3));
  EXPECT_EQ(r.items, (std::vector<std::uint16_t>{168}));
  // The close band of a grown menu: a = 20.
  r.click({300, 200});
  // The close band lies at y 172 to 191 in a menu of normal height; one extra moves it to 192 to
  // 211, around the clicked 200.
  EXPECT_FALSE(r.flow.menu_open());
}

// Extras changed under a sub-window (their language switched there) are drawn as soon as the
// menu takes input again, exactly as a menu opened with them; closing it still restores the title.
TEST(TitleFlow, ChangedExtrasRedrawTheOpenMenu) {
  // Copies the menu's 144 columns and 220 rows, more than the 212 of a menu with one extra. The
  // pointer is hidden first so that it cannot affect the comparison.
  const auto menu_pixels = [](Rig& r) {
    r.desktop.hide_cursor();
    std::vector<std::uint8_t> out;
    for (std::int32_t y = 0; y < 220; ++y) {
      for (std::int32_t x = 248; x < 392; ++x) out.push_back(r.fb.at({x, y}));
    }
    return out;
  };
  Rig fresh;
  fresh.flow.extras = {{168, "LADEN", 163}};
  fresh.flow.start(fresh.desktop);
  Rig r;
  r.flow.extras = {{168, "SPIEL", 163}};
  r.flow.start(r.desktop);
  const std::vector<std::uint8_t> before = menu_pixels(r);
  // If the two labels looked alike, the equality after uncover() would prove nothing.
  ASSERT_NE(before, menu_pixels(fresh));
  r.flow.cover();
  r.flow.extras = {{168, "LADEN", 163}};
  r.flow.update(r.desktop);
  EXPECT_EQ(menu_pixels(r), before);  // under the sub-window nothing is drawn
  r.flow.uncover();
  r.flow.update(r.desktop);
  EXPECT_EQ(menu_pixels(r), menu_pixels(fresh));
  r.click(slot_point(3));
  EXPECT_EQ(r.items, (std::vector<std::uint16_t>{168}));
  r.flow.has_game = true;
  r.key(Key::escape);
  r.desktop.hide_cursor();
  EXPECT_EQ(r.fb.at({250, 13}), static_cast<std::uint8_t>(7 + 250 + 39));  // title restored
}

TEST(TitleFlow, ShortListShrinksWithSetting) {
  for (const std::size_t max_rows : {30u, 10u}) {
    Rig r;
    r.entries = numbered(3);
    r.flow.list_shrink = true;
    r.flow.list_max_rows = max_rows;
    r.flow.start(r.desktop);
    r.click(slot_point(0));
    ASSERT_TRUE(r.flow.list_window_open());
    // Three entries shrink the list to 4 rows, 216 - 6 x 19 = 102 high; with a limit of 10 rows it
    // keeps its usual size.
    EXPECT_EQ(r.flow.list_visible_rows(), max_rows == 30 ? 4u : 10u);
    EXPECT_EQ(r.flow.list_window().rect.h, max_rows == 30 ? 216 - 6 * 19 : 216);
    EXPECT_EQ(r.flow.list_position(), (render::Point{240, 32}));
    EXPECT_FALSE(r.flow.list_scrolls());
  }
}

TEST(TitleFlow, LongListGrowsAndScrolls) {
  Rig r;
  r.room_for(24);
  r.entries = numbered(20);
  r.flow.start(r.desktop);
  r.click(slot_point(0));
  EXPECT_EQ(r.flow.list_visible_rows(), 20u);
  EXPECT_FALSE(r.flow.list_scrolls());
  r.key(Key::escape);
  EXPECT_FALSE(r.flow.list_window_open());
  EXPECT_EQ(r.flow.state(), TitleFlow::State::menu);

  r.room_for(14);
  r.entries = numbered(40);
  std::vector<std::size_t> decorated;
  r.flow.list_decorate = [&](Desktop&, std::uint16_t, std::size_t top, std::span<const render::Rect> rows) {
    decorated.push_back(top);
    EXPECT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows.front(), (render::Rect{240 + 64, 32 + 24, 228, 18}));
  };
  r.click(slot_point(0));
  EXPECT_EQ(r.flow.list_visible_rows(), 14u);
  EXPECT_TRUE(r.flow.list_scrolls());
  // Down arrow (48, 19 x 14 + 4) in the window; up arrow (48, 70).
  r.click({240 + 50, 32 + 270 + 5});
  r.click({240 + 50, 32 + 270 + 5});
  EXPECT_EQ(r.flow.list_top(), 2u);
  r.click({240 + 50, 32 + 75});
  EXPECT_EQ(r.flow.list_top(), 1u);
  EXPECT_TRUE(r.items.empty());
  // One call comes from opening the list and one from each of the three scroll steps.
  EXPECT_EQ(decorated, (std::vector<std::size_t>{0, 1, 2, 1}));
  // A row click reports the row's box.
  r.click({240 + 100, 32 + 24 + 19 + 5});
  EXPECT_EQ(r.items, (std::vector<std::uint16_t>{1002}));
  // The step is cut off at the top: from row 1 the list can still move, so the result is true,
  // while at row 0 nothing moves and it is false.
  EXPECT_TRUE(r.flow.scroll_list(r.desktop, -5));
  EXPECT_EQ(r.flow.list_top(), 0u);
  EXPECT_FALSE(r.flow.scroll_list(r.desktop, -1));
}

TEST(TitleFlow, RefreshAfterRemovalDropsScrollColumn) {
  Rig r;
  r.room_for(14);
  r.entries = numbered(40);
  r.flow.start(r.desktop);
  r.click(slot_point(0));
  ASSERT_TRUE(r.flow.list_scrolls());
  EXPECT_TRUE(r.flow.scroll_list(r.desktop, 100));
  // 40 entries less 14 visible rows leave 26 as the last possible top row, so the step of 100
  // stops there.
  EXPECT_EQ(r.flow.list_top(), 26u);
  r.entries = numbered(5);
  r.flow.refresh_list(r.desktop, false);
  EXPECT_FALSE(r.flow.list_scrolls());
  EXPECT_EQ(r.flow.list_top(), 0u);
  EXPECT_EQ(r.flow.list_visible_rows(), 10u);
  for (const auto& e : r.flow.list_window().hits) EXPECT_NE(e.id, kListScrollDownId);
  // A scrolling list of 10 rows would have its down arrow at 19 x 10 + 4 = 194.
  r.click({240 + 50, 32 + 194 + 5});  // where the down arrow was
  EXPECT_TRUE(r.items.empty());
}

TEST(TitleFlow, MessageOverListReturnsToListAfterRelease) {
  Rig r;
  r.entries = numbered(3);
  r.flow.start(r.desktop);
  r.click(slot_point(0));
  r.desktop.hide_cursor();
  const Framebuffer8 before = r.fb;
  ResolvedMessage first{"TITLE", 1, 0, "F010.256", "", {"LINE ONE"}};
  ResolvedMessage second{"OTHER", 2, 0, "F020.256", "", {"LINE TWO"}};
  r.flow.show_message(r.desktop, first);
  r.flow.show_message(r.desktop, second);  // closes the first box first
  EXPECT_TRUE(r.flow.message_open());
  EXPECT_EQ(r.flow.state(), TitleFlow::State::message);
  // Press and release are sent by hand because click() releases right after its update, and the
  // wait is only seen by an update with the button still held.
  r.desktop.input().mouse_button(Button::left, true);
  r.flow.update(r.desktop);  // the press closes the box
  EXPECT_EQ(r.flow.state(), TitleFlow::State::release_wait);
  r.flow.update(r.desktop);
  EXPECT_EQ(r.flow.state(), TitleFlow::State::release_wait);  // button still down
  r.desktop.input().mouse_button(Button::left, false);
  r.flow.update(r.desktop);
  EXPECT_EQ(r.flow.state(), TitleFlow::State::list_window);
  // The press that closed the box must not also count as a click on the list beneath it.
  EXPECT_TRUE(r.items.empty());
  r.desktop.hide_cursor();
  // std::equal reads as many pixels from before as r.fb holds, so the sizes are compared first.
  EXPECT_EQ(r.fb.pixels().size(), before.pixels().size());
  EXPECT_TRUE(std::equal(r.fb.pixels().begin(), r.fb.pixels().end(), before.pixels().begin()));
  EXPECT_EQ(r.desktop.stack().used(), 2u);  // the menu and the list window
}

}  // namespace
}  // namespace vlk::ui
