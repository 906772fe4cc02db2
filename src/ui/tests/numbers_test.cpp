/*
 * Checks how numbers become text cells and how those cells are drawn. number_cells is compared
 * with a fixed table and then, for random values, with Python's own grouping. draw_number is
 * compared pixel by pixel with single glyphs drawn separately. The suffixes for short money
 * amounts can be passed in or set for the whole process.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include <vlk/core/format.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/numbers.hpp>

namespace vlk::ui {
namespace {

namespace nf = number_format;

TEST(NumberCells, Cases) {
  const NumberFormat separators_only{false, true, false, false};
  struct Case {
    std::int64_t value;
    std::int32_t width;
    NumberFormat format;
    const MoneySuffixes* suffixes;
    std::string text;
  };
  // The grey formats append a units digit 0, so 123 prints as 1,230. Text that is too wide loses
  // its left end, the sign first: -5 gives "-50" in 3 cells and "50" in 2. With suffixes,
  // 2,500,000,000 becomes "2 BN", rounded down, but in 3 cells even that is too wide and the cut
  // digits "000" remain. The last two cases are held at 922337203685477580, the largest value that
  // still fits 64 bits after the units digit is added.
  const std::vector<Case> cases{
      {123, 6, nf::grey, nullptr, "1,230"},
      {12345, 4, separators_only, nullptr, "2,345"},
      {-5, 3, nf::grey_signed, nullptr, "-50"},
      {-5, 3, nf::grey, nullptr, "50"},
      {-5, 2, nf::grey_signed, nullptr, "50"},
      {0, 1, nf::count, nullptr, "0"},
      {250000000, 5, nf::grey, &kMoneySuffixesEn, "2 BN"},
      {250000000, 3, nf::grey, &kMoneySuffixesEn, "000"},
      {250000000, 5, nf::grey, nullptr, "0,000"},
      {-250000000, 5, nf::grey_signed, &kMoneySuffixesEn, "-2 BN"},
      {-250000000, 6, nf::grey_signed, &kMoneySuffixesDe, "-2 MRD"},
      {-250000000, 5, nf::grey, &kMoneySuffixesEn, "2 BN"},
      {250000000, 20, nf::grey, &kMoneySuffixesEn, "2,500,000,000"},
      {150000000000, 4, nf::grey, &kMoneySuffixesEn, "1 TN"},
      {150000000000, 8, nf::grey, &kMoneySuffixesEn, "1,500 BN"},
      {123456789, 4, nf::count, &kMoneySuffixesEn, "6789"},  // no units cell: never shortened
      {1000000000000000000, 30, nf::grey, nullptr, "9,223,372,036,854,775,800"},
      {-1000000000000000000, 30, nf::count, nullptr, "922337203685477580"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_cells(c.value, c.width, c.format, c.suffixes), c.text) << c.value << " in " << c.width;
  }
}

TEST(NumberCells, ProcessWideSuffixes) {
  EXPECT_EQ(compact_money(), nullptr);
  set_compact_money(&kMoneySuffixesEn);
  EXPECT_EQ(number_cells(250000000, 5, nf::grey), "2 BN");
  // The pointer is shared by the whole process, so it must go back to null, or later calls without
  // a suffix argument would shorten their numbers too.
  set_compact_money(nullptr);
  EXPECT_EQ(number_cells(250000000, 5, nf::grey), "0,000");
}

TEST(NumberCells, MatchesPythonGroupingForEveryFittingValue) {
  if (!testing::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  testing::TempDir dir;
  // A fixed seed keeps the sample the same from run to run, so a mismatch can be repeated.
  std::mt19937_64 gen(20260512);
  std::string lines;
  for (int i = 0; i < 10000; ++i) {
    const int digits = static_cast<int>(gen() % 18);
    std::int64_t magnitude = 1;
    for (int d = 0; d < digits; ++d) magnitude *= 10;
    // Magnitudes of 1 to 18 digits, up to the largest value that can be printed times 10.
    const std::uint64_t bound = std::min<std::uint64_t>(static_cast<std::uint64_t>(magnitude) * 10, 922337203685477581ULL);
    const auto value = static_cast<std::int64_t>(gen() % bound) * (gen() % 2 ? -1 : 1);
    // Widths run from 1 to 26, and 26 is just enough for the longest text,
    // -9,223,372,036,854,775,800.
    const auto width = static_cast<std::int32_t>(1 + gen() % 26);
    const bool signed_format = gen() % 2 == 0;
    const auto text = number_cells(value, width, signed_format ? nf::grey_signed : nf::grey, nullptr);
    lines += fmt::format("{} {} {} {}\n", value, width, signed_format ? 1 : 0, text);
  }
  const auto data = dir.write("numbers.txt", lines);
  // The script skips values whose full text is wider than the field, since cut text has no
  // counterpart in Python's grouping. It prints the first five mismatches at most, but counts them
  // all.
  const auto script = dir.write("check.py", R"(import sys
checked = bad = 0
for line in open(sys.argv[1]):
    v, w, signed_format, text = line.rstrip("\n").split(" ", 3)
    v, w = int(v), int(w)
    expected = f"{abs(v) * 10:,}"
    if signed_format == "1" and v < 0:
        expected = "-" + expected
    if len(expected) > w:
        continue
    checked += 1
    if text != expected:
        bad += 1
        if bad <= 5:
            print("mismatch", v, w, repr(text), repr(expected))
print(f"checked={checked} bad={bad}")
)");
  const auto result = testing::run("python3 " + testing::shell_quote(script.string()) + " " + testing::shell_quote(data.string()));
  ASSERT_EQ(result.exit_code, 0);
  EXPECT_TRUE(testing::contains_pattern(result.out, "checked={n} bad=0")) << result.out;
  const auto checked = std::stoi(result.out.substr(result.out.find("checked=") + 8));
  // Without this lower bound the test would also pass if nearly all values were skipped.
  EXPECT_GT(checked, 3000) << result.out;
}

TEST(DrawNumber, RightAlignedCellsWithBlanks) {
  const auto font = fixtures::font16();
  render::Framebuffer8 fb({80, 16}, 99);
  Canvas c(fb);
  // x = 40 is the left edge of the last cell, and the others extend to the left at 32, 24 and 16.
  // Unused cells are still painted with the background, while pixel 15 lies outside and keeps 99.
  draw_number(c, font, 5, 40, 0, 4, nf::grey, 16);  // "50" in 4 cells
  const auto cell = [&](int x) {
    std::vector<std::uint8_t> out;
    for (int r = 0; r < 16; ++r) {
      for (int i = 0; i < 8; ++i) out.push_back(fb.at({x + i, r}));
    }
    return out;
  };
  const auto expected = [&](char ch, std::uint8_t bg) {
    render::Framebuffer8 one({8, 16}, 99);
    Canvas oc(one);
    oc.glyph_inverse(font, static_cast<std::uint8_t>(ch), 0, 0, bg, 16, 0);
    return std::vector<std::uint8_t>(one.pixels().begin(), one.pixels().end());
  };
  EXPECT_EQ(cell(40), expected('0', 15));
  EXPECT_EQ(cell(32), expected('5', 15));
  EXPECT_EQ(cell(24), expected(' ', 15));
  EXPECT_EQ(cell(16), expected(' ', 15));
  EXPECT_EQ(fb.at({15, 0}), 99);
  // One cell holds only the units digit; the cell left of it keeps the earlier drawing.
  draw_number(c, font, 5, 40, 0, 1, nf::box, 16);
  EXPECT_EQ(cell(40), expected('0', 191));
  EXPECT_EQ(cell(32), expected('5', 15));
}

}  // namespace
}  // namespace vlk::ui
