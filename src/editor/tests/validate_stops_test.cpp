/*
 * Exercises the validator's rules for stations, bus stops and the two junction tables by writing
 * raw record bytes into a TestMap, painting the track or cell sprites those records refer to, and
 * comparing the findings with exact messages. The lists are compared in order, so they also pin
 * the sorting: findings without a cell come first, the rest follow by row. Sprites go in before
 * recount(), which brings the usage counts in line with the layers; a test that expects no
 * findings at all depends on that.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/sim/transport/route.hpp>

#include "validate_kit.hpp"

namespace vlk::editor {
namespace {

using sim::transport::MapLayers;
using sim::transport::StopTable;
using testkit::describe;
using testkit::messages;
using testkit::of_rule;
using testkit::TestMap;

// A stop record in use at (x, y, level) with a blank name.
void stop(StopTable& table, std::size_t i, std::uint8_t x, std::uint8_t y, std::uint8_t level = 0) {
  table.set_byte(i, 0, x);
  table.set_byte(i, 1, y);
  table.set_byte(i, 2, level);
  // Name position n is byte 16 + n. Spaces fill the whole name, so control characters appear only
  // where a test plants them.
  for (std::size_t k = 16; k < 32; ++k) table.set_byte(i, k, ' ');
}

// Fills the type byte, with the station type in its high nibble and the track direction in its low
// one, and the 16-bit platform word, low byte first: 0x1234 puts 0x34 in byte 58 and 0x12 in byte
// 59.
void platform(StopTable& table, std::size_t i, std::uint8_t type, std::uint16_t word) {
  table.set_byte(i, 3, type);
  table.set_byte(i, 58, static_cast<std::uint8_t>(word & 0xFF));
  table.set_byte(i, 59, static_cast<std::uint8_t>(word >> 8));
}

// A junction record of `size` bytes in use at (x, y, level).
void junction(std::vector<std::uint8_t>& table, std::size_t size, std::size_t i, std::uint8_t x, std::uint8_t y,
              std::uint8_t level = 0) {
  // An all-zero record ends the table, so a call with x, y and level all 0 would write a
  // terminator instead of a record in use. at() throws if the record does not fit the table.
  table.at(i * size) = x;
  table.at(i * size + 1) = y;
  table.at(i * size + 2) = level;
}

// Record 1 stays free, so records 2 and 3 both follow a gap. Their position and name are still
// checked. Record 3 at x 200 has no cell on the map and therefore sorts ahead of record 2. One
// name gives one finding, for its first control character: record 2 has 0x1F at position 3 and
// 0x01 at position 5, and position 3 is named.
TEST(ValidateStops, RecordsAfterAFreeOneOutsideTheMapAndControlCharacters) {
  for (const bool bus : {false, true}) {
    TestMap m;
    StopTable& table = bus ? m.net.bus_stops : m.net.stations;
    const std::string name = bus ? "SB" : "AS";
    stop(table, 0, 10, 12);
    table.set_byte(0, 16 + 4, 0x7F);  // DEL is no control character here
    stop(table, 2, 20, 22);
    table.set_byte(2, 16 + 3, 0x1F);
    table.set_byte(2, 16 + 5, 0x01);
    stop(table, 3, 200, 5);
    table.set_byte(3, 16, 0x02);
    const std::vector<Finding> found = m.run();
    EXPECT_EQ(messages(of_rule(found, "F-STOP-DENSE")),
              (std::vector<std::string>{name + " record 3 is in use after a free record",
                                        name + " record 2 is in use after a free record"}));
    const std::vector<Finding> dense = of_rule(found, "F-STOP-DENSE");
    EXPECT_FALSE(dense[0].has_cell());
    EXPECT_EQ(dense[1].x, 20);
    EXPECT_EQ(dense[1].y, 22);
    EXPECT_EQ(messages(of_rule(found, "F-STOP-POSITION")),
              (std::vector<std::string>{name + " record 3 at (200, 5) is outside the map"}));
    const std::vector<Finding> names = of_rule(found, "F-STOP-NAME");
    EXPECT_EQ(messages(names), (std::vector<std::string>{name + " record 3: control character 0x02 at name position 0",
                                                         name + " record 2: control character 0x1f at name position 3"}));
    EXPECT_EQ(names[1].x, 20);
    // Nothing past the free record is keyed or piece-checked.
    EXPECT_TRUE(of_rule(found, "F-STOP-DUPLICATE").empty()) << describe(found);
  }
}

// Which words pass as a stage depends on the station size: 0x0035 draws F-STOP-STAGE on a large
// station, while on a small one it passes as a stage and draws B-STATION-SIZE instead. 0x0001
// suits both sizes. A zero word gives no finding even though the map has no track.
TEST(ValidateStops, PlatformWordsByStationSize) {
  struct Case {
    std::uint16_t word;
    bool large;
    std::vector<std::string> rules;
  };
  const std::vector<Case> cases{
      {0x0000, true, {}},
      {0x0000, false, {}},
      {0x0001, true, {"F-STOP-PIECE"}},
      {0x0001, false, {"F-STOP-PIECE"}},
      {0x0035, true, {"F-STOP-STAGE", "F-STOP-PIECE"}},
      {0x0035, false, {"F-STOP-PIECE", "B-STATION-SIZE"}},
      {0x0075, true, {"F-STOP-PIECE"}},
      {0x0075, false, {"F-STOP-PIECE", "B-STATION-SIZE"}},
      {0x1D75, true, {"F-STOP-PIECE"}},
      {0x1D75, false, {"F-STOP-PIECE", "B-STATION-SIZE"}},
      {0x0002, true, {"F-STOP-STAGE", "F-STOP-PIECE"}},
      {0x1234, false, {"F-STOP-STAGE", "F-STOP-PIECE", "B-STATION-SIZE"}},
  };
  for (const Case& c : cases) {
    TestMap m;  // no track anywhere: every piece check fails
    stop(m.net.stations, 0, 30, 40);
    const std::uint8_t type = c.large ? 0x53 : 0x23;  // types 5 and 2, direction 3
    platform(m.net.stations, 0, type, c.word);
    const std::vector<Finding> found = m.run(ValidateOptions{true});
    // The rule names are taken unfiltered and in the order returned, so an unexpected extra
    // finding fails the case as well.
    std::vector<std::string> rules;
    for (const Finding& f : found) rules.emplace_back(f.rule);
    EXPECT_EQ(rules, c.rules) << fmt::format("word {:#06x} large {}", c.word, c.large) << "\n" << describe(found);
    // Findings belong to the station's cell, although the piece message names the track cell (29,
    // 41), one step away in direction 3.
    for (const Finding& f : found) {
      EXPECT_EQ(f.x, 30);
      EXPECT_EQ(f.y, 40);
    }
    if (c.word == 0x1234) {
      EXPECT_EQ(messages(found), (std::vector<std::string>{"AS record 0: platform word 0x1234 is no stage value",
                                                           "AS record 0: track piece 0xff at (29, 41) L0 is no station track",
                                                           "AS record 0: small station (type 2) with platform word 0x1234"}));
    }
    // Without the tables the piece check does not run.
    for (const Finding& f : m.run(ValidateOptions{false})) EXPECT_NE(f.rule, "F-STOP-PIECE");
  }
}

TEST(ValidateStops, StationTrackAndBusStopSpritesPass) {
  TestMap m;
  stop(m.net.stations, 0, 30, 40, 2);
  platform(m.net.stations, 0, 0x43, 0x0001);
  // The direction has to match the low nibble of type byte 0x43, and the piece goes on level 2
  // like the station itself. On another cell or level the piece check would not meet it.
  const sim::transport::Cell track = sim::transport::neighbour(m.net.tables, 30, 40, 3);
  ASSERT_TRUE(m.map().set_track_sprite(track.x, track.y, 2, 0x81));
  // Every bus-stop record in use, each on a bus-stop sprite.
  for (std::uint8_t i = 0; i < 40; ++i) {
    stop(m.net.bus_stops, i, static_cast<std::uint8_t>(10 + i), 70, 4);
    // Record i stands at x = 10 + i, which gives 40 different keys, and the sprites run through
    // 0xD8..0xDF five times.
    ASSERT_TRUE(m.map().set_cell_sprite(10 + i, 70, 4, static_cast<std::uint8_t>(0xD8 + i % 8)));
  }
  m.map().recount();
  std::vector<Finding> found = m.run(ValidateOptions{true});
  EXPECT_TRUE(found.empty()) << describe(found);

  ASSERT_TRUE(m.map().set_track_sprite(track.x, track.y, 2, 0x84));
  // x 49 is the cell of record 39, the last one (10 + 39), and 0xE0 is the first value past the
  // accepted range.
  ASSERT_TRUE(m.map().set_cell_sprite(49, 70, 4, 0xE0));
  m.map().recount();
  found = m.run(ValidateOptions{true});
  EXPECT_EQ(messages(found),
            (std::vector<std::string>{fmt::format("AS record 0: track piece 0x84 at ({}, {}) L2 is no station track",
                                                  track.x, track.y),
                                      "SB record 39: sprite 0xe0 at L4 is no bus stop (0xD8..0xDF)"}));
}

// The level is part of the key: record 1 shares x and y with record 0 but lies on level 2, so it
// repeats nothing. Record 2 repeats record 0 in all three values.
TEST(ValidateStops, RepeatedKeysAreReportedForTheLaterRecord) {
  TestMap m;
  stop(m.net.stations, 0, 30, 40, 1);
  stop(m.net.stations, 1, 30, 40, 2);
  stop(m.net.stations, 2, 30, 40, 1);
  stop(m.net.bus_stops, 0, 5, 5);
  stop(m.net.bus_stops, 1, 5, 5);
  const std::vector<Finding> found = of_rule(m.run(), "F-STOP-DUPLICATE");
  // Sorted by row: the bus stop's row 5 first.
  EXPECT_EQ(messages(found), (std::vector<std::string>{"SB record 1: key (5, 5, L0) is used twice",
                                                       "AS record 2: key (30, 40, L1) is used twice"}));
}

constexpr std::size_t kAp = sim::transport::kApStride;
constexpr std::size_t kPb = sim::transport::kPbStride;

// The first all-zero record ends the table. Record 5 at x 200 is reported for following it but not
// for its position, so the position check stops at the terminator. One non-zero byte is enough to
// count as a follower: record 4 has zero coordinates and is placed at cell (0, 0).
TEST(ValidateJunctions, NothingFollowsTheTerminator) {
  TestMap m;
  std::vector<std::uint8_t>& ap = m.net.ap;
  ASSERT_TRUE(m.map().set_track_sprite(10, 10, 0, 0x52));
  m.map().recount();
  junction(ap, kAp, 0, 10, 10);
  junction(ap, kAp, 1, 130, 2);
  // Record 2 terminates; record 3 is seven zero bytes.
  ap.at(4 * kAp + 6) = 1;  // record 4: only its last byte
  junction(ap, kAp, 5, 200, 3);
  const std::vector<Finding> found = m.run();
  EXPECT_EQ(messages(of_rule(found, "F-JUNCTION-POSITION")),
            (std::vector<std::string>{"AP record 1 at (130, 2) is outside the map"}));
  const std::vector<Finding> after = of_rule(found, "F-JUNCTION-TERMINATOR");
  EXPECT_EQ(messages(after), (std::vector<std::string>{"AP record 5 follows the terminating record",
                                                       "AP record 4 follows the terminating record"}));
  EXPECT_FALSE(after[0].has_cell());
  EXPECT_EQ(after[1].x, 0);
  EXPECT_EQ(after[1].y, 0);
  EXPECT_TRUE(of_rule(found, "B-JUNCTION-RECORD").empty()) << describe(found);

  TestMap clean;
  junction(clean.net.pb, kPb, 0, 10, 10);
  clean.net.pb.at(kPb + 22) = 0;  // a zero record after the terminator is fine
  EXPECT_TRUE(of_rule(clean.run(), "F-JUNCTION-TERMINATOR").empty());
}

// The switch in column 0 is exempt, while the same piece in column 1 needs its record. 0x50 is
// looked up in AP and 0x8E in PB.
TEST(ValidateJunctions, SwitchesNeedTheirRecordFromColumnOneOn) {
  TestMap m;
  ASSERT_TRUE(m.map().set_track_sprite(0, 20, 0, 0x50));
  ASSERT_TRUE(m.map().set_track_sprite(1, 20, 0, 0x50));
  ASSERT_TRUE(m.map().set_track_sprite(1, 22, 3, 0x8E));
  m.map().recount();
  const std::vector<Finding> found = of_rule(m.run(), "B-JUNCTION-RECORD");
  EXPECT_EQ(messages(found), (std::vector<std::string>{"junction piece 0x50 at L0 has no AP record",
                                                       "junction piece 0x8e at L3 has no PB record"}));
  EXPECT_EQ(found[0].x, 1);
  EXPECT_EQ(found[0].y, 20);
  EXPECT_EQ(found[0].severity, Severity::warning);
}

// A repeated record still gets its own piece check, so AP record 1 appears under both rules. AP
// record 2 matches the 0x5F piece because position and level agree, and it draws nothing.
TEST(ValidateJunctions, RecordsAreKeyedAndStandOnTheirPiece) {
  TestMap m;
  ASSERT_TRUE(m.map().set_track_sprite(10, 10, 1, 0x5F));
  ASSERT_TRUE(m.map().set_track_sprite(12, 10, 0, 0x50));
  m.map().recount();
  junction(m.net.ap, kAp, 0, 40, 41);
  junction(m.net.ap, kAp, 1, 40, 41);
  junction(m.net.ap, kAp, 2, 10, 10, 1);
  junction(m.net.pb, kPb, 0, 12, 10);
  const std::vector<Finding> found = m.run();
  EXPECT_EQ(messages(of_rule(found, "F-JUNCTION-DUPLICATE")),
            (std::vector<std::string>{"AP record 1: key (40, 41, L0) is used twice"}));
  EXPECT_EQ(messages(of_rule(found, "F-JUNCTION-CELL")),
            (std::vector<std::string>{"PB record 0 at L0: piece 0x50 is no road junction (0x8E)",
                                      "AP record 0 at L0: piece 0xff is no rail switch (0x50..0x5F)",
                                      "AP record 1 at L0: piece 0xff is no rail switch (0x50..0x5F)"}));
  // The switch under the PB record has no AP record; the one at (10, 10) L1 has.
  EXPECT_EQ(messages(of_rule(found, "B-JUNCTION-RECORD")),
            (std::vector<std::string>{"junction piece 0x50 at L0 has no AP record"}));
}

}  // namespace
}  // namespace vlk::editor
