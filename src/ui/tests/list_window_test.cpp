#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/list_window.hpp>

namespace vlk::ui {
namespace {

using render::Framebuffer8;

struct Rig {
  fixtures::DesktopKit kit = [] {
    fixtures::DesktopKit k;
    k.fmt = fixtures::list_fmt();
    return k;
  }();
  Framebuffer8 fb{{640, 480}, 0};
  Desktop desktop{fb, kit.resources(), fixtures::cursor_image()};
};

TEST(ListWindowRows, Cases) {
  struct Case {
    std::size_t entries, max_rows;
    std::int32_t y, height, bottom;
    bool shrink;
    std::size_t rows;
  };
  const std::vector<Case> cases{
      {25, 30, 0, 214, 480, false, 24},  // room 266: 266 / 19 + 10
      {12, 30, 0, 214, 480, false, 12},
      {3, 30, 0, 214, 480, true, 4},
      {9, 30, 0, 214, 480, true, 9},
      {10, 30, 0, 214, 480, true, 10},
      {3, 10, 0, 214, 480, true, 10},
      {25, 10, 0, 214, 480, false, 10},
      {3, 30, 0, 214, 480, false, 10},
      {40, 30, 0, 214, 232, false, 10},   // room 18
      {40, 30, 0, 214, 233, false, 11},   // room 19
      {100, 60, 0, 214, 2000, false, 30},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list_window_rows(c.entries, c.max_rows, c.y, c.height, c.bottom, c.shrink), c.rows)
        << c.entries << " entries, max " << c.max_rows << ", bottom " << c.bottom;
  }
}

TEST(GrownListWindow, GrowAppendsRowsWithLaterHitIds) {
  Rig rig;
  const formats::FmtWindow& base = rig.kit.fmt.window(1);
  const formats::FmtWindow grown = grown_list_window(base, 12, 0);
  ASSERT_EQ(grown.records.size(), base.records.size() + 2);
  EXPECT_EQ(grown.height, base.height + 38);
  const auto& last = base.records.back();
  EXPECT_EQ(grown.records[grown.records.size() - 2].numbers[1], last.numbers[1] + 19);
  EXPECT_EQ(grown.records.back().numbers[1], last.numbers[1] + 38);
  EXPECT_EQ(grown.records.back().type, 'b');

  const DrawnWindow drawn = rig.desktop.open_window(grown, 10, 20);
  // Close button 1000, rows 1001..1012, then the end entry.
  ASSERT_EQ(drawn.hits.size(), 14u);
  EXPECT_EQ(drawn.hits[12].id, 1012);
  EXPECT_EQ(drawn.hits[12].y1, fixtures::kListRowY + 19 * 11);
  EXPECT_EQ(drawn.hits[13].kind, 0);
}

TEST(GrownListWindow, ShrinkDropsLastRowsAndWidensTitleAndRows) {
  Rig rig;
  const formats::FmtWindow& base = rig.kit.fmt.window(0);
  const formats::FmtWindow small = grown_list_window(base, 4, 20);
  EXPECT_EQ(small.records.size(), base.records.size() - 6);
  EXPECT_EQ(small.height, base.height - 6 * 19);
  EXPECT_EQ(small.width, base.width + 20);
  EXPECT_EQ(small.records[0].numbers[2], base.records[0].numbers[2] + 20);  // 'D'
  EXPECT_EQ(small.records[1].numbers[2], base.records[1].numbers[2]);       // 'B' keeps its width
  EXPECT_EQ(small.records.back().numbers[2], fixtures::kListRowW + 20);
  EXPECT_EQ(grown_list_window(base, 10, 0).records.size(), base.records.size());
}

TEST(GrownListWindow, WithoutRowRecordsStaysAsItIs) {
  Rig rig;
  const formats::FmtWindow& plain = rig.kit.fmt.window(7);
  for (const std::size_t rows : {4u, 12u}) {
    testing::LogCapture log;
    const formats::FmtWindow out = grown_list_window(plain, rows, 0);
    EXPECT_EQ(out.height, plain.height);
    EXPECT_EQ(out.records.size(), plain.records.size());
    EXPECT_EQ(log.count(rows < 10 ? "list window 7 has no row record to drop; drawn with its own rows"
                                  : "list window 7 has no row record to repeat; drawn with its own rows"),
              1u);
  }
}

TEST(ScrollThumb, Cases) {
  const render::Rect t{0, 100, 13, 100};
  EXPECT_EQ(scroll_thumb(t, 0, 0, 0), (ScrollThumb{100, 100}));     // visible 0 counts 1, fills
  EXPECT_EQ(scroll_thumb(t, 0, 10, 5), (ScrollThumb{100, 100}));    // all fit
  EXPECT_EQ(scroll_thumb(t, 0, 10, 40), (ScrollThumb{100, 25}));
  EXPECT_EQ(scroll_thumb(t, 10, 10, 40), (ScrollThumb{125, 25}));
  EXPECT_EQ(scroll_thumb(t, 30, 10, 40), (ScrollThumb{175, 25}));   // last page touches bottom
  EXPECT_EQ(scroll_thumb(t, 0, 1, 1000), (ScrollThumb{100, 3}));    // never below 3 pixels
  EXPECT_EQ(scroll_thumb(t, 999, 1, 1000), (ScrollThumb{197, 3}));
}

TEST(ScrollColumnHits, GoBeforeEndEntry) {
  HitTable table{make_box(2, 5, 0, 0, 1, 1, 0), HitEntry{}};
  add_list_scroll_hits(table, 10);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[1], make_box(2, 1100, 48, 70, 60, 90, kHoverSwap));
  EXPECT_EQ(table[2], make_box(2, 1101, 48, 194, 60, 214, kHoverSwap));
  EXPECT_EQ(table[3].kind, 0);
  HitTable open{make_box(2, 5, 0, 0, 1, 1, 0)};
  add_scroll_column_hits(open, list_scroll_column(12), 7, 8);
  EXPECT_EQ(open.back(), make_box(2, 8, 48, 232, 60, 252, kHoverSwap));
  EXPECT_EQ(list_scroll_column(12).track, (render::Rect{48, 91, 13, 141}));
}

