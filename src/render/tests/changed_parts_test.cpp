#include <vlk/render/changed_parts.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vlk::render {
namespace {

// `n` parts of 1x1 in the 20x20 pixels at the top left.
std::vector<Rect> top_left(std::int32_t n) {
  std::vector<Rect> parts;
  for (std::int32_t i = 0; i < n; ++i) parts.push_back({i % 10 * 2, i / 10 % 10 * 2, 1, 1});
  return parts;
}

std::vector<Rect> with(std::vector<Rect> parts, const std::vector<Rect>& more) {
  parts.insert(parts.end(), more.begin(), more.end());
  return parts;
}

struct BoundCase {
  std::string name;
  std::vector<Rect> parts;
  Rect clip{0, 0, 320, 200};
  std::int32_t column = 1;
  std::vector<Rect> expected;
};

TEST(BoundParts, EachCaseFromTheTable) {
  const std::vector<BoundCase> cases{
      {.name = "at the bound the parts stay, empty ones dropped",
       .parts = with(top_left(99), {{0, 0, 0, 5}, {310, 190, 10, 10}, {5, 5, 3, -1}}),
       .expected = with(top_left(99), {{310, 190, 10, 10}})},
      // The rectangle around them is the whole 320x200: blocks of 32x20.
      {.name = "past the bound two far corners stay apart",
       .parts = with(top_left(100), {{310, 190, 10, 10}}),
       .expected = {{0, 0, 32, 20}, {288, 180, 32, 20}}},
      {.name = "blocks side by side in a row are joined",
       .parts = with(top_left(100), {{100, 5, 90, 1}, {310, 190, 10, 10}}),
       .expected = {{0, 0, 32, 20}, {96, 0, 96, 20}, {288, 180, 32, 20}}},
      // Around them: 5..103 across (0..104 in whole columns of 8, blocks of 16) and 5..43 down
      // (blocks of 4), cut to the clip at 100.
      {.name = "whole columns of 8, cut to the clip",
       .parts = with(std::vector<Rect>(100, Rect{5, 5, 1, 1}), {{20, 5, 30, 1}, {97, 40, 6, 3}}),
       .clip = {0, 0, 100, 100},
       .column = 8,
       .expected = {{0, 5, 64, 4}, {96, 37, 4, 4}, {96, 41, 4, 2}}},
      {.name = "parts over the clip's left edge",
       .parts = with(std::vector<Rect>(100, Rect{-7, 0, 2, 2}), {{73, 99, 1, 1}}),
       .clip = {0, 0, 100, 100},
       .column = 8,
       .expected = {{0, 0, 8, 10}, {72, 90, 8, 10}}},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Rect> parts = c.parts;
    bound_parts(parts, 100, c.clip, c.column);
    EXPECT_EQ(parts, c.expected);
  }
}

// Scattered parts of every size, some reaching out of the clip: the blocks are few, lie within
// the clip, do not overlap, and cover every pixel of every part within the clip.
TEST(BoundParts, BlocksCoverEveryPartWithinTheClip) {
  const Rect clip{0, 0, 640, 480};
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::int32_t below) {
    seed = seed * 1664525U + 1013904223U;
    return static_cast<std::int32_t>((seed >> 8) % static_cast<std::uint32_t>(below));
  };
  for (const std::int32_t column : {1, 8}) {
    for (const std::int32_t n : {101, 400, 3000}) {
      SCOPED_TRACE(std::to_string(n) + " parts, columns of " + std::to_string(column));
      std::vector<Rect> parts;
      // A cluster near the top, and the rest anywhere.
      for (std::int32_t i = 0; i < n; ++i) {
        parts.push_back(i % 3 == 0 ? Rect{next(700) - 30, next(500) - 10, next(24) + 1, next(24) + 1}
                                   : Rect{200 + next(80), 40 + next(30), next(6) + 1, next(6) + 1});
      }
      std::vector<Rect> blocks = parts;
      bound_parts(blocks, 100, clip, column);
      ASSERT_LE(blocks.size(), static_cast<std::size_t>(kPartGridSide * kPartGridSide / 2));
      std::vector<std::uint8_t> covered(640 * 480, 0);
      for (const Rect& b : blocks) {
        ASSERT_FALSE(b.empty());
        ASSERT_EQ(intersect(b, clip), b);
        for (std::int32_t y = b.y; y < b.y + b.h; ++y) {
          for (std::int32_t x = b.x; x < b.x + b.w; ++x) {
            const auto at = static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x);
            ASSERT_EQ(covered[at], 0) << "blocks overlap at " << x << "," << y;
            covered[at] = 1;
          }
        }
      }
      for (const Rect& p : parts) {
        const Rect in = intersect(p, clip);
        for (std::int32_t y = in.y; y < in.y + in.h; ++y) {
          for (std::int32_t x = in.x; x < in.x + in.w; ++x) {
            ASSERT_EQ(covered[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)], 1)
                << "pixel " << x << "," << y << " of a part not covered";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vlk::render
