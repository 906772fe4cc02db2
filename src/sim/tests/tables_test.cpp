#include <gtest/gtest.h>

#include <numeric>

#include <vlk/sim/city/city_tables.hpp>
#include <vlk/sim/transport/tables.hpp>
#include <vlk/world/fixtures.hpp>
#include <vlk/testing/support.hpp>


namespace vlk::sim {
namespace {

// A stand-in for the data segment: byte i holds a pattern of its offset.
std::vector<std::uint8_t> dgroup_image() {
  std::vector<std::uint8_t> bytes(22472);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return bytes;
}

TEST(SimTables, WholeImageFillsBothViews) {
  const auto image = dgroup_image();
  transport::Tables t;
  city::CityTables c;
  EXPECT_FALSE(t.fully_loaded());
  EXPECT_FALSE(c.fully_loaded());
  t.load(0, image);
  c.load(0, image);
  EXPECT_TRUE(t.fully_loaded());
  EXPECT_TRUE(c.fully_loaded());
  EXPECT_EQ(t.u8(783), image[783]);
  EXPECT_EQ(t.u16(3842), image[3842] | image[3843] << 8);
  EXPECT_EQ(c.u8(22471), image[22471]);
  EXPECT_EQ(c.bytes(510, 514), std::vector<std::uint8_t>(image.begin() + 510, image.begin() + 514));
  EXPECT_TRUE(c.bytes(514, 510).empty());
}

// A run of bytes read at once equals the bytes read one by one wherever one window holds it all,
// and is empty where it leaves the windows or spans two of them (the adjacent 0x3E02..0x3E78).
TEST(SimTables, RunsOfBytesAreTheBytesOfTheirWindow) {
  const auto image = dgroup_image();
  city::CityTables c;
  c.load(0, image);
  c.set_u8(0x3E2B, 0x5A);
  struct Case {
    unsigned begin;
    unsigned end;
    bool whole;
  };
  for (const Case& k : {Case{0x01FE, 0x0290, true}, Case{7218, 7474, true}, Case{7474, 7730, true},
                        Case{0x3E02, 0x3E2C, true}, Case{0x3E20, 0x3E30, false}, Case{0x01FD, 0x0210, false},
                        Case{0x0280, 0x0291, false}, Case{0x0300, 0x0310, false}, Case{20, 20, false}}) {
    const auto run = c.run(k.begin, k.end);
    EXPECT_EQ(!run.empty(), k.whole) << k.begin << ".." << k.end;
    if (run.empty()) continue;
    std::vector<std::uint8_t> one_by_one;
    for (unsigned ds = k.begin; ds < k.end; ++ds) one_by_one.push_back(c.u8(ds));
    EXPECT_EQ(std::vector<std::uint8_t>(run.begin(), run.end()), one_by_one) << k.begin;
  }
  // Reading a run that spans two windows still gives every byte.
  std::vector<std::uint8_t> across(image.begin() + 0x3E20, image.begin() + 0x3E30);
  across[0x3E2B - 0x3E20] = 0x5A;
  EXPECT_EQ(c.bytes(0x3E20, 0x3E30), across);
}

TEST(SimTables, OneByteShortAtEitherEndLeavesTheViewIncomplete) {
  const auto image = dgroup_image();
  for (const DsRange& range : transport::kDsRanges) {
    transport::Tables front;
    front.load(0, std::span(image).first(range.begin));
    front.load(range.begin + 1, std::span(image).subspan(range.begin + 1u));
    EXPECT_FALSE(front.fully_loaded()) << range.begin;
    transport::Tables back;
    back.load(0, std::span(image).first(range.end - 1u));
    back.load(range.end, std::span(image).subspan(range.end));
    EXPECT_FALSE(back.fully_loaded()) << range.end;
    back.load(range.end - 1, std::span(image).subspan(range.end - 1u, 1));
    EXPECT_TRUE(back.fully_loaded()) << range.end;
  }
  city::CityTables city;
  city.load(0, std::span(image).first(22471));
  EXPECT_FALSE(city.fully_loaded());
}

TEST(SimTables, LoadNeverWrapsAroundTheSegment) {
  transport::Tables t;
  const std::vector<std::uint8_t> bytes(400, 0xAA);
  t.load(65535, bytes);
  EXPECT_EQ(t.u8(112), 0);
  EXPECT_EQ(t.u8(200), 0);
}

TEST(SimTables, ReadsAndWritesOutsideTheWindowsLogAndDoNothing) {
  transport::Tables t;
  city::CityTables c;
  vlk::testing::LogCapture watch;
  EXPECT_EQ(t.u8(784), 0);
  EXPECT_EQ(watch.count("Tables: DGROUP offset 0x0310 is outside the loaded transport ranges, reading 0"), 1u);
  t.set_u8(784, 5);
  EXPECT_EQ(watch.count("Tables: cannot write DGROUP offset 0x0310 (outside the transport ranges)"), 1u);
  EXPECT_EQ(c.u8(509), 0);
  EXPECT_EQ(watch.count("CityTables: DGROUP offset 0x01fd is outside the loaded city ranges, reading 0"), 1u);
  c.set_u16(655, 0x1234);  // the high byte falls outside
  EXPECT_EQ(watch.count("CityTables: cannot write DGROUP offset 0x0290 (outside the city ranges)"), 1u);
  EXPECT_EQ(c.u8(655), 0x34);
}

TEST(SimTables, WritesAndTheirLoadedBits) {
  const auto image = dgroup_image();
  city::CityTables c;
  c.load(0, std::span(image).first(21536));
  EXPECT_FALSE(c.fully_loaded());
  for (unsigned ds = 21536; ds < 22472; ++ds) c.set_u8(ds, 1);  // the city view marks writes as loaded
  EXPECT_TRUE(c.fully_loaded());
  transport::Tables t;
  t.load(0, std::span(image).first(19471));
  t.set_u8(19471, 9);  // the transport view does not
  EXPECT_FALSE(t.fully_loaded());
  EXPECT_EQ(t.u8(19471), 9);
  t.set_u16(3842, 0xBEEF);
  EXPECT_EQ(t.u16(3842), 0xBEEF);
  // The shared windows are separate copies.
  c.load(3842, std::vector<std::uint8_t>{1, 2});
  EXPECT_EQ(t.u16(3842), 0xBEEF);
}

TEST(SimTables, ToolPrices) {
  transport::Tables t;
  for (unsigned j = 0; j < 30; ++j) t.set_u16(15812 + 2 * j, 1);
  vlk::testing::LogCapture watch;
  EXPECT_EQ(t.tool_price_index(40, 2), 32);  // 30 tools counted, never beyond the table
  EXPECT_EQ(t.tool_price_index(0, 2), 2);
  EXPECT_EQ(t.tool_price_index(-3, 2), 2);
  EXPECT_EQ(watch.count("outside the loaded transport ranges"), 0u);
  t.set_u16(15812, 0xFFFF);  // a signed word: -1 variants
  EXPECT_EQ(t.tool_price_index(3, 0), 1);
  t.set_u16(15812, 1);

  t.set_u16(3842 + 2 * 12, static_cast<std::uint16_t>(-250));
  const std::vector<std::int16_t> ten(10, 77);
  EXPECT_EQ(t.tool_price(12, 0, ten), -250);  // index 12 lies past the list: the table word
  EXPECT_EQ(t.tool_price(5, 0, ten), 77);
  EXPECT_EQ(t.tool_price(30, 52, {}), 0);
  EXPECT_EQ(watch.count("tool_price: tool 30 variant 52 gives price word 82, outside 0..81; using 0"), 1u);
  EXPECT_EQ(t.tool_price(0, -1, {}), 0);
}

TEST(SimTables, BuildingPieces) {
  city::CityTables c;
  c.set_u8(14100, 0xF3);  // kind 0: 3 wide, 16 high (15 counts as 16): 48 pieces
  c.set_u8(14101, 0x12);  // kind 1: 2 wide, 1 high
  const unsigned kind1 = 2 * (6830 + 48);
  c.set_u16(kind1, 0xBEEF);
  c.set_u16(kind1 + 2, 0xCAFE);
  EXPECT_EQ(c.building_piece(1, 0, 0, 0), 0xBEEF);
  EXPECT_EQ(c.building_piece(1, 1, 0, 0), 0xCAFE);
  EXPECT_EQ(c.building_piece(1, 2, 0, 0), 0xBEEF);   // the columns repeat
  EXPECT_EQ(c.building_piece(1, 0, 2, 1), 0xBEEF);   // a level shifts the row by two
  EXPECT_EQ(c.building_piece(24, 0, 0, 0), 0);
  EXPECT_EQ(c.building_piece(2, 0, 0, 0), 0);        // zero footprint
  for (unsigned j = 0; j < 24; ++j) c.set_u8(14100 + j, 0xFF);
  vlk::testing::LogCapture watch;
  EXPECT_EQ(c.building_piece(1, 0, 0, 0), 0);
  EXPECT_EQ(watch.count("building_piece: id 0xa9 at (0, 0) L0: piece word 0x375c outside the table"), 1u);
}

TEST(SimTables, LoadFromTheProgramFileTables) {
  for (const std::string_view layout : world::fixtures::kLayoutIds) {
    const world::fixtures::ExeContent content = world::fixtures::default_exe_content();
    const world::GameTables tables = world::fixtures::game_tables(content, layout);
    transport::Tables t;
    city::CityTables c;
    transport::load_game_tables(t, tables);
    city::load_game_tables(c, tables);
    EXPECT_TRUE(t.fully_loaded()) << layout;
    EXPECT_TRUE(c.fully_loaded()) << layout;
    for (const unsigned ds : {0x0070u, 0x00EAu, 0x0F08u, 0x3998u, 0x4B04u, 0x4C0Fu})
      EXPECT_EQ(t.u8(ds), content.u8(ds)) << layout << " " << ds;
    for (const unsigned ds : {0x01FEu, 0x1AC2u, 0x3E02u, 0x54DAu, 0x57C7u})
      EXPECT_EQ(c.u8(ds), content.u8(ds)) << layout << " " << ds;
    EXPECT_EQ(t.train_name_template, content.train_template) << layout;
    EXPECT_EQ(t.stop_name_template, content.stop_template) << layout;
  }
  // A build whose pointer leads to no template keeps the built-in one; a missing window leaves the
  // view incomplete.
  world::GameTables partial = world::fixtures::game_tables();
  partial.transport.station_name_template.clear();
  partial.city_windows.pop_back();
  transport::Tables t;
  city::CityTables c;
  transport::load_game_tables(t, partial);
  city::load_game_tables(c, partial);
  EXPECT_EQ(t.station_name_template, "BAHNHOF  00");
  EXPECT_FALSE(c.fully_loaded());
}

}  // namespace
}  // namespace vlk::sim