struct DragRig {
  InputRouter input;
  ScrollColumn column = list_scroll_column(10);  // track y 91..193 at origin 0
  ScrollTrackDrag drag;
  std::optional<std::size_t> follow(std::size_t top) { return drag.follow(input, {}, column, top, 10, 40); }
};

TEST(ScrollTrackDrag, HeldPagesOnPressThenAtTwentiethAndEveryFourthCall) {
  DragRig r;
  // Thumb for top 0 of 40 with 10 visible: y 91, h 25; pointer below it.
  r.input.mouse_move({50, 190});
  r.input.mouse_button(Button::left, true);
  std::size_t top = 0;
  std::vector<int> paged_at;
  for (int call = 0; call <= 32; ++call) {
    if (const auto next = r.follow(top)) {
      top = *next;
      paged_at.push_back(call);
    }
    r.input.clear_presses();  // the poll after it takes the press
  }
  EXPECT_EQ(paged_at, (std::vector<int>{0, 20, 24, 28}));  // the thumb reaches the pointer after that
  EXPECT_EQ(top, 30u);
  r.input.mouse_button(Button::left, false);
  EXPECT_FALSE(r.follow(0).has_value());
  EXPECT_EQ(r.drag.mode(), ScrollTrackDrag::Mode::none);
}

TEST(ScrollTrackDrag, ThumbDragLimitsToEnds) {
  DragRig r;
  r.input.mouse_move({50, 95});  // on the thumb, 4 below its top
  r.input.mouse_button(Button::left, true);
  EXPECT_FALSE(r.follow(0).has_value());
  EXPECT_TRUE(r.drag.thumb_held());
  EXPECT_TRUE(r.drag.take_held_change());
  EXPECT_FALSE(r.drag.take_held_change());
  r.input.clear_presses();
  r.input.mouse_move({50, 300});
  EXPECT_EQ(r.follow(0), std::optional<std::size_t>(30));
  r.input.mouse_move({50, 2});
  EXPECT_EQ(r.follow(30), std::optional<std::size_t>(0));
  r.input.mouse_button(Button::left, false);
  EXPECT_FALSE(r.follow(0).has_value());
  EXPECT_FALSE(r.drag.thumb_held());
}

TEST(ScrollTrackDrag, PageSizeAndNothingWhenAllFit) {
  for (const std::size_t visible : {1u, 10u}) {
    InputRouter input;
    ScrollTrackDrag drag;
    input.mouse_move({50, 190});
    input.mouse_button(Button::left, true);
    EXPECT_EQ(drag.follow(input, {}, list_scroll_column(10), 0, visible, 40),
              std::optional<std::size_t>(visible == 1 ? 1 : 9));
  }
  InputRouter input;
  ScrollTrackDrag drag;
  input.mouse_move({50, 190});
  input.mouse_button(Button::left, true);
  EXPECT_FALSE(drag.follow(input, {}, list_scroll_column(10), 0, 10, 10).has_value());
  EXPECT_EQ(drag.mode(), ScrollTrackDrag::Mode::none);
}

TEST(DrawScrollColumn, TrackGridAndThumbLook) {
  for (const bool held : {false, true}) {
    Rig rig;
    const render::Point at{100, 50};
    draw_list_scroll(rig.desktop, at, 0, 40, 10, held);
    // Track from (148, 141): column 0 lines, row 3 lines, else ground; below the thumb (25 rows).
    EXPECT_EQ(rig.fb.at({148 + 0, 141 + 40}), kTrackLine);
    EXPECT_EQ(rig.fb.at({148 + 1, 141 + 43}), kTrackLine);
    EXPECT_EQ(rig.fb.at({148 + 1, 141 + 41}), kTrackGround);
    EXPECT_EQ(rig.fb.at({148 + 6, 141 + 10}), 191);  // thumb inside
    EXPECT_EQ(rig.fb.at({148, 141}), held ? 183 : 144);
    EXPECT_EQ(rig.fb.at({148 + 12, 141 + 24}), held ? 183 : 144);
    EXPECT_EQ(rig.fb.at({160, 121}), kButtonColour);  // inside the up arrow, above the glyphs
  }
}

