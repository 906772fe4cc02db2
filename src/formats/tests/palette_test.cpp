/*
 * Checks how palettes are read from 6-bit VGA data and from .PAL and .COL files, and how
 * dac_view() reduces 8-bit colours to what 6 bits can hold. The inputs are byte vectors built in
 * place, with single channels set by offset, so a wrong entry, channel order or scale shows up as
 * a wrong colour.
 */
#include <gtest/gtest.h>

#include <vlk/formats/palette.hpp>

#include "formats_test_util.hpp"

using namespace vlk::formats;
using vlk::formats_test::error_of;
using vlk::formats_test::memory;

namespace {

std::vector<std::uint8_t> dac_bytes(std::uint8_t fill) { return std::vector<std::uint8_t>(Palette::kBytes, fill); }

TEST(PaletteDac, SixBitChannelsScaleToEightBits) {
  // The values fit v * 255 / 63 rounded to the nearest: 31 gives 125.5 less a little, so 125, and
  // 32 gives 129.52, so 130.
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {{0, 0},    {1, 4},    {2, 8},    {31, 125},
                                                         {32, 130}, {62, 251}, {63, 255}};
  for (const auto& [six, eight] : cases) {
    auto bytes = dac_bytes(0);
    bytes[3 * 7 + 1] = six;  // entry 7, green
    const Palette p = palette_from_vga_dac(bytes, "dac");
    EXPECT_EQ(p.colors[7], (Rgb{0, eight, 0})) << int{six};
  }
}

TEST(PaletteDac, ViewKeepsTheTopSixBits) {
  // The low two bits are dropped and the rest is scaled as above. 200 becomes 50 and then 202;
  // repeating the top bits instead would give 203.
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {{3, 0},     {4, 4},     {127, 125},
                                                         {128, 130}, {200, 202}, {254, 255}};
  for (const auto& [in, out] : cases) {
    Palette p;
    p.colors[200] = Rgb{in, in, in};
    EXPECT_EQ(dac_view(p).colors[200], (Rgb{out, out, out})) << int{in};
  }
  // Every 6-bit value survives the round trip, so a DAC palette is its own view.
  std::vector<std::uint8_t> all(Palette::kBytes);
  // 3 and 64 share no factor, so each of the three channels meets all 64 values.
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i % 64);
  const Palette from_dac = palette_from_vga_dac(all, "dac");
  EXPECT_EQ(dac_view(from_dac), from_dac);
  const Palette grey = greyscale_palette();
  // The grey ramp has colours that 6 bits cannot hold, so it is compared after one and two passes:
  // the second must change nothing.
  EXPECT_EQ(dac_view(dac_view(grey)), dac_view(grey));
}

TEST(PaletteDac, Errors) {
  EXPECT_EQ(error_of([] { (void)palette_from_vga_dac(std::vector<std::uint8_t>(767), "DS:0x1F2A"); }),
            "DS:0x1F2A: a 6-bit palette needs 768 bytes, got 767");
  auto bytes = dac_bytes(63);
  // Entry 9 ends at offset 29 and entry 10 starts at 30, so the two bad bytes are neighbours and
  // the order of the check decides which one is reported.
  bytes[3 * 9 + 2] = 64;
  bytes[3 * 10] = 200;  // only the first bad byte is named
  EXPECT_EQ(error_of([&] { (void)palette_from_vga_dac(bytes, "pal"); }),
            "pal: entry 9 channel 2 is 64, not a 6-bit value (0..63)");
}

TEST(PaletteGrey, RampFromBlackToWhite) {
  const Palette p = greyscale_palette();
  EXPECT_EQ(p.colors[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(p.colors[77], (Rgb{77, 77, 77}));
  EXPECT_EQ(p.colors[255], (Rgb{255, 255, 255}));
}

TEST(PaletteFiles, PalIsTakenAsItIs) {
  // Bytes of 0xff would be refused as 6-bit values, so this also shows that a .PAL file holds
  // 8-bit channels.
  std::vector<std::uint8_t> bytes(768, 0xff);
  bytes[0] = 1;
  bytes[1] = 2;
  bytes[2] = 3;
  const Palette p = read_pal(memory("GAME.PAL", bytes));
  EXPECT_EQ(p.colors[0], (Rgb{1, 2, 3}));
  EXPECT_EQ(p.colors[255], (Rgb{255, 255, 255}));
  for (std::size_t size : {767u, 769u, 0u}) {
    EXPECT_EQ(error_of([&] { (void)read_pal(memory("GAME.PAL", std::vector<std::uint8_t>(size))); }),
              "GAME.PAL: a .PAL file must be 768 bytes, size is " + std::to_string(size));
  }
}

TEST(PaletteFiles, ColBanks) {
  std::vector<std::uint8_t> bytes(1536, 0);
  // Unlike .PAL, a .COL file holds 6-bit channels: the 63 written here is read back as 255.
  bytes[768 + 3 * 4] = 63;  // bank 1, entry 4, red
  const ColBanks banks = read_col(memory("PLT1.COL", bytes));
  ASSERT_EQ(banks.bank_count(), 2u);
  EXPECT_EQ(banks.bank(0).colors[4], (Rgb{0, 0, 0}));
  EXPECT_EQ(banks.bank(1).colors[4], (Rgb{255, 0, 0}));
  EXPECT_EQ(error_of([&] { (void)banks.bank(2); }), "palette bank 2 requested but the file has 2 banks");
  EXPECT_EQ(read_col(memory("ONE.COL", std::vector<std::uint8_t>(768))).bank_count(), 1u);

  // Zero is a multiple of 768 as well, so it needs a refusal of its own.
  for (std::size_t size : {0u, 767u, 1537u}) {
    EXPECT_EQ(error_of([&] { (void)read_col(memory("PLT1.COL", std::vector<std::uint8_t>(size))); }),
              "PLT1.COL: a .COL file must be a non-zero multiple of 768 bytes, size is " + std::to_string(size));
  }
  // The entry number in the message counts from the start of the bank, not of the file.
  bytes[768 + 3 * 5 + 2] = 64;  // bank 1, entry 5, blue
  EXPECT_EQ(error_of([&] { (void)read_col(memory("PLT1.COL", bytes)); }),
            "PLT1.COL bank 1: entry 5 channel 2 is 64, not a 6-bit value (0..63)");
}

}  // namespace
