// Every command with seeded random records whose fields hit their bounds, on the fixture game (a
// network with trains, buses, stations, stops and a town): `apply` never throws, `validate` answers
// as `apply` and leaves the game alone, and a refusal changes only what its handler may change
// before refusing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/transport/super_projects.hpp>

#include "command_check.hpp"

namespace vlk::sim::cmd {
namespace {

// Values at or next to the bounds of every field of the commands (slots, stops, levels, cursor
// rows, months, quantities, loan amounts), and the ends of the 32-bit range.
constexpr std::array<std::int64_t, 44> kBounds{
    std::numeric_limits<std::int32_t>::min(), -31, -30, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15,
    16, 17, 18, 20, 21, 29, 30, 35, 36, 39, 49, 50, 51, 52, 59, 60, 61, 62, 127, 128, 4096, 65536, 1'000'000'000,
    std::numeric_limits<std::int32_t>::max()};

std::int64_t random_value(std::mt19937& gen) {
  switch (gen() % 3) {
    case 0: return std::uniform_int_distribution<std::int64_t>(-1, 64)(gen);
    case 1: return static_cast<std::int32_t>(gen());
    default: return kBounds[gen() % kBounds.size()];
  }
}

// A record that the fixture game can carry out, for the commands of the families that have one:
// the fields name the game's own vehicles, stations and cells.
std::optional<Command> working_command(std::string_view name, const fixtures::FixtureGame& g) {
  const transport::Network& net = g.net;
  const auto& head = net.vehicles[0].cars[0];
  const std::int32_t level = net.stations.level(0);
  const std::int32_t sx = net.stations.x(0);
  std::int32_t goods = 0;
  for (std::int32_t s = 0; s < 30; ++s) {
    if (transport::is_goods_model(net.vehicles[static_cast<std::size_t>(s)].model)) goods = s;
  }
  const std::int32_t open_x = 100;
  const std::int32_t open_ys = 100 - 2 * level;
  const std::int32_t own_x = 88;  // the player's own land (see Game)
  if (name == "loan_take") return LoanTake{100'000, 1};
  if (name == "loan_repay") return LoanRepay{0};
  if (name == "vehicle_buy") return VehicleBuy{12, fixtures::model::kTrain, 2};
  if (name == "vehicle_sell") return VehicleSell{0};
  if (name == "vehicle_place") return VehiclePlace{12, sx, net.stations.y(0), level};
  if (name == "vehicle_remove") return VehicleRemove{head.x, head.y, head.level & 15, 0, 0};
  if (name == "vehicle_reverse") return VehicleReverse{0};
  if (name == "vehicle_rename") return VehicleRename{0, make_name_text("Express")};
  if (name == "schedule_set") return ScheduleSet{0, 0, 14, 1, 0};
  if (name == "schedule_months") return ScheduleMonths{0, 4095};
  if (name == "schedule_stop") return ScheduleStop{0, 0, 0, 2, -1};
  if (name == "freight_stop") return FreightStop{goods, 2 * goods, 0, 1};
  if (name == "track_drag") return TrackDrag{0, 0, open_x, open_ys, 3, 0, 3, 6, 0, -1};
  if (name == "track_slope") return TrackSlope{0, 1, 0, open_x, open_ys, 3, 0};
  if (name == "station_tool") return StationTool{0, 0, 0, open_x, open_ys, 3, 1};
  if (name == "station_stage") return StationStage{0, 1, 15};
  if (name == "station_rename") return StationRename{0, 0, make_name_text("Quay")};
  if (name == "portal_build") return PortalBuild{sx, 1, level, 0};
  if (name == "land_buy") return LandBuy{open_x - 4, open_ys - 4, open_x, open_ys, level};
  if (name == "land_sell") return LandSell{open_x - 4, open_ys - 4, open_x, open_ys, level};
  if (name == "building_place") return BuildingPlace{12, 0, 0, 0, own_x, open_ys, level};
  if (name == "building_remove") return BuildingRemove{12, 0, 0, own_x, open_ys, level};
  if (name == "building_reserve") return BuildingReserve{10, 0, 0, 0, open_x, open_ys, level};
  if (name == "demolish") return Demolish{own_x, open_ys + 2 * level, level};
  if (name == "demolish_goods") return DemolishGoods{open_x, open_ys, level, 0};
  if (name == "building_replace") return BuildingReplace{12, 1, 0, 0, own_x - 4, open_ys + 8, level};
  if (name == "building_demolish") return BuildingDemolish{own_x, open_ys, level};
  if (name == "super_project_open") return SuperProjectOpen{0};
  if (name == "super_project_start") return SuperProjectStart{0, 0};
  if (name == "super_project_pick") {
    // The first top-row pick point whose line the network lets through.
    for (std::int32_t x = 0; x < 128; ++x) {
      if (transport::project_level(net, 1, x, 6) >= 0) return SuperProjectPick{0, 1, x, 0, 0};
    }
    return SuperProjectPick{0, 1, 40, 0, 0};
  }
  if (name == "shares_buy") return SharesBuy{5, 10};
  if (name == "shares_sell") return SharesSell{5, 10};
  if (name == "stock_close") return StockClose{9000, 0};
  if (name == "subsidiary_buy") return SubsidiaryBuy{0, 0};
  if (name == "subsidiary_sell") return SubsidiarySell{0, 0};
  return std::nullopt;
}

// A command of that name: a working record with none, one or two fields moved to a bound or a
// random value, or (one time in four) a record whose every field is random.
Command random_command(std::string_view name, const fixtures::FixtureGame& g, std::mt19937& gen) {
  std::string error;
  const std::optional<Command> plain = from_record(CommandRecord{std::string(name), {}}, error);
  const std::optional<Command> working = working_command(name, g);
  CommandRecord record = to_record(working.value_or(*plain));
  const unsigned mode = gen() % 4;
  if (mode == 0) {
    for (auto& field : record.fields) {
      if (gen() % 4 != 0) field.second = random_value(gen);
    }
  } else if (!record.fields.empty()) {
    for (unsigned k = 1; k < mode; ++k) record.fields[gen() % record.fields.size()].second = random_value(gen);
  }
  const std::optional<Command> command = from_record(record, error);
  EXPECT_TRUE(command.has_value()) << name << ": " << error;
  return command.value_or(*plain);
}

// The fixture game with its controls and rules in force. With `options`, the switches that open
// more commands are on (freight stops, player portals with Modern construction, more buses).
struct Game {
  explicit Game(bool options, bool poor) : game(fixtures::make_fixture_game(7)) {
    if (options) {
      game->net.rules.modern_construction = true;
      game->net.rules.tweak.player_portals = true;
      game->net.rules.tweak.freight_stop_control = true;
      game->net.rules.tweak.more_buses = true;
    }
    rules = game->net.rules;
    // Open ground for the construction tools around (100, 100), at the fixture's ground level 3.
    game->net.tables.set_u8(fixtures::kOccupancyTable + fixtures::cell::kGrass, 128);
    for (int y = 80; y <= 120; ++y) {
      for (int x = 80; x <= 120; ++x) EXPECT_TRUE(game->net.map.set_cell_sprite(x, y, 3, fixtures::cell::kGrass));
    }
    // The player's own land for the buildings west of it, with a pile of four units of building
    // material within reach.
    for (int y = 80; y <= 120; ++y) {
      for (int x = 80; x <= 91; ++x) EXPECT_TRUE(game->net.map.set_cell_sprite(x, y, 3, city::kOwnLand));
    }
    EXPECT_TRUE(game->net.map.set_track_sprite(84, 104, 3, 254));
    // Hotel cells read as hotels to the hotel tool, so that the player's hotels can be removed.
    for (std::uint8_t s = 240; s <= 242; ++s) game->net.tables.set_u8(fixtures::kOccupancyTable + s, 12 + 128);
    game->state.office_hours = 0;
    game->state.day_type = 0;
    game->state.aktiva.fill(50'000'000);
    game->state.cash = poor ? 0 : 80'000'000;
    for (unsigned c = 0; c < 36; ++c) game->state.shares_held[c] = static_cast<std::uint16_t>(100 * c);
    game->state.loan_slots[0] = Loan{5000, 1, 6};
    game->state.loans = 5000;
  }
  Target target() { return Target{&game->state, &rules, &game->net, &game->city, &controls, &rules}; }

  std::unique_ptr<fixtures::FixtureGame> game;
  RuleOptions rules;
  Controls controls;
};

// What a refused command may have changed before it refused: the purchase and sale write the
// discount flag first, opening the bank for a loan sets its rate, the building tool keeps the
// area of the tool it was asked about, and a super project pick stores the direction and what it
// learnt of the point. A refused building replacement changes nothing here: its trial ran on a copy.
void allow_refusal_changes(const Command& command, testing::TargetSnapshot& before, const Target& after) {
  if (std::holds_alternative<VehicleBuy>(command) || std::holds_alternative<VehicleSell>(command)) {
    before.state.vehicle_value_discount = after.state->vehicle_value_discount;
  }
  if (std::holds_alternative<LoanTake>(command)) before.state.bank_rate = after.state->bank_rate;
  if (before.city && (std::holds_alternative<BuildingPlace>(command) || std::holds_alternative<BuildingRemove>(command) ||
                      std::holds_alternative<BuildingReserve>(command) || std::holds_alternative<Demolish>(command) ||
                      std::holds_alternative<BuildingDemolish>(command))) {
    before.city->tool_area_w = after.city->state.tool_area_w;
    before.city->tool_area_h = after.city->state.tool_area_h;
  }
  if (std::holds_alternative<SuperProjectPick>(command)) before.state.super_projects = after.state->super_projects;
}

TEST(CommandRandomRecords, ApplyNeverThrowsAndValidateAnswersAsApply) {
  std::mt19937 gen(20261216);
  int handled = 0;
  int done = 0;
  std::map<std::string, int> done_by_name;
  for (const bool options : {false, true}) {
    for (const bool poor : {false, true}) {
      Game g(options, poor);
      for (int round = 0; round < 20; ++round) {
        for (const std::string_view name : command_names()) {
          const Command command = random_command(name, *g.game, gen);
          const bool free = gen() % 4 == 0;
          const Target target = g.target();
          testing::TargetSnapshot before(target);
          Result checked;
          ASSERT_NO_THROW(checked = validate(command, target, free)) << to_string(command);
          ASSERT_EQ(before.differs(target), "") << to_string(command) << ": validate changed the game";
          Result applied;
          ASSERT_NO_THROW(applied = apply(command, target, free)) << to_string(command);
          EXPECT_EQ(checked, applied) << to_string(command) << " free=" << free << ": validate "
                                      << reason_name(checked.reason) << ", apply " << reason_name(applied.reason);
          EXPECT_NE(applied.reason, Reason::not_specified) << name << " has no handler";
          if (applied.reason == Reason::none) ++done_by_name[std::string(name)];
          ++handled;
          if (applied.reason == Reason::none) ++done;
          if (applied.reason != Reason::none) {
            allow_refusal_changes(command, before, target);
            EXPECT_EQ(before.differs(target), "")
                << to_string(command) << " free=" << free << ": refused with " << reason_name(applied.reason);
          }
        }
      }
    }
  }
  EXPECT_GT(handled, 0);
  EXPECT_GT(done, handled / 5);  // the working records mostly reach the tools
  // The building replacement, the demolition and the super project commands get through on the
  // fixture game too.
  for (const char* n : {"building_replace", "building_demolish", "super_project_open", "super_project_pick",
                        "super_project_start"}) {
    EXPECT_GT(done_by_name[n], 0) << n;
  }
}

}  // namespace
}  // namespace vlk::sim::cmd