// The same texts drawn straight with the font, for comparison.
void expect_same(const Framebuffer8& got, const Framebuffer8& want) {
  std::size_t diffs = 0;
  for (std::int32_t y = 0; y < want.height(); ++y) {
    for (std::int32_t x = 0; x < want.width(); ++x) {
      if (got.at({x, y}) != want.at({x, y}) && diffs++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(diffs, 0u);
}

TEST(DrawListRows, AlignedPartsFromRightAndCutFirst) {
  Rig rig;
  const render::Point at{100, 50};
  const DrawnWindow window = rig.desktop.open_window(0, at.x, at.y);
  const std::vector<std::string> rows{std::string(25, 'A') + "\x0B" + "B\x0B" + "C3", "SHORT\x0B\x0BZ"};
  Framebuffer8 want = rig.fb;
  draw_list_rows(rig.desktop, window, at, rows, 3);

  Canvas canvas(want);
  const auto& font = rig.kit.fonts.asc16l;
  const std::int32_t x1 = at.x + fixtures::kListRowX;
  const std::int32_t x2 = x1 + fixtures::kListRowW - 1;
  for (int j = 0; j < 3; ++j) {
    const std::int32_t y1 = at.y + fixtures::kListRowY + 19 * j;
    canvas.box(x1, y1, x2, y1 + 17, 11);
  }
  const std::int32_t right = x2 - 4;
  const std::int32_t top = at.y + fixtures::kListRowY + 3;
  draw_text16(canvas, font, "C3", right - 16, top, 187, false);
  draw_text16(canvas, font, "B", right - 16 - 8 - 8, top, 187, false);
  // (right - 32 - start) / 8 = 19 characters fit: 17 and "..".
  draw_text16(canvas, font, std::string(17, 'A') + "..", x1 + 31, top, 187, false);
  draw_text16(canvas, font, "Z", right - 8, top + 19, 187, false);
  draw_text16(canvas, font, "SHORT", x1 + 31, top + 19, 187, false);
  expect_same(rig.fb, want);
}

TEST(DrawListRows, TabFieldsAndFifthFieldLogged) {
  Rig rig;
  const render::Point at{100, 50};
  const DrawnWindow window = rig.desktop.open_window(2, at.x, at.y);
  const std::vector<std::string> rows{"NAME\tA\tBB\tCCC\tLOST"};
  Framebuffer8 want = rig.fb;
  testing::LogCapture log;
  draw_list_rows(rig.desktop, window, at, rows, 1);
  EXPECT_EQ(log.count("list row 0: field 4 has no place; not drawn"), 1u);

  Canvas canvas(want);
  const auto& font = rig.kit.fonts.asc16l;
  const std::int32_t x1 = at.x + fixtures::kListRowX;
  const std::int32_t y1 = at.y + fixtures::kListRowY;
  canvas.box(x1, y1, x1 + fixtures::kListRowW - 1, y1 + 17, 11);
  draw_text16(canvas, font, "NAME", x1 + 9, y1 + 3, 187, false);
  draw_text16(canvas, font, "A", at.x + 104 - 8, y1 + 3, 187, false);
  draw_text16(canvas, font, "BB", at.x + 208 - 16, y1 + 3, 187, false);
  draw_text16(canvas, font, "CCC", at.x + 256 - 24, y1 + 3, 187, false);
  expect_same(rig.fb, want);
}

TEST(DrawListRows, MissingRowBoxIsLoggedAndSkipped) {
  Rig rig;
  const DrawnWindow window = rig.desktop.open_window(7, 0, 0);
  testing::LogCapture log;
  const std::vector<std::string> rows{"X"};
  draw_list_rows(rig.desktop, window, {0, 0}, rows, 1);
  EXPECT_EQ(log.count("list window 7 has no row box 1001"), 1u);
}

TEST(DrawListDrive, OpaqueLetterCell) {
  Rig rig;
  draw_list_drive(rig.desktop, {100, 50}, 'C');
  // The cell's rightmost column is clear in every glyph: background 11; the top-left bit is set.
  EXPECT_EQ(rig.fb.at({114, 79}), 187);
  EXPECT_EQ(rig.fb.at({121, 79}), 11);
  EXPECT_EQ(rig.fb.at({121, 88}), 11);
  EXPECT_EQ(rig.fb.at({121, 89}), 0);  // 10 rows only
  Rig none;
  draw_list_drive(none.desktop, {100, 50}, 0);
  EXPECT_EQ(none.fb.at({114, 79}), 0);
}

}  // namespace
}  // namespace vlk::ui
