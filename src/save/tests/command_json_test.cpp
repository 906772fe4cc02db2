/*
 * Turns lists of issued commands into JSON and back, and pins the exact error text for lists that
 * must be refused. commands_to_json writes the wrapped form with format and version, while the
 * readers take that or a bare array, fill in absent fields and refuse ticks that go backwards.
 * Free commands pass only when the caller allows them. One test has jq write the input and inspect
 * the output, so that the format is checked by a second JSON implementation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/save/command_json.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::save {
namespace {

namespace cmd = sim::cmd;
using vlk::testing::error_text;

// Free commands are refused unless a caller says otherwise, so the error cases run under the
// stricter reading.
std::string read_error(std::string_view text, FreeCommands free = FreeCommands::refuse) {
  return error_text<formats::FormatError>([&] { parse_commands(text, free); });
}

// Every command type, its fields set to values of their own (negative ones among them), at
// rising ticks with repeats, every second one free.
std::vector<cmd::Issued> every_command() {
  std::vector<cmd::Issued> list;
  std::uint64_t tick = 0;
  for (const std::string_view name : cmd::command_names()) {
    std::string error;
    // A record with no fields is turned into a command and back, which yields the full list of
    // that type's fields with their defaults, ready to be overwritten.
    cmd::CommandRecord record = cmd::to_record(*cmd::from_record({std::string(name), {}}, error));
    for (std::size_t j = 0; j < record.fields.size(); ++j) {
      // The command's index times 31 keeps the values of neighbouring commands apart: the first
      // command has -100, -99 and so on, the second starts at -69. Swapped fields or commands
      // therefore show up in the comparison.
      record.fields[j].second = static_cast<std::int64_t>(list.size() * 31 + j) - 100;
    }
    // The first field of a rule change is an option key, and it needs a key from the catalogue
    // here to be written by name.
    if (name == cmd::SetRule::kName) record.fields[0].second = sim::option_key("fix.market.sell_fee");
    std::optional<cmd::Command> command = cmd::from_record(record, error);
    EXPECT_TRUE(command) << error;
    list.push_back({tick, list.size() % 2 == 1, *command});
    // The step is zero after each third command, so ticks 0, 1000000007, 2000000014 are followed
    // by 2000000014 again. The sum soon passes 32 bits, which the round trip must keep.
    tick += list.size() % 3 == 0 ? 0u : 1000000007u;
  }
  // A rule change whose key no catalogue option has is written as the number.
  list.push_back({tick, false, cmd::SetRule{12345, 1}});
  return list;
}

TEST(CommandJson, EveryTypeFreeFlagAndTickRoundTrips) {
  const std::vector<cmd::Issued> list = every_command();
  // 46 named commands and the extra rule change at the end. The indexes 42 and 46 below follow the
  // order of command_names(), so a new command type shifts these numbers.
  ASSERT_EQ(list.size(), 47u);
  const Json json = commands_to_json(list);
  EXPECT_EQ(json.keys(), (std::vector<std::string>{"format", "version", "commands"}));
  const Json& sell_fee = json.find("commands")->items()[42];
  EXPECT_EQ(sell_fee.find("cmd")->as_string(), "set_rule");
  EXPECT_EQ(sell_fee.find("option")->as_string(), "fix.market.sell_fee");
  EXPECT_EQ(json.find("commands")->items()[46].find("option")->as_int(0), 12345);
  // The first command is not free, and the writer leaves the member out instead of writing false.
  EXPECT_EQ(json.find("commands")->items()[0].find("free"), nullptr);
  EXPECT_EQ(commands_from_json(json, FreeCommands::allow), list);
  EXPECT_EQ(parse_commands(json.dump(true), FreeCommands::allow), list);
  // Read back as a bare array as well; the bare array written alone (a replay's journal) is the
  // wrapped one, empty or not.
  EXPECT_EQ(commands_from_json(*json.find("commands"), FreeCommands::allow), list);
  EXPECT_EQ(command_entries_text(list), json.find("commands")->dump(false));
  EXPECT_EQ(command_entries_text({}), "[]");
  EXPECT_EQ(commands_to_json({}).dump(false), R"({"format":"velkor-commands","version":1,"commands":[]})");
}

TEST(CommandJson, ReadingFillsDefaultsAndAcceptsLooseForms) {
  // Neither a missing format nor an unknown version stops the reading, members may come in any
  // order and two commands may share a tick. Absent fields take the command's defaults, such as
  // paused 1, and the boolean true counts as 1 in an integer field.
  const std::vector<cmd::Issued> list = parse_commands(
      R"({"version": 99, "commands": [{"cmd": "set_pause", "tick": 5}, {"tick": 5, "free": false, "cmd": "demolish_goods",
          "remove": true}, {"tick": 12, "cmd": "vehicle_buy", "cars": 3, "slot": 4}]})");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (cmd::Issued{5, false, cmd::SetPause{1}}));
  EXPECT_EQ(list[1], (cmd::Issued{5, false, cmd::DemolishGoods{0, 0, 3, 1}}));
  EXPECT_EQ(list[2], (cmd::Issued{12, false, cmd::VehicleBuy{4, 0, 3}}));
  EXPECT_TRUE(parse_commands("[]").empty());
}

TEST(CommandJson, BadListsFailWithOneMessage) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Commands are numbered from 0 in the messages. Numbers must be written as integers, so 1.0 is
  // refused as well as 2.5, and 3000000000 exceeds the i32 maximum of 2147483647. An option name
  // is looked up for set_rule but is just a wrong type for set_pause. A control character in a
  // name is shown escaped.
  const Case cases[] = {
      {R"({"commands": 5})", "command list: 'commands' is not an array"},
      {"7", "command list: 'commands' is not an array"},
      {"{}", "command list: no 'commands' array"},
      {R"({"format": "other", "commands": []})", "command list: format 'other' is not velkor-commands"},
      {R"([3])", "command 0: not an object"},
      {R"([{"tick": -1, "cmd": "set_pause"}])", "command 0: 'tick' is missing or not a number >= 0"},
      {R"([{"tick": 2.5, "cmd": "set_pause"}])", "command 0: 'tick' is missing or not a number >= 0"},
      {R"([{"tick": "5", "cmd": "set_pause"}])", "command 0: 'tick' is missing or not a number >= 0"},
      {R"([{"tick": 5}])", "command 0: 'cmd' is missing or not a string"},
      {R"([{"tick": 10, "cmd": "set_pause"}, {"tick": 9, "cmd": "set_pause"}])",
       "command 1: tick 9 is before the previous command's tick 10"},
      {R"([{"tick": 1, "cmd": "set_pause", "free": 1}])", "command 0: 'free' is not a boolean"},
      {R"([{"tick": 1, "cmd": "set_pause", "free": true}])",
       "command 0: free commands are only allowed in editor or tool recordings"},
      {R"([{"tick": 1, "cmd": "set_rule", "option": "tweak.warp"}])",
       "command 0 (set_rule): unknown rule option 'tweak.warp'"},
      {R"([{"tick": 1, "cmd": "set_pause", "option": "tweak.no_tax"}])",
       "command 0 (set_pause): field 'option' is not an integer"},
      {R"([{"tick": 1, "cmd": "set_pause", "paused": 1.0}])", "command 0 (set_pause): field 'paused' is not an integer"},
      {R"([{"tick": 1, "cmd": "vehicle_fly"}])", "command 0: unknown command 'vehicle_fly'"},
      {R"([{"tick": 1, "cmd": "set_pause", "paused": 3000000000}])",
       "command 0: command set_pause: field 'paused' = 3000000000 is outside the i32 range"},
      {R"([{"tick": 1, "cmd": "set\u001bpause"}])", "command 0: unknown command 'set\\x1bpause'"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text;
  // The same text is refused in the table above; the argument alone makes the difference.
  EXPECT_EQ(parse_commands(R"([{"tick": 1, "cmd": "set_pause", "free": true}])", FreeCommands::allow)[0].free, true);
}

TEST(CommandJson, RetiredRuleOptionIsSkippedWithAWarning) {
  vlk::testing::LogCapture log;
  const std::vector<cmd::Issued> list = parse_commands(
      R"([{"tick": 4, "cmd": "set_rule", "option": "tweak.higher_cash_cap", "value": 1},
          {"tick": 6, "cmd": "set_rule", "option": "tweak.no_tax", "value": 1}])");
  // A retired option costs its own entry and not the whole list, while an unknown option fails the
  // reading. The warning counts positions in the input, so the dropped entry is command 0.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (cmd::Issued{6, false, cmd::SetRule{sim::option_key("tweak.no_tax"), 1}}));
  EXPECT_EQ(log.count("command 0: set_rule of the retired option 'tweak.higher_cash_cap' is ignored"), 1u);
  // The skipped entry's tick still counts for the order.
  EXPECT_EQ(read_error(R"([{"tick": 4, "cmd": "set_rule", "option": "tweak.higher_cash_cap"}, {"tick": 3, "cmd": "bank_open"}])"),
            "command 1: tick 3 is before the previous command's tick 4");
}

// A list that jq writes reads in, and jq finds the same ticks and fields, defaults filled in, in
// what the writer makes of it.
TEST(CommandJson, ListWrittenWithJqReadsAndJqReadsTheOutput) {
  vlk::testing::require_tools({"jq"});
  vlk::testing::TempDir dir;
  const std::string in = vlk::testing::shell_quote((dir / "in.json").string());
  const std::string out = vlk::testing::shell_quote((dir / "out.json").string());
  vlk::testing::sh(
      R"(jq -n '{format: "velkor-commands", commands: [{tick: 5, cmd: "set_pause"}, )"
      R"({tick: 7, cmd: "set_rule", option: "tweak.no_tax", value: 1}, {tick: 7, cmd: "vehicle_buy", slot: 3, model: 5}, )"
      R"({tick: 9000000000, cmd: "loan_take", amount: -20}]}' > )" + in);
  const std::vector<cmd::Issued> list = parse_commands(vlk::testing::read_text(dir / "in.json"));
  ASSERT_EQ(list.size(), 4u);
  // The input gives slot 3 and model 5 but no cars, which become the default 2.
  EXPECT_EQ(list[2].command, cmd::Command(cmd::VehicleBuy{3, 5, 2}));
  dir.write("out.json", commands_to_json(list).dump(true));
  // With -c jq prints each result on one line and ends it with a newline, hence the "\n" in the
  // expected texts.
  const auto jq = [&](const std::string& filter) {
    return vlk::testing::sh("jq -c " + vlk::testing::shell_quote(filter) + " " + out);
  };
  EXPECT_EQ(jq("[.format, .version]"), "[\"velkor-commands\",1]\n");
  EXPECT_EQ(jq("[.commands[].tick]"), "[5,7,7,9000000000]\n");
  EXPECT_EQ(jq("[.commands[].cmd]"), "[\"set_pause\",\"set_rule\",\"vehicle_buy\",\"loan_take\"]\n");
  // The output spells out the default paused value that the input left out, after tick and cmd.
  EXPECT_EQ(jq(".commands[0]"), "{\"tick\":5,\"cmd\":\"set_pause\",\"paused\":1}\n");
  EXPECT_EQ(jq(".commands[1]"), "{\"tick\":7,\"cmd\":\"set_rule\",\"option\":\"tweak.no_tax\",\"value\":1}\n");
  EXPECT_EQ(jq(".commands[2] | [.slot, .model, .cars]"), "[3,5,2]\n");
  EXPECT_EQ(jq(".commands[3] | [.amount, .term]"), "[-20,1]\n");
  EXPECT_EQ(jq("[.commands[] | has(\"free\")] | any"), "false\n");
}

}  // namespace
}  // namespace vlk::save
