#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/cursor.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/world/fixtures.hpp>

namespace vlk::ui {
namespace {

using render::Framebuffer8;
namespace wf = world::fixtures;

CursorImage arrow() {
  const auto content = wf::default_exe_content();
  CursorImage image;
  std::copy_n(content.cursor.begin(), 256, image.mask.begin());
  std::copy_n(content.cursor.begin() + 256, 256, image.colour.begin());
  return image;
}

TEST(ReadCursorFromExe, UnknownBuildUsesReferencePlace) {
  const auto exe = wf::build_exe(wf::default_exe_content(), wf::layout("de-cd"));
  const auto image = read_cursor_from_exe(exe.bytes);  // not in the real table: the reference place
  EXPECT_EQ(image.mask, arrow().mask);
  EXPECT_EQ(image.colour, arrow().colour);
  const std::vector<std::uint8_t> short_file(159478, 0);
  EXPECT_EQ(testing::error_text<formats::FormatError>([&] { (void)read_cursor_from_exe(short_file); }),
            "cursor image: executable has 159478 bytes, need at least 159479 (offset 0x26cf7)");
}

TEST(ReadCursorFromExe, KnownNonReferenceBuildAndBadMask) {
  auto content = wf::default_exe_content();
  const auto us = wf::build_exe(content, wf::layout("us-cd"));
  const auto rows = wf::known_table(std::span(&us, 1));
  EXPECT_EQ(read_cursor_from_exe(us.bytes, rows).mask, arrow().mask);
  // Unknown, the same file is looked for at the reference place, where the code lies.
  EXPECT_THROW((void)read_cursor_from_exe(us.bytes), formats::FormatError);
  content.cursor[5] = 0x7F;
  const auto bad = wf::build_exe(content, wf::layout("de-cd"));
  EXPECT_EQ(testing::error_text<formats::FormatError>([&] { (void)read_cursor_from_exe(bad.bytes); }),
            "cursor image: mask byte 5 at file offset 0x26cfc is 0x7f, expected 0x00 or 0xFF (other build?)");
}

TEST(SoftwareCursor, DrawEraseAtCornerAndHiddenMove) {
  Framebuffer8 fb({40, 40}, 0);
  for (std::size_t i = 0; i < fb.pixels().size(); ++i) fb.pixels()[i] = static_cast<std::uint8_t>(100 + i % 50);
  const std::vector<std::uint8_t> before(fb.pixels().begin(), fb.pixels().end());
  SoftwareCursor cursor(arrow());
  cursor.show(fb);
  // At (0, 0) only image column 1 and row 1 on are on screen: image (1, 1) is pixel (0, 0).
  EXPECT_EQ(fb.at({0, 0}), arrow().colour[17]);
  EXPECT_EQ(fb.at({0, 10}), arrow().colour[11 * 16 + 1]);
  EXPECT_EQ(fb.at({12, 0}), before[12]);  // transparent
  cursor.hide(fb);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), fb.pixels().begin()));
  cursor.move(fb, {20, 20});
  EXPECT_TRUE(std::equal(before.begin(), before.end(), fb.pixels().begin()));
  cursor.show(fb);
  EXPECT_EQ(fb.at({19, 19}), arrow().colour[0]);
  cursor.move(fb, {25, 25});
  EXPECT_EQ(fb.at({19, 19}), before[19 * 40 + 19]);
  EXPECT_TRUE(cursor.visible());
  cursor.hide(fb);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), fb.pixels().begin()));
}

// The hourglass takes the arrow's edge colour (0) for its outline and sand and the colour inside
// it (15) for the glass; a pointer of one colour gives it that colour throughout.
TEST(HourglassCursor, TakesThePointersEdgeAndInsideColours) {
  const CursorImage glass = hourglass_cursor(arrow());
  std::size_t drawn = 0;
  for (std::size_t r = 0; r < 16; ++r) {
    for (std::size_t c = 0; c < 16; ++c) {
      const std::size_t i = r * 16 + c;
      if (glass.mask[i] != 0) continue;
      ++drawn;
      EXPECT_TRUE(glass.colour[i] == 0 || glass.colour[i] == 15) << r << "," << c;
      // Its outline is the same mirrored left to right and top to bottom.
      EXPECT_EQ(glass.mask[r * 16 + (11 - c)], 0) << r << "," << c;
      EXPECT_EQ(glass.mask[(14 - r) * 16 + c], 0) << r << "," << c;
    }
  }
  EXPECT_GT(drawn, 100u);
  EXPECT_EQ(glass.colour[0], 0);       // the top's outline
  EXPECT_EQ(glass.colour[17], 15);     // the glass under it
  EXPECT_EQ(glass.mask[7 * 16 + 3], 255);   // the waist is narrow
  EXPECT_EQ(glass.mask[15 * 16 + 0], 255);  // the last row is empty
  const CursorImage plain = hourglass_cursor(fixtures::cursor_image());
  for (std::size_t i = 0; i < 256; ++i) {
    if (plain.mask[i] == 0) {
      EXPECT_EQ(plain.colour[i], 200) << i;
    }
  }
  EXPECT_EQ(plain.mask, glass.mask);
}

