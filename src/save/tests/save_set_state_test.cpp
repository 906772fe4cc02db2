#include <gtest/gtest.h>

#include <vector>

#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/world.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::save {
namespace {

using sim::GameState;
using sim::transport::Network;

// The image of a game at the given date and time, its file bytes all 0xAB.
AvImage image_at(std::uint16_t month, std::uint16_t day, std::uint16_t hour, std::uint16_t sub_tick) {
  AvImage image;
  image.raw.fill(0xAB);
  image.state.month = month;
  image.state.day = day;
  image.state.hour = hour;
  image.state.sub_tick = sub_tick;
  return image;
}

TEST(SaveSetState, SetAvKeepsAndErasesTheOverflowSections) {
  SaveSet set;
  AvImage image = decode_av(set.file(SaveFile::av));
  set.set_av(image, AvWriteMode::preserve);
  EXPECT_FALSE(set.has_sidecar());

  image.state.cash = 3000000000;
  image.state.ships.records.resize(6);
  set.set_av(image, AvWriteMode::preserve);
  ASSERT_TRUE(set.has_sidecar());
  EXPECT_EQ(set.sidecar().unknown.keys(), (std::vector<std::string>{"money64", "count_limits"}));

  // The set reads back what the state held, since AV.DAT counts no ports the ships only with them.
  const AvImage back = set.av();
  EXPECT_EQ(back.state.cash, 3000000000);
  EXPECT_EQ(back.state.ships.records.size(), 5u);
  AvImage with_ports = image;
  with_ports.set_word(3716, 6);
  set.set_av(with_ports, AvWriteMode::preserve);
  EXPECT_EQ(set.av().state.ships.records.size(), 6u);

  image.state.cash = 1000;
  image.state.ships.records.resize(5);
  set.set_av(image, AvWriteMode::preserve);
  EXPECT_TRUE(set.sidecar().unknown.keys().empty());
  EXPECT_EQ(set.av().state.cash, 1000);
}

TEST(SaveSetState, StateSummariesReadAndWriteInPlace) {
  SaveSet set;
  auto& as = set.file(SaveFile::as);
  as[0] = 5;  // station 0: in use, with a first byte other than 1
  as[3] = 0x40;
  as[58] = 0x34;
  as[59] = 0x12;
  as[60] = 7;  // station 1
  set.file(SaveFile::sb)[52 * 39] = 2;
  set.file(SaveFile::sb)[52 * 39 + 3] = 0x11;
  set.file(SaveFile::at)[64 * 49 + 1] = 12;
  set.file(SaveFile::at)[64 * 49 + 23] = 3;
  set.file(SaveFile::at)[64 * 50 + 1] = 53;  // a project train: not part of the summaries

  GameState state;
  set.read_network(state);
  EXPECT_EQ(state.stations[0], (sim::Station{true, 0x40, 0x1234}));
  EXPECT_TRUE(state.stations[1].active);
  EXPECT_EQ(state.bus_stops[39], (sim::BusStop{true, 0x11}));
  EXPECT_EQ(state.vehicle_records[49], (sim::VehicleSlot{12, 3}));
  EXPECT_EQ(state.vehicle_records[50], sim::VehicleSlot{});

  state.stations[1].active = false;
  state.stations[2].active = true;
  state.stations[0].word3a = 0xBEEF;
  state.bus_stops[39].active = false;
  state.vehicle_records[50] = {99, 99};
  set.write_network(state);
  EXPECT_EQ(as[0], 5);  // still in use: the byte stays
  EXPECT_EQ(as[60], 0);
  EXPECT_EQ(as[120], 1);
  EXPECT_EQ(as[58], 0xEF);
  EXPECT_EQ(as[59], 0xBE);
  EXPECT_EQ(set.file(SaveFile::sb)[52 * 39], 0);
  EXPECT_EQ(set.file(SaveFile::at)[64 * 50 + 1], 53);
}

TEST(SaveSetState, NetworkRecordsAndSectionsRoundTripThroughAFolder) {
  vlk::testing::TempDir dir;
  SaveSet set;
  Network net;
  net.vehicles[3].model = 12;
  net.vehicles[3].name = {'T'};
  net.bus_stops.set_byte(1, 0, 40);
  net.ap[10] = 7;
  net.pb[0] = 3;
  net.freight.blocked[2][5] = 3;
  net.vehicles[60].model = 50;
  net.extra_buses.pb[0][8] = 1;
  set.write_network(net);
  ASSERT_TRUE(set.has_sidecar());
  EXPECT_EQ(set.sidecar().unknown.keys(), (std::vector<std::string>{"freight_stops", "extra_buses"}));
  IoReport report;
  set.write(dir.path(), WriteKind::save_folder, report);
  ASSERT_TRUE(report.ok()) << report.summary();

  const SaveSet back = SaveSet::read(dir.path(), SetKind::save, report);
  Network read;
  read.freight.blocked[9][9] = 1;  // cleared by the load
  ASSERT_TRUE(back.read_network(read));
  EXPECT_EQ(read.vehicles, net.vehicles);
  EXPECT_EQ(read.bus_stops, net.bus_stops);
  EXPECT_EQ(read.ap, net.ap);
  EXPECT_EQ(read.pb, net.pb);
  EXPECT_EQ(read.freight, net.freight);
  EXPECT_EQ(read.extra_buses, net.extra_buses);

  // Nothing left to keep: both sections go.
  set.write_network(Network{});
  EXPECT_TRUE(set.sidecar().unknown.keys().empty());
}

TEST(SaveSetState, ReadNetworkRefusesRecordsOfAnotherSize) {
  SaveSet set;
  set.file(SaveFile::pb).resize(10);
  Network net;
  EXPECT_FALSE(set.read_network(net));
}

TEST(SaveSetState, LoadRulesMoveToTheNextFullHour) {
  AvImage image = image_at(5, 31, 23, 100);
  image.state.fast_forward = true;
  image.state.flag_bank_closed = true;
  image.state.new_game_setup = true;
  image.state.land_row = 17;
  int rebuilt = 0;
  int adjusted = 0;
  LoadHooks hooks;
  hooks.rebuild_city_blocks = [&] { ++rebuilt; };
  hooks.after_load = [&](GameState& state) {
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(state.hour, 0);
    ++adjusted;
  };
  apply_load_rules(image, hooks, true, sim::null_world(), sim::RuleOptions{});
  EXPECT_EQ(image.state.month, 6);
  EXPECT_EQ(image.state.day, 1);
  EXPECT_EQ(image.state.hour, 0);
  EXPECT_EQ(image.state.sub_tick, 0);
  EXPECT_EQ(image.state.office_hours, 2);
  EXPECT_FALSE(image.state.fast_forward);
  EXPECT_FALSE(image.state.flag_bank_closed);
  EXPECT_FALSE(image.state.new_game_setup);
  EXPECT_EQ(image.state.land_row, 0);
  EXPECT_EQ(adjusted, 1);
  // Empty hooks are skipped.
  apply_load_rules(image, LoadHooks{}, true, sim::null_world(), sim::RuleOptions{});
  EXPECT_EQ(image.state.hour, 1);
}

TEST(SaveSetState, LoadQuirksClearTheLostWords) {
  for (const bool quirks : {true, false}) {
    AvImage image = image_at(4, 2, 3, 0);
    apply_load_rules(image, LoadHooks{}, quirks, sim::null_world(), sim::RuleOptions{});
    for (const std::size_t offset : {4u, 28u, 30u}) {
      EXPECT_EQ(image.word(offset), quirks ? 0 : 0xABAB) << offset;
    }
    EXPECT_EQ(image.word(2), 0xABAB);
    EXPECT_EQ(image.word(32), 0xABAB);
  }
}

TEST(SaveSetState, KeptTaxIsPaidWhenTheLoadLandsOnFirstJuneNine) {
  struct Case {
    std::uint16_t hour;  // the hour at loading; the load lands on the next
    bool fix;
    std::int64_t cash;
    std::int32_t tax_due;
  };
  const Case cases[] = {
      {8, true, 995000, 0},
      {9, true, 1000000, 5000},
      {8, false, 1000000, 0},  // June is past the tax months without the fix: the due tax is dropped
  };
  for (const Case& c : cases) {
    AvImage image = image_at(6, 1, c.hour, 200);
    image.state.cash = 1000000;
    image.state.tax_due = 5000;
    sim::RuleOptions rules;
    rules.fix.keep_tax_on_load = c.fix;
    apply_load_rules(image, LoadHooks{}, true, sim::null_world(), rules);
    EXPECT_EQ(image.state.hour, c.hour + 1);
    EXPECT_EQ(image.state.cash, c.cash) << c.hour << " " << c.fix;
    EXPECT_EQ(image.state.tax_due, c.tax_due) << c.hour << " " << c.fix;
  }
}

}  // namespace
}  // namespace vlk::save

