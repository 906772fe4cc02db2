/*
 * Checks that a command survives the trips between its typed variant, its record of a name with
 * 64-bit integer fields, and its printed line. Several tests walk one default command of each
 * variant type, so a new type is drawn into them by itself, while the pinned counts, names and
 * default lines have to be extended by hand. `parse` and `parse_error` wrap the reading side for
 * accepted and refused records and check the error text along with the result. Packed names and
 * hashed option keys are compared with values that python3 works out separately. The tests share
 * no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::sim::cmd {
namespace {

// Taken from the variant itself, so loops bounded by it follow a new alternative at once. The
// literal 46 and 45 below do not, and fail until they are updated.
constexpr std::size_t kCount = std::variant_size_v<Command>;

template <std::size_t... I>
std::vector<Command> every_alternative(std::index_sequence<I...>) {
  return {Command{std::in_place_index<I>}...};
}
// One value-initialised command of each type, in alternative order.
std::vector<Command> all_defaults() { return every_alternative(std::make_index_sequence<kCount>{}); }

// Reads a record and checks that the error text is empty exactly when a command comes back. The
// check is an EXPECT because gtest's fatal assertions cannot be used in a function that returns a
// value, so callers must test the result before dereferencing it.
std::optional<Command> parse(const CommandRecord& record) {
  std::string error;
  auto out = from_record(record, error);
  EXPECT_EQ(error.empty(), out.has_value()) << error;
  return out;
}

// For records that must be refused. The text starts out as "stale", so a refusal that left it
// unwritten, or appended to it, would not match the expected message.
std::string parse_error(const CommandRecord& record) {
  std::string error = "stale";
  const auto out = from_record(record, error);
  EXPECT_FALSE(out.has_value());
  return error;
}

// ---- the model ----

TEST(SimCommandModel, NamesFollowAlternativeOrder) {
  // Names and variant alternatives are two parallel lists, matched by position. Inserting or
  // moving a command in one of them alone shifts the pairs, and the loop reports each index that
  // no longer agrees.
  const auto names = command_names();
  ASSERT_EQ(names.size(), 46u);
  EXPECT_EQ(names.front(), "bank_open");
  EXPECT_EQ(names.back(), "demolish_goods");
  const auto commands = all_defaults();
  for (std::size_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(commands[i].index(), i);
    EXPECT_EQ(name(commands[i]), names[i]) << i;
  }
  // The set drops duplicates, so 46 entries mean that no two commands share a name. A record finds
  // its command by name alone, and a shared name would make one of the two unreachable.
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 46u);
  EXPECT_EQ(name(Command{Demolish{}}), "demolish");
  EXPECT_EQ(name(Command{BuildingDemolish{}}), "building_demolish");
}

TEST(SimCommandModel, ModNamesLeaveOutSetRuleOnly) {
  const auto all = command_names();
  const auto mods = mod_command_names();
  ASSERT_EQ(mods.size(), 45u);
  // The position comes from the type rather than a literal, so the test holds when commands are
  // inserted before it.
  const std::size_t rule = Command{SetRule{}}.index();
  ASSERT_EQ(all[rule], "set_rule");
  // Names before the omitted one keep their index and later ones move down by one. With "set_rule"
  // at 42, mods[41] is all[41] "portal_build", mods[42] is all[43] "freight_stop", and the last,
  // mods[44], is all[45].
  for (std::size_t i = 0; i < mods.size(); ++i) EXPECT_EQ(mods[i], all[i < rule ? i : i + 1]) << i;
}

TEST(SimCommandModel, DefaultsAreBankOpenAndTheTableValues) {
  // A default-constructed variant holds its first alternative, so this fails if another type is
  // put ahead of `BankOpen`.
  const Command command;
  EXPECT_TRUE(std::holds_alternative<BankOpen>(command));
  EXPECT_EQ(name(command), "bank_open");
  const Issued issued;
  EXPECT_EQ(issued.tick, 0u);
  EXPECT_FALSE(issued.free);
  EXPECT_TRUE(std::holds_alternative<BankOpen>(issued.command));

  const TrackDrag drag{};
  // The parentheses around the braced value are needed: the preprocessor would otherwise split the
  // macro's arguments at the commas inside the braces.
  EXPECT_EQ(drag, (TrackDrag{.tool = 0, .remove = 0, .x = 0, .ys = 0, .view_level = 3, .tunnel_level = 0, .dir = -1,
                             .steps = 0, .connect = 0, .height = -1}));

  // Every command's field keys, order and defaults, as the journals and scripts see them.
  const std::vector<std::string> expected = {
      "bank_open",
      "loan_take amount=0 term=1",
      "loan_repay slot=0",
      "vehicle_buy slot=0 model=0 cars=2",
      "vehicle_sell slot=0",
      "vehicle_place slot=0 x=0 y=0 level=3",
      "vehicle_remove x=0 y=0 level=3 bus_tool=0 selected=0",
      "vehicle_reverse slot=0",
      "schedule_set slot=0 stop=0 departure=14 pm=0 turn=0",
      "schedule_months slot=0 mask=0",
      "track_drag tool=0 remove=0 x=0 ys=0 view_level=3 tunnel_level=0 dir=-1 steps=0 connect=0 height=-1",
      "station_tool bus=0 type=0 remove=0 x=0 ys=0 view_level=3 rails=0",
      "station_stage station=0 expand=1 view_level=3",
      "land_buy x0=0 ys0=0 x1=0 ys1=0 view_level=3",
      "land_sell x0=0 ys0=0 x1=0 ys1=0 view_level=3",
      "demolish x=0 y=0 level=3",
      "shares_buy company=0 quantity=0",
      "shares_sell company=0 quantity=0",
      "set_speed speed=40",
      "set_pause paused=1",
      "set_fast_forward on=1",
      "set_view_level level=3",
      "track_slope road=0 variant=1 remove=0 x=0 ys=0 view_level=3 connect=0",
      "building_place tool=10 variant=0 group=0 storeys=0 x=0 ys=0 view_level=3",
      "building_remove tool=10 variant=0 group=0 x=0 ys=0 view_level=3",
      "report_open",
      "subsidiary_market_open",
      "growth_open",
      "subsidiary_buy category=0 entry=0",
      "subsidiary_sell category=0 entry=0",
      "super_project_start project=0 build_over=0",
      "set_name company=0 length=0 t0=0 t1=0 t2=0 t3=0",
      "stock_open",
      "stock_close held_at_open=0 trend_key=0",
      "schedule_stop slot=0 edit=0 row=0 value=0 extend=-1",
      "vehicle_rename slot=0 length=0 t0=0 t1=0 t2=0 t3=0 t4=0",
      "station_rename bus=0 station=0 length=0 t0=0 t1=0 t2=0 t3=0 t4=0",
      "building_replace tool=10 variant=0 group=0 storeys=0 x=0 ys=0 view_level=3",
      "super_project_pick project=0 flag=0 x=-1 y=0 build_over=0",
      "super_project_open project=0",
      "building_demolish x=0 ys=0 view_level=3",
      "portal_build x=0 y=0 level=3 remove=0",
      "set_rule option=0 value=0",
      "freight_stop slot=0 stop=0 load=1 unload=1",
      "building_reserve tool=10 variant=0 group=0 storeys=0 x=0 ys=0 view_level=3",
      "demolish_goods x=0 ys=0 view_level=3 remove=0",
  };
  ASSERT_EQ(find_option_key(0), nullptr);  // so that the default rule change prints its key
  const auto commands = all_defaults();
  // Stops the test before the loop could index past the end of the expected lines when a command
  // has been added without one.
  ASSERT_EQ(expected.size(), commands.size());
  for (std::size_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(to_string(commands[i]), expected[i]);
    // A record that lists no field gives the same defaults.
    const auto parsed = parse(CommandRecord{std::string(name(commands[i])), {}});
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, commands[i]) << expected[i];
  }
}

// The record's fields are the members in declaration order: the value set for the k-th key lands
// in the k-th 32-bit word of the record.
TEST(SimCommandRecord, FieldsFollowDeclarationOrder) {
  for (const Command& command : all_defaults()) {
    CommandRecord record = to_record(command);
    // The values run 101, 102, ... so they differ from each other and from every default, the
    // largest of which is 40. Two swapped keys, or a key that is never stored, therefore show up
    // as a wrong word.
    for (std::size_t k = 0; k < record.fields.size(); ++k) record.fields[k].second = static_cast<std::int64_t>(k + 101);
    const auto parsed = parse(record);
    ASSERT_TRUE(parsed.has_value()) << record.name;
    // A fatal assertion in the lambda leaves only the lambda, so the loop still goes on to the
    // next command.
    std::visit(
        [&record](const auto& held) {
          using T = std::decay_t<decltype(held)>;
          // A struct without members still has a size of at least one byte, so the size cannot
          // tell that it has no fields. Such commands take the other branch, which expects an
          // empty field list.
          if constexpr (!std::is_empty_v<T>) {
            std::array<std::int32_t, sizeof(T) / sizeof(std::int32_t)> words{};
            // The division above rounds down, so a struct whose size is not a multiple of four
            // would be copied past the end of the array. For the vehicle rename, slot, length and
            // t0 to t4 make 7 words or 28 bytes, holding 101 to 107.
            ASSERT_EQ(sizeof(words), sizeof(T));
            std::memcpy(words.data(), &held, sizeof(T));
            ASSERT_EQ(words.size(), record.fields.size()) << record.name;
            for (std::size_t k = 0; k < words.size(); ++k) EXPECT_EQ(words[k], static_cast<std::int32_t>(k + 101)) << record.name << " " << k;
          } else {
            EXPECT_TRUE(record.fields.empty()) << record.name;
          }
        },
        *parsed);
  }
}

TEST(SimCommandRecord, RoundTripsSeededRandomRecords) {
  // The fixed seed repeats the same generator output on each run. The distributions may map it
  // differently under another standard library, so the drawn records are not the same everywhere.
  std::mt19937 gen(20261216);
  std::uniform_int_distribution<std::int32_t> any(std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max());
  std::uniform_int_distribution<int> small(-3, 3);
  for (int round = 0; round < 40; ++round) {
    for (const Command& start : all_defaults()) {
      CommandRecord record = to_record(start);
      // Half the rounds draw small values, so zeros (also zero bytes inside names) are common.
      for (auto& field : record.fields) field.second = round % 2 == 0 ? any(gen) : small(gen);
      const auto command = parse(record);
      ASSERT_TRUE(command.has_value()) << record.name;
      EXPECT_EQ(command->index(), start.index());
      // Both directions are compared: record to command to record here, then command to record to
      // command below. The first also requires the fields to come back in the same order, with odd
      // values such as a negative name length left unclamped.
      EXPECT_EQ(to_record(*command), record);
      const auto again = parse(to_record(*command));
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(*again, *command) << to_string(*command);
    }
  }
  // The explicit size of 6 matters: built from the literal alone, the string would end at the
  // first zero byte and hold just "a". The packed name must rely on its length field, not on a
  // terminator.
  const std::string with_zeros("a\0b\0\0c", 6);
  const Command renamed = StationRename{.bus = 1, .station = -7, .name = make_name_text(with_zeros)};
  const auto back = parse(to_record(renamed));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, renamed);
  EXPECT_EQ(name_text(std::get<StationRename>(*back).name), with_zeros);
}

// Each case pins the exact message, so a change of wording fails here as well. The name is settled
// before the fields, and the fields are then taken in the order listed.
TEST(SimCommandRecord, FromRecordRefusesWithOneMessage) {
  using Fields = std::vector<std::pair<std::string, std::int64_t>>;
  // Widened to 64 bits before the addition, because adding 1 to the 32-bit maximum would overflow.
  // The two constants are the nearest values outside the accepted range on either side.
  const std::int64_t above = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  const std::int64_t below = std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1;
  const struct {
    CommandRecord record;
    std::string error;
  } cases[] = {
      {{"Bank_open", {}}, "unknown command 'Bank_open'"},
      {{"bank_open ", {}}, "unknown command 'bank_open '"},
      {{"", {}}, "unknown command ''"},
      {{"bank_open", Fields{{"x", 1}}}, "command bank_open: unknown field 'x'"},
      {{"bank_open", Fields{{"x", above}}}, "command bank_open: field 'x' = 2147483648 is outside the i32 range"},
      {{"vehicle_buy", Fields{{"slot", above}}},
       "command vehicle_buy: field 'slot' = 2147483648 is outside the i32 range"},
      {{"loan_take", Fields{{"amount", below}}},
       "command loan_take: field 'amount' = -2147483649 is outside the i32 range"},
      // The value is tested before the key.
      {{"vehicle_buy", Fields{{"nope", below}}},
       "command vehicle_buy: field 'nope' = -2147483649 is outside the i32 range"},
      // Keys are whole and case-sensitive; the first bad field decides.
      {{"vehicle_buy", Fields{{"slot", 1}, {"Model", 2}, {"cars", above}}}, "command vehicle_buy: unknown field 'Model'"},
      {{"set_name", Fields{{"text", 1}}}, "command set_name: unknown field 'text'"},
      {{"vehicle_rename", Fields{{"t5", 1}}}, "command vehicle_rename: unknown field 't5'"},
      // Quoted names and keys are escaped.
      {{std::string("bank\x01open"), {}}, "unknown command 'bank\\x01open'"},
      {{"demolish", Fields{{"x\ny", 1}}}, "command demolish: unknown field 'x\\x0ay'"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.record), c.error) << c.record.name;

  // A long name is cut in the message.
  const std::string error = parse_error({std::string(300, 'q'), {}});
  // The bound is shorter than the 300-byte name, so the message cannot contain all of it, while
  // the byte count still tells the reader how long it was.
  EXPECT_LT(error.size(), 240u);
  EXPECT_NE(error.find("(300 bytes)"), std::string::npos) << error;
}

TEST(SimCommandRecord, FromRecordKeepsDefaultsAndLastValue) {
  const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  // An empty optional never equals a command, so a refused record fails these comparisons without
  // a separate check.
  EXPECT_EQ(parse(CommandRecord{"loan_take", {}}), Command(LoanTake{.amount = 0, .term = 1}));
  EXPECT_EQ(parse(CommandRecord{"vehicle_buy", {{"slot", lowest}}}),
            Command(VehicleBuy{.slot = lowest, .model = 0, .cars = 2}));
  // A repeated key is no error: x is set to 1 and then to 7, and y, which is not listed, keeps its
  // default of 0.
  EXPECT_EQ(parse(CommandRecord{"demolish", {{"x", 1}, {"level", 9}, {"x", 7}}}),
            Command(Demolish{.x = 7, .y = 0, .level = 9}));
  // Values are not judged here beyond 32 bits.
  EXPECT_EQ(parse(CommandRecord{"set_pause", {{"paused", 99}}}), Command(SetPause{.paused = 99}));
  // Success must clear text left from an earlier call. `parse` cannot show this because its error
  // string starts empty.
  std::string error = "left over";
  EXPECT_TRUE(from_record({"stock_open", {}}, error).has_value());
  EXPECT_EQ(error, "");
}

TEST(SimCommandRecord, ToStringShowsNameAndFields) {
  EXPECT_EQ(to_string(BankOpen{}), "bank_open");
  EXPECT_EQ(to_string(VehicleBuy{.slot = 3, .model = 5, .cars = 2}), "vehicle_buy slot=3 model=5 cars=2");
  EXPECT_EQ(to_string(SetSpeed{}), "set_speed speed=40");
  // The subtraction yields the 32-bit minimum without writing 2147483648, a literal that does not
  // fit a 32-bit int.
  EXPECT_EQ(to_string(ScheduleStop{.slot = -1, .edit = 2, .row = 3, .value = -2147483647 - 1, .extend = -1}),
            "schedule_stop slot=-1 edit=2 row=3 value=-2147483648 extend=-1");
  // An option whose key is known prints that key in place of the number, so the next line needs -5
  // to match none.
  ASSERT_EQ(find_option_key(-5), nullptr);
  EXPECT_EQ(to_string(SetRule{.option = -5, .value = 1}), "set_rule option=-5 value=1");
  EXPECT_EQ(to_string(make_set_rule("tweak.no_tax", 1)), "set_rule option=tweak.no_tax value=1");
  // An id that no option has is still hashed into a command rather than refused, and prints as the
  // bare number.
  EXPECT_EQ(to_string(make_set_rule("tweak.no_such_thing", 0)),
            "set_rule option=" + std::to_string(option_key("tweak.no_such_thing")) + " value=0");
}

// Packed names and option keys as python3 computes them: names read as little-endian ints after
// padding with zero bytes, keys as the signed 32-bit FNV-1a hash of the id.
TEST(SimCommandRecord, PackedNamesAndKeysMatchPython) {
  vlk::testing::require_tools({"python3"});
  // The lengths cover one full int, two full ints, a partly filled second int and the 17-byte
  // limit. The bytes above 0x7f would spoil their neighbours if they were sign-extended while
  // being packed.
  const std::vector<std::string> names = {"ABCD", "Hbf Nord", std::string("\xff\xfe\x80 z", 5), "ABCDEFGHIJKLMNOPQ"};
  const std::vector<std::string> ids = {"tweak.no_tax", "fix.market.sell_fee", "tweak.real_time_rng", "x"};
  std::string args;
  for (const auto& n : names) {
    std::string hex;
    // Hex passes each name through the shell as a single word, even with spaces or non-text bytes.
    // The cast keeps a byte like 0xff from being formatted as a negative number where char is
    // signed.
    for (const char c : n) hex += fmt::format("{:02x}", static_cast<unsigned char>(c));
    args += " n:" + hex;
  }
  // Ids go in unquoted, so they may hold only characters that the shell leaves alone.
  for (const auto& id : ids) args += " k:" + id;
  const std::string script =
      "import struct, sys\n"
      "for a in sys.argv[1:]:\n"
      "    kind, text = a.split(':', 1)\n"
      "    if kind == 'n':\n"
      "        b = bytes.fromhex(text)\n"
      "        print(' '.join(str(v) for v in struct.unpack('<5i', (b + bytes(20))[:20])))\n"
      "    else:\n"
      "        h = 2166136261\n"
      "        for c in text.encode():\n"
      "            h = ((h ^ c) * 16777619) & 0xffffffff\n"
      "        print(struct.unpack('<i', struct.pack('<I', h))[0])\n";
  // The script prints one line per argument, so the loops below must read the names first and then
  // the ids, in the order they were appended.
  std::istringstream out(vlk::testing::sh("python3 -c " + vlk::testing::shell_quote(script) + args));
  std::string line;
  for (const auto& n : names) {
    ASSERT_TRUE(std::getline(out, line));
    const NameText text = make_name_text(n);
    EXPECT_EQ(text.length, static_cast<std::int32_t>(n.size()));
    EXPECT_EQ(fmt::format("{} {} {} {} {}", text.text[0], text.text[1], text.text[2], text.text[3], text.text[4]), line)
        << n;
    EXPECT_EQ(name_text(text), n);
  }
  for (const auto& id : ids) {
    ASSERT_TRUE(std::getline(out, line));
    // The hash is unsigned in the script and is reinterpreted as signed before printing, since the
    // option field is a signed 32-bit int. The rule value 4 plays no part in the comparison.
    EXPECT_EQ(std::to_string(make_set_rule(id, 4).option), line) << id;
  }
  const SetName city = make_set_name(true, "ABCD");
  // The bytes 41 42 43 44 (hex) read as a little-endian int give 0x44434241, which is 1145258561.
  EXPECT_EQ(to_string(city), "set_name company=1 length=4 t0=1145258561 t1=0 t2=0 t3=0");
}

TEST(SimCommandRecord, NamesAreCutAndClamped) {
  // Longer than both limits: 16 bytes for the company or city name and 17 for the other packed
  // names.
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  const SetName company = make_set_name(true, twenty);
  EXPECT_EQ(company.company, 1);
  EXPECT_EQ(company.length, 16);
  EXPECT_EQ(name_text(company), twenty.substr(0, 16));
  EXPECT_EQ(make_set_name(false, "x").company, 0);

  const NameText cut = make_name_text(twenty);
  EXPECT_EQ(cut.length, 17);
  EXPECT_EQ(cut.text[4], 'Q');  // the last int carries the 17th byte alone
  EXPECT_EQ(name_text(cut), twenty.substr(0, 17));

  const NameText empty = make_name_text("");
  // An empty name is the same as a value-initialised one, with unused text ints at zero, so
  // comparing two packed names needs no special case.
  EXPECT_EQ(empty, NameText{});
  EXPECT_EQ(name_text(empty), "");

  // Records may carry any 32-bit length, so reading a name back has to clamp it or it would run
  // past the stored ints. Here 40 reads as 16 bytes and -3 as an empty name.
  SetName odd = company;
  odd.length = 40;
  EXPECT_EQ(name_text(odd), twenty.substr(0, 16));
  odd.length = -3;
  EXPECT_EQ(name_text(odd), "");
  NameText wide = cut;
  // The five ints have room for 20 bytes, yet the largest possible length still reads back only
  // 17.
  wide.length = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(name_text(wide), twenty.substr(0, 17));
}

}  // namespace
}  // namespace vlk::sim::cmd
