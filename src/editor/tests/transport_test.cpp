#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <vlk/editor/transport_tools.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/sim/transport/portals.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/trackwork.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::editor {
namespace {

namespace fx = sim::fixtures;
using sim::transport::MapLayers;
using sim::transport::Network;

constexpr std::uint8_t kSwitch = 0x50;
constexpr std::uint8_t kSwitchOther = 0x51;
constexpr std::uint8_t kJunction = 0x8E;

Network blank_network(const fx::Records& records = {}) {
  return fx::make_network(world::fixtures::blank_map_files(), records);
}

// Station 0 at (40, 40) L3 of the given type (bits 4..6 of byte 3).
Network with_station(int type) {
  fx::Records records;
  records.station(0, {40, 40}, 3, 3, 0x0001);
  Network net = blank_network(records);
  net.stations.set_byte(0, 3, static_cast<std::uint8_t>(type << 4 | 3));
  return net;
}

// The first cell of station 0's platform on L3 (that `wanted` accepts).
std::optional<MapCell> platform_cell(const Network& net, const std::function<bool(MapCell)>& wanted = {}) {
  for (int y = 0; y < MapLayers::kSide; ++y) {
    for (int x = 0; x < MapLayers::kSide; ++x) {
      if (sim::transport::platform_lookup(net, x, y, 3).station == 0 && (!wanted || wanted(MapCell{x, y})))
        return MapCell{x, y};
    }
  }
  return std::nullopt;
}

std::span<const std::uint8_t> record(const std::vector<std::uint8_t>& table, std::size_t stride, std::size_t i) {
  return std::span<const std::uint8_t>(table).subspan(i * stride, stride);
}

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (const int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

std::vector<std::uint8_t> as_vector(std::span<const std::uint8_t> span) { return {span.begin(), span.end()}; }

// Every free track row taken, each by one cell of rows 20..27 with a sprite of 0x90..0xE5 (no
// switch, junction or portal).
void fill_track_catalogue(MapLayers& map) {
  for (unsigned n = 0; catalogue_usage(map).dr_used < kUsableTrackRows; ++n) {
    ASSERT_LT(n, 1023u);
    ASSERT_TRUE(map.set_track_sprite(static_cast<int>(n % 128), 20 + static_cast<int>(n / 128),
                                     static_cast<int>(n % 12), static_cast<std::uint8_t>(0x90 + n / 12)));
  }
}

Result run(const Command& command, Network& net) {
  return std::visit(
      [&net](const auto& held) -> Result {
        if constexpr (requires { detail::run_transport(held, net); }) {
          return detail::run_transport(held, net);
        } else {
          ADD_FAILURE() << "no transport executor";
          return {};
        }
      },
      command);
}

TEST(TransportStrictness, TierRefusalByCommandAndStrictness) {
  const Network small = with_station(2);
  const Network large = with_station(5);
  const auto stage = [](int expand) { return Command{SimCommand{sim::cmd::StationStage{0, expand, 3}}}; };
  const std::string small_text =
      ": station 0 is small (type 2) and keeps its size; only a large station (type 4-7) can be expanded or reduced";
  struct Case {
    const Network* net;
    Command command;
    Strictness strictness;
    std::string expected;  // appended to the command's text; empty: allowed
  };
  const std::string tier = ": needs the strictness \"format only\"";
  const std::vector<Case> cases = {
      {&small, SetTrackSprite{1, 2, 3, 0x10}, Strictness::game_rules, tier},
      {&small, SetTrackSprite{1, 2, 3, 0x10}, Strictness::format_only, ""},
      {&small, SetTrackPiece{1, 2, 3, kSwitch}, Strictness::game_rules, tier},
      {&small, SetTrackPiece{1, 2, 3, kSwitch}, Strictness::format_only, ""},
      {&small, SetPortal{0, 40, 3, 0}, Strictness::game_rules, tier},
      {&small, SetPortal{0, 40, 3, 1}, Strictness::game_rules, ""},
      {&small, SetHeight{1, 2, 12}, Strictness::game_rules, ""},
      {&small, stage(1), Strictness::game_rules, small_text},
      {&small, stage(0), Strictness::game_rules, small_text},
      {&small, stage(1), Strictness::format_only, small_text},
      {&small, stage(0), Strictness::format_only, ""},
      {&large, stage(1), Strictness::game_rules, ""},
      {&large, stage(0), Strictness::game_rules, ""},
  };
  for (const Case& c : cases) {
    const std::string expected = c.expected.empty() ? "" : to_string(c.command) + c.expected;
    EXPECT_EQ(tier_refusal(*c.net, c.command, c.strictness), expected)
        << to_string(c.command) << " " << strictness_name(c.strictness);
  }
  // A stage of a station record not in use, or outside the table, is not the strictness's business.
  const Network none = blank_network();
  EXPECT_EQ(tier_refusal(none, stage(1), Strictness::game_rules), "");
  EXPECT_EQ(tier_refusal(none, Command{SimCommand{sim::cmd::StationStage{60, 1, 3}}}, Strictness::game_rules), "");
  EXPECT_TRUE(large_station(large, 0));
  EXPECT_FALSE(large_station(small, 0));
  EXPECT_FALSE(large_station(large, 60));
}

TEST(TransportStrictness, NamesEdgeCellsAndJunctionTables) {
  EXPECT_EQ(strictness_name(Strictness::game_rules), "game_rules");
  EXPECT_EQ(strictness_name(Strictness::format_only), "format_only");
  EXPECT_EQ(strictness_name(static_cast<Strictness>(7)), "format_only");
  for (const auto& [x, y, edge] : std::vector<std::tuple<int, int, bool>>{
           {0, 50, true}, {1, 50, true}, {2, 50, false}, {50, 126, true}, {127, 127, true}, {128, 0, false}, {60, 60, false}})
    EXPECT_EQ(is_map_edge_cell(x, y), edge) << x << " " << y;
  EXPECT_EQ(junction_table(0x4F), JunctionTable::none);
  EXPECT_EQ(junction_table(0x50), JunctionTable::ap);
  EXPECT_EQ(junction_table(0x5F), JunctionTable::ap);
  EXPECT_EQ(junction_table(0x60), JunctionTable::none);
  EXPECT_EQ(junction_table(0x8E), JunctionTable::pb);
  EXPECT_EQ(junction_table(0x8D), JunctionTable::none);
}

TEST(TransportEditing, RefusalsLeaveTheNetworkByteIdentical) {
  struct Case {
    std::function<void(Network&)> setup;
    Command command;
    Refusal refusal;
    std::string message;
  };
  const auto none = [](Network&) {};
  const auto station = [](Network& net) { net = with_station(2); };
  const auto switch_at = [](int x, int y) {
    return [x, y](Network& net) { ASSERT_TRUE(detail::run_transport(SetTrackPiece{x, y, 3, kSwitch}, net).ok()); };
  };
  const std::optional<MapCell> found = platform_cell(with_station(2));
  ASSERT_TRUE(found);
  const MapCell platform = *found;
  const std::vector<Case> cases = {
      {none, SetTrackPiece{5, 5, 3, 0x100}, Refusal::invalid_argument,
       "set_track_piece (5, 5) L3 = 0x100: outside the map, levels 0..11 or sprites 0..255"},
      {none, SetTrackPiece{5, 5, 12, 0x10}, Refusal::invalid_argument,
       "set_track_piece (5, 5) L12 = 0x10: outside the map, levels 0..11 or sprites 0..255"},
      {none, SetTrackPiece{128, 5, 3, 0x10}, Refusal::invalid_argument,
       "set_track_piece (128, 5) L3 = 0x10: outside the map, levels 0..11 or sprites 0..255"},
      {[](Network& net) { net.tables.set_u8(sim::transport::kTrackKinds + 0x30, 14); }, SetTrackPiece{5, 5, 3, 0x30},
       Refusal::invalid_argument, "set_track_piece 0x30: kind 14 is outside the known set (-99, -98, -8..13)"},
      {[](Network& net) { net.tables.set_u8(sim::transport::kTrackKinds + 0x30, 0xF7); }, SetTrackPiece{5, 5, 3, 0x30},
       Refusal::invalid_argument, "set_track_piece 0x30: kind -9 is outside the known set (-99, -98, -8..13)"},
      {station, SetTrackPiece{platform.x, platform.y, 3, 0x41}, Refusal::occupied,
       fmt::format("set_track_piece ({}, {}) L3: the cell belongs to station 0", platform.x, platform.y)},
      {none, SetTrackPiece{0, 5, 3, kSwitch}, Refusal::invalid_argument,
       "set_track_piece (0, 5) L3: a junction at x = 0 cannot have a record (byte 0 = 0 ends the table)"},
      {[&](Network& net) {
         switch_at(5, 5)(net);
         for (std::size_t i = 0; i < sim::transport::kPbRecords; ++i) {
           net.pb[i * 23] = static_cast<std::uint8_t>(1 + i % 100);
           net.pb[i * 23 + 1] = static_cast<std::uint8_t>(60 + i / 100);
           net.pb[i * 23 + 3] = 0x5A;
         }
       },
       SetTrackPiece{5, 5, 3, kJunction}, Refusal::table_full, "set_track_piece (5, 5) L3: the PB table is full (150 records)"},
      {[&](Network& net) {
         switch_at(9, 9)(net);
         ASSERT_TRUE(net.map.set_track_sprite(9, 9, 2, 0x41));
         // Bytes behind the terminator that the insert overwrites: they must come back.
         net.ap[7 + 4] = 0x33;
         fill_track_catalogue(net.map);
       },
       SetTrackPiece{5, 5, 3, kSwitch}, Refusal::catalogue_full,
       "set_track_piece (5, 5) L3 = 0x50: the track catalogue is full"},
      {none, SetPortal{0, 40, 12, 0}, Refusal::invalid_argument, "set_portal (0, 40) L12: outside the map or levels 0..11"},
      {none, SetPortal{0, 40, 3, 2}, Refusal::invalid_argument, "set_portal (0, 40) L3: outside the map or levels 0..11"},
      {none, SetPortal{60, 60, 3, 0}, Refusal::invalid_argument,
       "set_portal (60, 60) L3: portals only in the map-edge band (x or y 0, 1, 126, 127) or the last two screen rows "
       "the view shows of the level"},
      {[](Network& net) { ASSERT_TRUE(net.map.set_track_sprite(0, 40, 3, 0x41)); }, SetPortal{0, 40, 3, 0},
       Refusal::occupied, "set_portal (0, 40) L3: track piece 0x41 is already there"},
      {[](Network& net) { ASSERT_TRUE(net.map.set_track_sprite(0, 40, 3, 0x41)); }, SetPortal{0, 40, 3, 1},
       Refusal::invalid_argument, "set_portal (0, 40) L3 remove: piece 0x41 is no portal"},
      {none, SetPortal{0, 40, 3, 1}, Refusal::invalid_argument, "set_portal (0, 40) L3 remove: piece 0xff is no portal"},
      {[](Network& net) { fill_track_catalogue(net.map); }, SetPortal{0, 40, 3, 0}, Refusal::catalogue_full,
       "set_portal (0, 40) L3: the track catalogue is full"},
  };
  for (const Case& c : cases) {
    Network net = blank_network();
    c.setup(net);
    const Network before = net;
    const Result result = run(c.command, net);
    EXPECT_EQ(result.refusal, c.refusal) << to_string(c.command);
    EXPECT_EQ(result.message, c.message);
    EXPECT_TRUE(fx::same_network(net, before)) << to_string(c.command);
  }
  // A portal on a platform cell in the band: station 0 near the top rows of L3.
  fx::Records records;
  records.station(0, {40, 4}, 3, 3, 0x0001);
  Network net = blank_network(records);
  const std::optional<MapCell> cell = platform_cell(net, [](MapCell c) { return sim::transport::in_portal_band(c.x, c.y, 3); });
  ASSERT_TRUE(cell);
  const Network before = net;
  const Result result = detail::run_transport(SetPortal{cell->x, cell->y, 3, 0}, net);
  EXPECT_EQ(result.refusal, Refusal::occupied);
  EXPECT_EQ(result.message, fmt::format("set_portal ({}, {}) L3: the cell belongs to station 0", cell->x, cell->y));
  EXPECT_TRUE(fx::same_network(net, before));
}

TEST(TransportEditing, TrackPieceMovesJunctionRecordsBetweenTables) {
  Network net = blank_network();
  // An unrelated AP record first, so the switch's record is the second one.
  ASSERT_EQ(sim::transport::junction_insert(net, false, 9, 9, 1), sim::transport::RecordInsert::inserted);

  ASSERT_TRUE(detail::run_transport(SetTrackPiece{5, 6, 3, kSwitch}, net).ok());
  EXPECT_EQ(net.map.track_sprite(5, 6, 3), kSwitch);
  EXPECT_EQ(as_vector(record(net.ap, 7, 1)), bytes({5, 6, 3, 0, 0, 0, 0}));

  // Another switch keeps the record with its choices.
  net.ap[7 + 3] = 0x21;
  ASSERT_TRUE(detail::run_transport(SetTrackPiece{5, 6, 3, kSwitchOther}, net).ok());
  EXPECT_EQ(as_vector(record(net.ap, 7, 1)), bytes({5, 6, 3, 0x21, 0, 0, 0}));

  // The road junction takes a PB record (with a fresh extra-bus row) and the AP record goes.
  net.extra_buses.pb[0].fill(0x77);
  ASSERT_TRUE(detail::run_transport(SetTrackPiece{5, 6, 3, kJunction}, net).ok());
  EXPECT_EQ(as_vector(record(net.ap, 7, 0)), bytes({9, 9, 1, 0, 0, 0, 0}));
  EXPECT_EQ(as_vector(record(net.ap, 7, 1)), bytes({0, 0, 0, 0, 0, 0, 0}));
  std::vector<std::uint8_t> pb_record(23, 0);
  pb_record[0] = 5;
  pb_record[1] = 6;
  pb_record[2] = 3;
  EXPECT_EQ(as_vector(record(net.pb, 23, 0)), pb_record);
  EXPECT_EQ(net.extra_buses.pb[0], (std::array<std::uint8_t, 10>{}));

  // Erasing the junction removes its record.
  ASSERT_TRUE(detail::run_transport(SetTrackPiece{5, 6, 3, 0xFF}, net).ok());
  EXPECT_EQ(net.map.track_sprite(5, 6, 3), 0xFF);
  EXPECT_EQ(net.pb[0], 0);

  // 0xFF on an empty level and the same sprite again change nothing.
  const Network before = net;
  EXPECT_TRUE(detail::run_transport(SetTrackPiece{7, 7, 2, 0xFF}, net).ok());
  EXPECT_TRUE(fx::same_network(net, before));
  ASSERT_TRUE(detail::run_transport(SetTrackPiece{7, 7, 2, 0x41}, net).ok());
  const Network placed = net;
  EXPECT_TRUE(detail::run_transport(SetTrackPiece{7, 7, 2, 0x41}, net).ok());
  EXPECT_TRUE(fx::same_network(net, placed));
}

TEST(TransportEditing, PortalsArePlacedAndRemoved) {
  Network net = blank_network();
  ASSERT_TRUE(detail::run_transport(SetPortal{0, 40, 3, 0}, net).ok());
  EXPECT_EQ(net.map.track_sprite(0, 40, 3), kPortalPiece);
  const Network placed = net;
  EXPECT_TRUE(detail::run_transport(SetPortal{0, 40, 3, 0}, net).ok());
  EXPECT_TRUE(fx::same_network(net, placed));
  ASSERT_TRUE(detail::run_transport(SetPortal{0, 40, 3, 1}, net).ok());
  EXPECT_EQ(net.map.track_sprite(0, 40, 3), 0xFF);
}

TEST(TransportEditing, StopNamesInTheGameFont) {
  fx::Records records;
  records.station(0, {40, 40}, 3, 3, 0x0001);
  records.bus_stop(2, {60, 60}, 3, 1);
  struct Case {
    SetStopName command;
    std::string message;  // empty: accepted
  };
  const std::string font = ": 1..16 characters of the game font (letters, digits, punctuation, umlauts)";
  const std::vector<Case> cases = {
      {{0, 0, "Nordbahnhof"}, ""},
      {{0, 0, "Wer?"}, ""},
      {{1, 2, "Post 16 Zeichen!"}, ""},
      {{0, 0, "Sechzehn Zeichen!"}, "set_stop_name \"Sechzehn Zeichen!\"" + font},
      {{0, 0, ""}, "set_stop_name \"\"" + font},
      {{0, 0, "Caf\xC3\xA9 \xE2\x82\xAC"}, "set_stop_name \"Caf\xC3\xA9 \xE2\x82\xAC\"" + font},
      {{0, 1, "Ost"}, "set_stop_name AS 1: no such station record in use"},
      {{0, 60, "Ost"}, "set_stop_name AS 60: no such station record in use"},
      {{1, 0, "Ost"}, "set_stop_name SB 0: no such bus stop record in use"},
      {{2, 2, "Ost"}, "set_stop_name SB 2: no such bus stop record in use"},
      {{1, -1, "Ost"}, "set_stop_name SB -1: no such bus stop record in use"},
  };
  for (const Case& c : cases) {
    Network net = blank_network(records);
    const Network before = net;
    const Result result = detail::run_transport(c.command, net);
    if (!c.message.empty()) {
      EXPECT_EQ(result.refusal, Refusal::invalid_argument) << c.command.name;
      EXPECT_EQ(result.message, c.message);
      EXPECT_TRUE(fx::same_network(net, before));
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.message;
    const auto& table = c.command.bus == 0 ? net.stations : net.bus_stops;
    std::string stored;
    for (std::size_t i = 16; i < 32; ++i) stored.push_back(static_cast<char>(table.byte(static_cast<std::size_t>(c.command.record), i)));
    std::string expected = formats::utf8_to_game_text(c.command.name);
    expected.resize(16, '\0');
    EXPECT_EQ(stored, expected);
    // Nothing else of the record moved.
    for (std::size_t i = 0; i < table.stride(); ++i) {
      if (i >= 16 && i < 32) continue;
      EXPECT_EQ(table.byte(static_cast<std::size_t>(c.command.record), i),
                (c.command.bus == 0 ? before.stations : before.bus_stops).byte(static_cast<std::size_t>(c.command.record), i));
    }
  }
}

TEST(TransportEditing, RepairJunctionsRebuildsBothTables) {
  testing::LogSetting setting("info,editor.cmd=debug", log::Level::debug);
  Network net = blank_network();
  MapLayers& map = net.map;
  for (const auto& [x, y, level, piece] : std::vector<std::tuple<int, int, int, std::uint8_t>>{
           {5, 5, 3, kSwitch}, {6, 5, 2, 0x5F}, {0, 7, 3, kSwitch}, {10, 2, 0, kJunction}, {11, 2, 0, kJunction}})
    ASSERT_TRUE(map.set_track_sprite(x, y, level, piece));
  auto put = [](std::vector<std::uint8_t>& table, std::size_t stride, std::size_t i, std::vector<std::uint8_t> r) {
    r.resize(stride, 0);
    std::copy(r.begin(), r.end(), table.begin() + static_cast<std::ptrdiff_t>(i * stride));
  };
  // AP: the needed (5, 5, 3) twice, an unneeded key, then the terminator and one record with data
  // and one without behind it.
  put(net.ap, 7, 0, {5, 5, 3, 0xAA});
  put(net.ap, 7, 1, {44, 44, 4, 1});
  put(net.ap, 7, 2, {5, 5, 3, 0xBB});
  put(net.ap, 7, 4, {8, 8, 8, 8});
  // PB: (11, 2, 0) kept with its extra-bus row; (10, 2, 0) is added behind it.
  put(net.pb, 23, 0, {11, 2, 0, 0x0C});
  net.extra_buses.pb[0].fill(0x05);
  net.extra_buses.pb[3].fill(0x09);

  testing::LogCapture log;
  const Result result = detail::run_transport(RepairJunctions{}, net);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.message, "AP: 3 removed, 1 added, 0 without room; PB: 0 removed, 1 added, 0 without room");
  EXPECT_EQ(log.count("repair_junctions: AP: 3 removed"), 1u);
  EXPECT_EQ(log.count("WARN"), 0u);

  EXPECT_EQ(as_vector(record(net.ap, 7, 0)), bytes({5, 5, 3, 0xAA, 0, 0, 0}));
  EXPECT_EQ(as_vector(record(net.ap, 7, 1)), bytes({6, 5, 2, 0, 0, 0, 0}));
  EXPECT_TRUE(std::all_of(net.ap.begin() + 14, net.ap.end(), [](std::uint8_t b) { return b == 0; }))
      << "the switch at x = 0 gets no record and the old records are gone";
  EXPECT_EQ(as_vector(record(net.pb, 23, 0)).at(3), 0x0C);
  EXPECT_EQ(as_vector(record(net.pb, 23, 1)).at(0), 10);
  EXPECT_EQ(net.extra_buses.pb[0], (std::array<std::uint8_t, 10>{5, 5, 5, 5, 5, 5, 5, 5, 5, 5}));
  EXPECT_EQ(net.extra_buses.pb[1], (std::array<std::uint8_t, 10>{}));
  EXPECT_EQ(net.extra_buses.pb[3], (std::array<std::uint8_t, 10>{}));

  // A second run finds nothing to do.
  EXPECT_EQ(detail::run_transport(RepairJunctions{}, net).message,
            "AP: 0 removed, 0 added, 0 without room; PB: 0 removed, 0 added, 0 without room");
}

TEST(TransportEditing, RepairJunctionsCountsSwitchesWithoutRoom) {
  testing::LogSetting setting("info,editor.cmd=debug", log::Level::debug);
  Network net = blank_network();
  // 102 switches: two of them find no room in the 100 AP records.
  for (int n = 0; n < 102; ++n) ASSERT_TRUE(net.map.set_track_sprite(1 + n % 100, 30 + n / 100, 0, kSwitch));
  testing::LogCapture log;
  const Result result = detail::run_transport(RepairJunctions{}, net);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.message, "AP: 0 removed, 100 added, 2 without room; PB: 0 removed, 0 added, 0 without room");
  EXPECT_EQ(log.count("WARN"), 1u);
  EXPECT_EQ(as_vector(record(net.ap, 7, 99)), bytes({100, 30, 0, 0, 0, 0, 0}));
}

TEST(TransportEditing, ChangedCellsRowByRow) {
  const MapLayers a = testkit::blank_map();
  MapLayers b = a;
  EXPECT_TRUE(changed_cells(a, b).empty());
  b.mh[MapLayers::index(3, 9)] = 20;
  b.ma[MapLayers::index(7, 2)] = 1;
  ASSERT_TRUE(b.set_track_sprite(100, 2, 11, 0x41));
  Stack stack = cell_stack(b, 0, 50);
  stack[15] = 0x20;
  ASSERT_TRUE(set_cell_stack(b, 0, 50, stack));
  EXPECT_EQ(changed_cells(a, b), (std::vector<MapCell>{{7, 2}, {100, 2}, {3, 9}, {0, 50}}));
}

}  // namespace
}  // namespace vlk::editor