namespace vlk::save {
namespace {

// A save folder of random bytes comes back byte for byte through the whole road of a load and a
// save in the preserving mode: the files into the set, AV.DAT into the state, the records into
// the state and the network, the map files into the layers, and all of it back.
TEST(SaveSetState, RandomSaveSurvivesTheLoadAndSaveRoad) {
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    vlk::testing::TempDir dir;
    for (const FileSpec& spec : file_specs()) {
      vlk::testing::write_file(dir / std::string(spec.name), 
                               sim::fixtures::random_bytes(spec.size, seed * 100 + static_cast<std::uint32_t>(spec.id)));
    }
    IoReport report;
    SaveSet set = SaveSet::read(dir.path(), SetKind::detect, report);
    ASSERT_TRUE(report.ok()) << report.summary();
    AvImage image = set.av();
    set.read_network(image.state);
    Network net;
    ASSERT_TRUE(set.read_network(net));
    ASSERT_EQ(load_map_layers(set, net.map, false), std::nullopt);

    EXPECT_FALSE(store_map_layers(net.map, set));
    set.write_network(net);
    set.write_network(image.state);
    set.set_av(image, AvWriteMode::preserve);
    set.write(dir / "out", WriteKind::save_folder, report);
    ASSERT_TRUE(report.ok()) << report.summary();
    for (const FileSpec& spec : file_specs()) {
      EXPECT_EQ(vlk::testing::read_file(dir / "out" / std::string(spec.name)),
                vlk::testing::read_file(dir / std::string(spec.name)))
          << spec.name << " seed " << seed;
    }
  }
}

}  // namespace
}  // namespace vlk::save