// A new image of a shown pointer leaves no pixel of the old one and draws the new one at the
// same place; a hidden pointer takes it without drawing, and hiding restores the screen.
TEST(SoftwareCursor, NewImageIsDrawnInPlaceOfTheOld) {
  Framebuffer8 fb({40, 40}, 0);
  for (std::size_t i = 0; i < fb.pixels().size(); ++i) fb.pixels()[i] = static_cast<std::uint8_t>(100 + i % 50);
  const std::vector<std::uint8_t> before(fb.pixels().begin(), fb.pixels().end());
  const CursorImage glass = hourglass_cursor(arrow());
  SoftwareCursor cursor(arrow());
  cursor.move(fb, {10, 10});
  cursor.show(fb);
  cursor.set_image(fb, glass);
  EXPECT_EQ(cursor.image(), glass);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const auto i = static_cast<std::size_t>(r * 16 + c);
      const int at = (9 + r) * 40 + 9 + c;
      EXPECT_EQ(fb.at({9 + c, 9 + r}), glass.mask[i] == 0 ? glass.colour[i] : before[static_cast<std::size_t>(at)])
          << r << "," << c;
    }
  }
  cursor.hide(fb);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), fb.pixels().begin()));
  cursor.set_image(fb, arrow());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), fb.pixels().begin()));
  cursor.show(fb);
  EXPECT_EQ(fb.at({9, 9}), arrow().colour[0]);
}

TEST(ReadClockNamesFromExe, ReferenceAndKnownEnglishBuild) {
  const auto de = wf::build_exe(wf::default_exe_content(), wf::layout("de-cd"));
  const auto names = read_clock_names_from_exe(de.bytes);
  EXPECT_EQ(names.weekday[0], "DA1");
  EXPECT_EQ(names.month[11], "M12");
  EXPECT_FALSE(names.english_order);
  const auto us = wf::build_exe(wf::default_exe_content(), wf::layout("us-cd"));
  const auto rows = wf::known_table(std::span(&us, 1));
  const auto en = read_clock_names_from_exe(us.bytes, rows);
  EXPECT_EQ(en.weekday[6], "DA7");
  EXPECT_EQ(en.month[0], "M01");
  EXPECT_TRUE(en.english_order);
}

TEST(ReadClockNamesFromExe, PointerOrTableOutsideFile) {
  const auto de = wf::build_exe(wf::default_exe_content(), wf::layout("de-cd"));
  std::vector<std::uint8_t> cut(de.bytes.begin(), de.bytes.begin() + 0x6A240 + 0x1ED4 + 1);
  EXPECT_EQ(testing::error_text<formats::FormatError>([&] { (void)read_clock_names_from_exe(cut); }),
            "clock names: pointer at file offset 0x6c114 is outside the 442645-byte file");
  auto content = wf::default_exe_content();
  content.weekdays.clear();
  content.set_u16(0x1ED4, 0x5FF0);
  const auto far = wf::build_exe(content, wf::layout("de-cd"));
  EXPECT_EQ(testing::error_text<formats::FormatError>([&] { (void)read_clock_names_from_exe(far.bytes); }),
            "clock names: table at file offset 0x70230 (+21 bytes) is outside the file");
}

// Which of the clock's cell positions (x of a 10-row cell at y 2) a draw touched.
std::vector<int> touched(const Framebuffer8& fb) {
  std::vector<int> xs;
  for (int x = 0; x < fb.width(); ++x) {
    if (fb.at({x, 2}) != 99 && (xs.empty() || x >= xs.back() + 8)) xs.push_back(x);
  }
  return xs;
}

// The first 7 columns of a 10-row cell at (x, y): the hour's last cell at 597 shares its eighth
// column with the cell at 604.
std::vector<std::uint8_t> cell_at(const Framebuffer8& fb, int x, int y = 2) {
  std::vector<std::uint8_t> out;
  for (int r = 0; r < 10; ++r) {
    for (int i = 0; i < 7; ++i) out.push_back(fb.at({x + i, y + r}));
  }
  return out;
}

