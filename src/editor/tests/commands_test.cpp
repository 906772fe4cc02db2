/*
 * Checks the forms a Command takes outside the program, JSON and a one-line text, and the rules
 * around them. `read_ok` and `read_error` wrap `from_json` for the two outcomes, while random
 * records are sent through JSON and back to prove that nothing is lost. Editor records and wrapped
 * player commands share one reader, so both kinds appear in the tests. The last tests fix which
 * player commands the editor admits and what a default or refused Result looks like.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <vlk/editor/commands.hpp>
#include <vlk/editor/result.hpp>

namespace vlk::editor {
namespace {

using save::Json;

// On a failed read it reports the text and goes on with a default Command, so the caller's
// comparison still runs without touching an empty optional.
Command read_ok(std::string_view text) {
  std::string error;
  const std::optional<Command> command = from_json(Json::parse(text), error);
  EXPECT_TRUE(command) << text << ": " << error;
  EXPECT_EQ(error, "") << text;
  return command.value_or(Command{});
}

// Returns the message for the caller to compare; a text that is read without an error fails here
// already.
std::string read_error(std::string_view text) {
  std::string error;
  const std::optional<Command> command = from_json(Json::parse(text), error);
  EXPECT_FALSE(command) << text;
  return error;
}

// Each editor name read from {"cmd": name} alone, shown by its text form: the defaults,
// the non-zero ones included, and the field order.
TEST(EditorCommands, NameAloneReadsTheRecordDefaults) {
  // The rows follow the order of the alternatives in Command, and the position in the table is
  // checked below. A new command therefore belongs at the matching place, not simply at the end.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"set_height", "set_height x=0 y=0 height=12"},
      {"set_cell_sprite", "set_cell_sprite x=0 y=0 level=3 sprite=0"},
      {"set_track_sprite", "set_track_sprite x=0 y=0 level=3 sprite=0"},
      {"set_building_state", "set_building_state x=0 y=0 value=0"},
      {"set_map_name", "set_map_name name=\"\""},
      {"set_scenario_profile", "set_scenario_profile slot=1"},
      {"set_start_camera", "set_start_camera window=0 x=0 y=0 zoom=1 level=15"},
      {"set_loan", "set_loan slot=0 amount=0 rate=0 year=1 month=4 day=1"},
      {"set_stammkapital", "set_stammkapital amount=0"},
      {"set_economy_index", "set_economy_index value=100"},
      {"set_cell_stack", "set_cell_stack x=0 y=0 stack=\"\""},
      {"set_crop_stage", "set_crop_stage x=0 y=0 stage=0"},
      {"set_material_pile", "set_material_pile x=0 y=0 level=3 units=4"},
      {"place_factory", "place_factory x=0 y=0 large=0"},
      {"add_subsidiary", "add_subsidiary category=0 x=0 y=0"},
      {"remove_subsidiary", "remove_subsidiary category=0 x=0 y=0"},
      {"terrain", "terrain tool=\"raise\" x=0 y=0 radius=0 strength=4 height=12 smooth=0"},
      {"set_portal", "set_portal x=0 y=0 level=3 remove=0"},
      {"set_track_piece", "set_track_piece x=0 y=0 level=3 sprite=0"},
      {"set_stop_name", "set_stop_name bus=0 record=0 name=\"\""},
      {"repair_junctions", "repair_junctions"},
      {"set_tower", "set_tower x=0 y=0 sprite=152 built=0 target=0 growing=1 protect=0"},
      {"remove_tower", "remove_tower x=0 y=0"},
      {"set_vehicle_name", "set_vehicle_name slot=0 name=\"\""},
      {"set_junction_choice", "set_junction_choice x=0 y=0 level=3 slot=0 field=0 value=0"},
      {"set_super_project", "set_super_project project=0 flag=1 x=0 y=6 state=0 cells=0"},
      {"clear_super_project", "clear_super_project project=0"},
  };
  ASSERT_EQ(table.size(), 27u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& [command_name, text] = table[i];
    const Command read = read_ok("{\"cmd\":\"" + command_name + "\"}");
    // The editor records start at alternative 1, hence i + 1: `set_height` in row 0 of the table
    // has index 1.
    EXPECT_EQ(read.index(), i + 1) << command_name;
    EXPECT_EQ(name(read), command_name);
    EXPECT_EQ(to_string(read), text);
  }
  // A default record is the record read from its name alone.
  EXPECT_EQ(read_ok(R"({"cmd":"terrain"})"), Command{TerrainEdit{}});
  // These two records have defaults other than zero, such as strength 4 and sprite 152, so a
  // reader that filled missing fields with 0 would fail here.
  EXPECT_EQ(read_ok(R"({"cmd":"set_tower"})"), Command{SetTower{}});
}

// A command of alternative `index` with every field random: integers over the whole 32-bit
// range, texts of printable, quoting, control and non-ASCII characters.
template <std::size_t... I>
Command random_command(std::size_t index, std::mt19937_64& rng, std::index_sequence<I...>) {
  Command out;
  // The record type arrives through an empty tag argument, since a lambda's template parameter has
  // to be deduced from a call argument.
  const auto fill = [&]<typename Record>(std::type_identity<Record>) {
    Record record{};
    // Goes through the record's own field list, so a field added there is filled without a change
    // here.
    for_each_field<Record>([&](const auto& f) {
      auto& value = record.*(f.member);
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, std::string>) {
        // Whole characters: names are UTF-8 text, so the two bytes of "ä" always go together.
        static constexpr std::array<std::string_view, 16> kChars = {
            "a", "Z", "0", "9", " ", "\"", "\\", "\n", "\t", "{", "}", "=", ":", "\x01", "\xc3\xa4", "\xe2\x82\xac"};
        value.clear();
        // Gives 0 to 19 characters, so the empty text occurs as well.
        for (std::size_t n = rng() % 20; n > 0; --n) value += kChars[rng() % kChars.size()];
      } else {
        // Keeps the low 32 bits of the draw, so negative numbers are as frequent as the others:
        // 0xFFFFFFFF becomes -1.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()));
      }
    });
    out = record;
  };
  ((index == I + 1 ? fill(std::type_identity<std::variant_alternative_t<I + 1, Command>>{}) : void()), ...);
  return out;
}

TEST(EditorCommands, JsonFormReadsBackEqualWithKeysInFieldOrder) {
  // A fixed seed gives the same commands on every run, so a failure can be repeated.
  std::mt19937_64 rng(78);
  for (int round = 0; round < 40; ++round) {
    // Starts at 1 because the random records are built for the editor's own alternatives; a player
    // command is tested by example further down.
    for (std::size_t index = 1; index < std::variant_size_v<Command>; ++index) {
      const Command command =
          random_command(index, rng, std::make_index_sequence<std::variant_size_v<Command> - 1>{});
      const Json json = to_json(command);
      // The keys: "cmd", then the fields in the record's order.
      std::vector<std::string> keys = {"cmd"};
      std::visit(
          [&keys](const auto& held) {
            using Record = std::remove_cvref_t<decltype(held)>;
            // The visitor is compiled for SimCommand too, although none is drawn here, and this
            // branch keeps the field list from being asked for on that type.
            if constexpr (!std::is_same_v<Record, SimCommand>) {
              for_each_field<Record>([&keys](const auto& f) { keys.emplace_back(f.key); });
            }
          },
          command);
      // Compares the order as well as the names, so reordering a record's fields changes its JSON
      // form and shows here.
      EXPECT_EQ(json.keys(), keys);
      // Read back from the value and from its compact text.
      std::string error;
      EXPECT_EQ(from_json(json, error), command) << error;
      // Going through the text adds the escaping of quotes, backslashes and control characters,
      // which the first comparison does not touch.
      EXPECT_EQ(from_json(Json::parse(json.dump(false)), error), command) << json.dump(false) << error;
    }
  }
}

TEST(EditorCommands, JsonFormOfWorkedExamples) {
  EXPECT_EQ(to_json(SetHeight{10, 20, 12}).dump(false), R"({"cmd":"set_height","x":10,"y":20,"height":12})");
  EXPECT_EQ(to_json(RepairJunctions{}).dump(false), R"({"cmd":"repair_junctions"})");
  const Command demolish = SimCommand{sim::cmd::Demolish{.x = 5, .y = 6, .level = 3}};
  // A player command is written flat under its own name, with no sign of the SimCommand around it,
  // and the reader has to wrap it again.
  EXPECT_EQ(to_json(demolish).dump(false), R"({"cmd":"demolish","x":5,"y":6,"level":3})");
  std::string error;
  EXPECT_EQ(from_json(to_json(demolish), error), demolish) << error;
}

TEST(EditorCommands, TextFormOfWorkedExamples) {
  EXPECT_EQ(to_string(SetHeight{10, 20, 12}), "set_height x=10 y=20 height=12");
  EXPECT_EQ(to_string(RepairJunctions{}), "repair_junctions");
  TerrainEdit terrain;
  terrain.x = 5;
  terrain.y = 6;
  EXPECT_EQ(to_string(terrain), "terrain tool=\"raise\" x=5 y=6 radius=0 strength=4 height=12 smooth=0");
  // The quote inside the name is not escaped, so this form is for people to read; JSON is the one
  // that can be read back.
  EXPECT_EQ(to_string(SetMapName{"A\"B"}), "set_map_name name=\"A\"B\"");
  EXPECT_EQ(to_string(SetEconomyIndex{-5}), "set_economy_index value=-5");
  // A player command is written and named by the player command's own forms.
  const Command drag = SimCommand{sim::cmd::TrackDrag{}};
  EXPECT_EQ(name(drag), "track_drag");
  EXPECT_EQ(to_string(drag), sim::cmd::to_string(sim::cmd::TrackDrag{}));
}

TEST(EditorCommands, ReaderMessages) {
  // The rows also fix the order of the checks. Known fields are checked before unknown ones and in
  // the record's order, not the text's: with `y` and `x` both wrong, `x` is named. Unknown fields
  // are named in the order of the text, so `b` comes before `a`. The form of a number counts too:
  // 1e2 is refused although it equals 100. A name that is no editor command goes on to the player
  // command's reader, which explains the different wording. There 4294967296 passes as an integer
  // and fails later at the i32 range.
  const std::vector<std::pair<std::string, std::string>> table = {
      {R"([1])", "command is not an object"},
      {R"("set_height")", "command is not an object"},
      {R"({"x":1})", "'cmd' is missing or not a string"},
      {R"({"cmd":7})", "'cmd' is missing or not a string"},
      {R"({"cmd":"set_height","x":1.5})", "set_height: field 'x' is not a 32-bit integer"},
      {R"({"cmd":"set_height","x":2147483648})", "set_height: field 'x' is not a 32-bit integer"},
      {R"({"cmd":"set_height","x":-2147483649})", "set_height: field 'x' is not a 32-bit integer"},
      {R"({"cmd":"set_height","x":"7"})", "set_height: field 'x' is not a 32-bit integer"},
      {R"({"cmd":"set_height","x":true})", "set_height: field 'x' is not a 32-bit integer"},
      {R"({"cmd":"set_height","x":1e2})", "set_height: field 'x' is not a 32-bit integer"},
      {R"({"cmd":"set_map_name","name":5})", "set_map_name: field 'name' is not a string"},
      {R"({"cmd":"set_height","zz":1,"x":1.5})", "set_height: field 'x' is not a 32-bit integer"},
      {R"({"cmd":"set_height","y":1.5,"x":1.5})", "set_height: field 'x' is not a 32-bit integer"},
      {R"({"cmd":"set_height","b":1,"x":2,"a":2})", "set_height: unknown field 'b'"},
      {R"({"cmd":"repair_junctions","x":0})", "repair_junctions: unknown field 'x'"},
      {R"({"cmd":"Set_Height"})", "unknown command 'Set_Height'"},
      {R"({"cmd":"no_such","x":"s"})", "no_such: field 'x' is not an integer"},
      {R"({"cmd":"demolish","x":-9223372036854775808})", "demolish: field 'x' is not an integer"},
      {R"({"cmd":"demolish","x":"5"})", "demolish: field 'x' is not an integer"},
      {R"({"cmd":"demolish","x":2.0})", "demolish: field 'x' is not an integer"},
      {R"({"cmd":"demolish","colour":1})", "command demolish: unknown field 'colour'"},
      {R"({"cmd":"demolish","x":4294967296})", "command demolish: field 'x' = 4294967296 is outside the i32 range"},
  };
  for (const auto& [text, message] : table) EXPECT_EQ(read_error(text), message) << text;
}

TEST(EditorCommands, ReaderTakesTheExtremesAndPlayerCommands) {
  // The smallest value is written as a subtraction because 2147483648 does not fit an int, so the
  // plain negative literal would have a wider type and would not be accepted in braces. The height
  // is left out of the text and takes its default 12.
  EXPECT_EQ(read_ok(R"({"cmd":"set_height","x":-2147483648,"y":2147483647})"),
            (Command{SetHeight{-2147483647 - 1, 2147483647, 12}}));
  EXPECT_EQ(read_ok(R"({"cmd":"demolish","x":5,"y":6})"), (Command{SimCommand{sim::cmd::Demolish{.x = 5, .y = 6}}}));
  // The error text is left alone on success.
  std::string error = "kept";
  // A caller can therefore not tell success from the error text, and has to look at the returned
  // optional.
  EXPECT_TRUE(from_json(Json::parse(R"({"cmd":"set_height"})"), error));
  EXPECT_EQ(error, "kept");
}

// Builds one default command per alternative, in order. Choosing by index rather than by type
// makes the position in the list equal to the command's number, on which the mask below relies.
template <std::size_t... I>
std::vector<sim::cmd::Command> every_player_command(std::index_sequence<I...>) {
  return {sim::cmd::Command{std::in_place_index<I>}...};
}

TEST(EditorCommands, AllowedInEditorAdmitsTheListedPlayerCommands) {
  const std::set<std::string_view> admitted = {
      "loan_take",     "loan_repay",      "vehicle_buy",    "vehicle_sell",     "vehicle_place",
      "vehicle_remove", "vehicle_reverse", "schedule_set",   "schedule_months",  "track_drag",
      "station_tool",  "station_stage",   "land_buy",       "land_sell",        "demolish",
      "track_slope",   "building_place",  "building_remove", "set_name",        "schedule_stop",
      "vehicle_rename", "station_rename", "building_replace", "set_rule",       "freight_stop"};
  // A set drops duplicates, so a name entered twice would make the size fall short and fail here.
  ASSERT_EQ(admitted.size(), 25u);
  const std::set<std::string_view> refused = {
      "bank_open",      "shares_buy",         "shares_sell",     "set_speed",     "set_pause",
      "set_fast_forward", "set_view_level",   "report_open",     "subsidiary_market_open", "growth_open",
      "subsidiary_buy", "subsidiary_sell",    "super_project_start", "stock_open", "stock_close",
      "super_project_pick", "super_project_open", "building_demolish", "portal_build", "building_reserve",
      "demolish_goods"};
  ASSERT_EQ(refused.size(), 21u);
  const auto commands = every_player_command(std::make_index_sequence<std::variant_size_v<sim::cmd::Command>>{});
  // 25 admitted and 21 refused names add up to the 46 commands. A new player command breaks this
  // line until somebody decides on which list it belongs.
  ASSERT_EQ(commands.size(), 46u);
  std::uint64_t refused_mask = 0;
  for (std::size_t number = 0; number < commands.size(); ++number) {
    const std::string_view command_name = sim::cmd::name(commands[number]);
    const bool allowed = allowed_in_editor(commands[number]);
    // Checked against both lists, so a command missing from both, or named in both, fails one of
    // the two comparisons.
    EXPECT_EQ(allowed, admitted.contains(command_name)) << command_name;
    EXPECT_EQ(!allowed, refused.contains(command_name)) << command_name;
    // Command 0 is left out of the mask and checked on its own below. The numbers end at 45, so
    // the mask fits in 64 bits.
    if (!allowed && number > 0) refused_mask |= std::uint64_t{1} << number;
  }
  EXPECT_FALSE(allowed_in_editor(commands[0]));
  // Ties the decision to the command numbers and not just to the names: the lowest bit set is 16
  // and the highest 45. The mask has 20 bits set, which together with command 0 makes the 21
  // refused ones.
  EXPECT_EQ(refused_mask, 0x33C37E3F0000ULL);
}

TEST(EditorResults, RefusalNames) {
  // The last two values lie outside the eight named refusals, 8 being the first one past them;
  // they must give "?" instead of reading beyond a name table.
  const std::vector<std::pair<Refusal, std::string_view>> table = {
      {Refusal::none, "none"},           {Refusal::invalid_argument, "invalid_argument"},
      {Refusal::not_in_editor, "not_in_editor"}, {Refusal::catalogue_full, "catalogue_full"},
      {Refusal::table_full, "table_full"}, {Refusal::sim_refused, "sim_refused"},
      {Refusal::occupied, "occupied"},   {Refusal::terrain_conflict, "terrain_conflict"},
      {static_cast<Refusal>(8), "?"},    {static_cast<Refusal>(255), "?"}};
  for (const auto& [refusal, text] : table) EXPECT_EQ(refusal_name(refusal), text);
}

TEST(EditorResults, DefaultResultIsOk) {
  const Result result;
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.message, "");
  // The index is -1 by default, so that 0 remains free to be a real index.
  EXPECT_EQ(result.sim.index, -1);
  EXPECT_EQ(result.sim.reason, sim::cmd::Reason::none);
  // A refusal made by the editor fills in the reason and the message but leaves the simulation's
  // part at its defaults, which the table of refused catalogue commands relies on.
  const Result refused = refuse(Refusal::occupied, "x");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.message, "x");
  EXPECT_EQ(refused.sim, sim::cmd::Result{});
}

}  // namespace
}  // namespace vlk::editor
