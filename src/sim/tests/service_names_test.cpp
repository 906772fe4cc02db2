// The names that the modules built on top of core, formats, world and sim call, each under the
// name and in the header those callers use, and what each of them does. The game text
// conversions are reached through the font header alone on purpose.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <vlk/core/sha256.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/font.hpp>
#include <vlk/formats/hd_image.hpp>
#include <vlk/formats/sprites.hpp>
#include <vlk/sim/hooks.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/tables.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/world/fixtures.hpp>
#include <vlk/world/map_data.hpp>

namespace {

namespace fx = vlk::world::fixtures;

TEST(ServiceNames, ToHexWritesDigestBytesHighNibbleFirst) {
  vlk::Sha256Digest digest{};
  // The bytes run 0a, 1b, 2c and so on, and wrap at element 15, where 0x109 is cut to 09. Most
  // have two different nibbles, so swapped nibbles would show, and bytes such as 09 prove that the
  // leading zero is kept.
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i * 0x11 + 0x0a);
  const std::string hex = vlk::to_hex(digest);
  EXPECT_EQ(hex, "0a1b2c3d4e5f708192a3b4c5d6e7f8091a2b3c4d5e6f8091a2b3c4d5e6f70819");
  EXPECT_EQ(hex, vlk::Sha256::to_hex(digest));

