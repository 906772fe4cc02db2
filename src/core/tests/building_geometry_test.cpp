#include <gtest/gtest.h>

#include <vlk/core/building_geometry.hpp>

namespace vlk::core::pieces {
namespace {

TEST(Pieces, FootprintExtentReadsTheLowNibbleAlongUAndFifteenAsSixteen) {
  EXPECT_EQ(footprint_extent(0x23), (Extent{3, 2}));
  EXPECT_EQ(footprint_extent(0xF3), (Extent{3, 16}));
  EXPECT_EQ(footprint_extent(0x0F), (Extent{16, 0}));
  EXPECT_EQ(footprint_extent(0x00), (Extent{0, 0}));
}

TEST(Pieces, FloorModIsNonNegativeAndGuardsTheModulus) {
  struct Case {
    long long a, m, want;
  };
  for (const Case c : {Case{7, 3, 1}, Case{-1, 3, 2}, Case{-6, 3, 0}, Case{-7, 16, 9}, Case{5, 0, 0}, Case{5, -2, 0}})
    EXPECT_EQ(floor_mod(c.a, c.m), c.want) << c.a << " mod " << c.m;
}

TEST(Pieces, DiagonalTruncatesTheHalfRowTowardZero) {
  EXPECT_EQ(diagonal(5, 7), (Diagonal{9, -2}));
  EXPECT_EQ(diagonal(5, -3), (Diagonal{3, -6}));  // -3 / 2 is -1, not -2
  EXPECT_EQ(diagonal(0, 0), (Diagonal{0, 0}));
}

TEST(Pieces, AnchorEntryIsZeroOnTheGridAndCarriesLevelAndOffsetsOffIt) {
  // Footprint 0x23: three cells along u, two along v.
  const Extent e = footprint_extent(0x23);
  EXPECT_EQ(anchor_entry(5, 7, 1, e.u, e.v), 0);  // u 9, v -2: on the grid
  // u 10 -> a 1; v -3 -> b 1 (the non-negative remainder).
  EXPECT_EQ(anchor_entry(6, 7, 1, e.u, e.v), 0x8111);
  // u 11 -> a 2; v -4 -> b 0; level 12.
  EXPECT_EQ(anchor_entry(7, 7, 12, e.u, e.v), 0x8C02);
  // A zero extent counts as no offset along it.
  EXPECT_EQ(anchor_entry(6, 7, 1, 0, 0), 0);
  EXPECT_EQ(make_entry(17, 1, 0), 0x8101);  // four bits of level
  EXPECT_EQ(make_entry(3, 0, 0), 0);
}

}  // namespace
}  // namespace vlk::core::pieces