// The glyph cell of `c` as the clock draws it.
std::vector<std::uint8_t> cell_of(const formats::BitmapFont& font, char c) {
  Framebuffer8 fb({8, 10}, 99);
  Canvas canvas(fb);
  canvas.glyph_inverse(font, static_cast<std::uint8_t>(c), 0, 0, 12, 10, 0);
  return cell_at(fb, 0, 0);
}

struct ClockRig {
  formats::BitmapFont font = fixtures::font16();
  ClockNames names;
  Framebuffer8 fb{{640, 14}, 99};
  Canvas canvas{fb};
  ClockRig() {
    for (std::size_t i = 0; i < 7; ++i) names.weekday[i] = "DA" + std::to_string(i + 1);
    for (std::size_t i = 0; i < 12; ++i) names.month[i] = "MO" + std::to_string(i % 10);
  }
};

TEST(StatusClock, YearAndTwelveHourCells) {
  ClockRig rig;
  draw_status_clock(rig.canvas, rig.font, rig.names, {3, 5, 6, 1850, 13}, true, true, 0, 0);
  EXPECT_EQ(cell_at(rig.fb, 570 - 18), cell_of(rig.font, '8'));
  EXPECT_EQ(cell_at(rig.fb, 570 - 9), cell_of(rig.font, '5'));
  EXPECT_EQ(cell_at(rig.fb, 570), cell_of(rig.font, '0'));
  EXPECT_EQ(cell_at(rig.fb, 446 - 9), cell_of(rig.font, ' '));
  EXPECT_EQ(cell_at(rig.fb, 446), cell_of(rig.font, '5'));
  EXPECT_EQ(cell_at(rig.fb, 588), cell_of(rig.font, ' '));
  EXPECT_EQ(cell_at(rig.fb, 597), cell_of(rig.font, '1'));
  EXPECT_EQ(cell_at(rig.fb, 612), cell_of(rig.font, 'P'));
  EXPECT_EQ(cell_at(rig.fb, 620), cell_of(rig.font, 'M'));
  EXPECT_EQ(cell_at(rig.fb, 402), cell_of(rig.font, 'D'));
  draw_status_clock(rig.canvas, rig.font, rig.names, {3, 5, 6, 1850, 12}, true, true, 0, 0);
  EXPECT_EQ(cell_at(rig.fb, 597), cell_of(rig.font, '0'));
  draw_status_clock(rig.canvas, rig.font, rig.names, {3, 5, 6, 1850, 13}, false, true, 0, 0);
  EXPECT_EQ(cell_at(rig.fb, 597 - 9), cell_of(rig.font, '1'));
  EXPECT_EQ(cell_at(rig.fb, 597), cell_of(rig.font, '3'));
  EXPECT_EQ(cell_at(rig.fb, 612), cell_of(rig.font, '0'));
}

TEST(StatusClock, HourlyUpdateDrawsOnlyWhatChanges) {
  {
    ClockRig rig;
    draw_status_clock(rig.canvas, rig.font, rig.names, {2, 1, 1, 1851, 5}, true, false, 0, 0);
    EXPECT_EQ(touched(rig.fb), (std::vector<int>{446 - 9, 446, 464, 472, 480, 570 - 18, 570 - 9, 570, 588, 597, 612}));
  }
  {
    ClockRig rig;
    draw_status_clock(rig.canvas, rig.font, rig.names, {2, 2, 1, 1851, 5}, true, false, 0, 0);
    EXPECT_EQ(touched(rig.fb), (std::vector<int>{446 - 9, 446, 588, 597, 612}));
  }
  {
    ClockRig rig;  // English order, midnight: the weekday too, with the offset
    rig.names.english_order = true;
    draw_status_clock(rig.canvas, rig.font, rig.names, {2, 2, 1, 1851, 0}, false, false, 0, -10);
    EXPECT_EQ(touched(rig.fb), (std::vector<int>{520 - 9 - 10, 520 - 10, 538 - 10, 546 - 10, 554 - 10, 588 - 10, 597 - 10}));
  }
}

TEST(StatusClock, MonthOutOfRangeStopsAfterEarlierItems) {
  ClockRig rig;
  EXPECT_THROW(draw_status_clock(rig.canvas, rig.font, rig.names, {2, 3, 13, 1851, 5}, false, true, 0, 0),
               std::out_of_range);
  EXPECT_EQ(touched(rig.fb), (std::vector<int>{402, 410, 418, 446 - 9, 446}));
}

}  // namespace
}  // namespace vlk::ui