  vlk::Sha256 hash;
  hash.update(std::string_view("abc"));
  // This is the published SHA-256 test value for the text abc, so it checks the hash and the hex
  // conversion together.
  EXPECT_EQ(vlk::to_hex(hash.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ServiceNames, TrueColourWordsPackAndUnpack) {
  using vlk::formats::Rgb;
  // The top byte 0x01 marks the word as a colour, which leaves 0 free to mean none. The
  // static_assert also requires that packing works at compile time.
  static_assert(vlk::formats::pack_true_colour(Rgb{0x12, 0x34, 0x56}) == 0x01123456u);
  EXPECT_EQ(vlk::formats::pack_true_colour(Rgb{0, 0, 0}), 16777216u);  // opaque black is not "no colour"
  EXPECT_EQ(vlk::formats::pack_true_colour(Rgb{255, 255, 255}), 0x01ffffffu);
  EXPECT_EQ(vlk::formats::unpack_true_colour(0x01abcdefu), (Rgb{0xab, 0xcd, 0xef}));
  // Unpacking ignores the top byte, so a word without the marker gives the same colour.
  EXPECT_EQ(vlk::formats::unpack_true_colour(0x00abcdefu), (Rgb{0xab, 0xcd, 0xef}));
  EXPECT_EQ(vlk::formats::unpack_true_colour(0), (Rgb{0, 0, 0}));

  // The words an RGBA picture is turned into are exactly these.
  const std::vector<std::uint8_t> rgba{0x12, 0x34, 0x56, 255, 0, 0, 0, 1, 9, 9, 9, 0};
  const auto hd = vlk::formats::make_hd_image(3, 1, rgba, vlk::formats::greyscale_palette(), 2, false);
  ASSERT_EQ(hd.colours.size(), 3u);
  EXPECT_EQ(hd.colours[0], vlk::formats::pack_true_colour(Rgb{0x12, 0x34, 0x56}));
  EXPECT_EQ(vlk::formats::unpack_true_colour(hd.colours[0]), (Rgb{0x12, 0x34, 0x56}));
  EXPECT_EQ(hd.colours[1], vlk::formats::pack_true_colour(Rgb{0, 0, 0}));
  // The third pixel has alpha 0 and becomes 0 despite its colour bytes of 9, while alpha 1 is
  // already enough for the second to count as a colour.
  EXPECT_EQ(hd.colours[2], 0u);
}

TEST(ServiceNames, SpriteCountAndArtScale) {
  // decltype of a constant includes its const, so this pins the exact type that callers see.
  static_assert(std::is_same_v<decltype(vlk::formats::kMaxArtScale), const std::int32_t>);
  EXPECT_EQ(vlk::formats::kMaxArtScale, 4);
  EXPECT_EQ(vlk::formats::kSpriteCount, 512u);
  const vlk::formats::MemorySource tile("TILE.DAT", std::vector<std::uint8_t>(4096, 0));
  const auto directory = vlk::formats::read_tile_dat(tile);
  EXPECT_EQ(directory.size(), vlk::formats::kSpriteCount);
  // Valid entries run from 0 to 511; asking for 512 must throw rather than read past the end.
  EXPECT_NO_THROW((void)directory.entry(vlk::formats::kSpriteCount - 1));
  EXPECT_ANY_THROW((void)directory.entry(vlk::formats::kSpriteCount));
}

TEST(ServiceNames, GameTextConversionsThroughTheFontHeader) {
  // The literal is split because E is a hex digit and would otherwise be taken into the escape.
  // Letters are folded to capitals and ß is stored as byte 0x69, so converting back gives STRAßE,
  // not the original spelling.
  EXPECT_EQ(vlk::formats::utf8_to_game_text("Straße"), "STRA\x69" "E");
  EXPECT_EQ(vlk::formats::game_text_to_utf8("STRA\x69" "E"), "STRAßE");
}

TEST(ServiceNames, MaxEffectsPerCall) {
  static_assert(std::is_same_v<decltype(vlk::sim::kMaxEffectsPerCall), const std::size_t>);
  EXPECT_EQ(vlk::sim::kMaxEffectsPerCall, 256u);
}

TEST(ServiceNames, NoSpriteFillsNewCatalogueRows) {
  using vlk::sim::transport::MapLayers;
  static_assert(std::is_same_v<decltype(vlk::sim::transport::kNoSprite), const std::uint8_t>);
  EXPECT_EQ(vlk::sim::transport::kNoSprite, 0xFF);
  EXPECT_EQ(MapLayers::kNoSprite, vlk::sim::transport::kNoSprite);
  const MapLayers layers;
  EXPECT_EQ(layers.db[0], vlk::sim::transport::kNoSprite);
  // A negative index must be answered with the empty marker instead of reading outside the array.
  EXPECT_EQ(layers.cell_sprite(-1, 0, 0), vlk::sim::transport::kNoSprite);
  EXPECT_EQ(layers.track_sprite(0, 0, 12), vlk::sim::transport::kNoSprite);
}

TEST(ServiceNames, TrackKindMemberMatchesTheFreeFunction) {
  namespace sp = vlk::sim::fixtures::sprite;
  const vlk::sim::transport::Tables tables = vlk::sim::fixtures::transport_tables();
  EXPECT_EQ(tables.track_kind(sp::kRail), 1);
  EXPECT_EQ(tables.track_kind(sp::kRoad), 6);
  EXPECT_EQ(tables.track_kind(sp::kCrossingClosed), 13);
  EXPECT_EQ(tables.track_kind(sp::kNone), -1);  // signed
  // The counter is wider than a byte on purpose: an 8-bit one would wrap from 255 to 0 and the
  // loop would never end.
  for (unsigned t = 0; t < 256; ++t) {
    const auto sprite = static_cast<std::uint8_t>(t);
    EXPECT_EQ(tables.track_kind(sprite), vlk::sim::transport::track_kind(tables, sprite)) << t;
  }
}

TEST(ServiceNames, TypeHistogramCountsIn64Bits) {
  auto files = fx::blank_map_files();
  fx::set_cell_type(files, 3, 4, 700);
  const auto map = vlk::world::MapData::from_files(files, "map");
  // The result type is spelled out instead of using auto, so a histogram with narrower counters
  // would not compile here.
  const std::vector<std::uint64_t> histogram = map.type_histogram();
  ASSERT_EQ(histogram.size(), 1024u);
  EXPECT_EQ(histogram[700], 1u);
  // The map has 16384 cells and one of them was changed to type 700, which leaves 16383 of type 0.
  EXPECT_EQ(histogram[0], 16383u);
}

}  // namespace
