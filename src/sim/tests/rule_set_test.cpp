/*
 * Tests the rule catalogue, which gives each rule a key, a range and a place, and the rule set,
 * which holds values for those rules. The values come from built-in constants, the chosen currency
 * and two table views filled from a synthetic data segment. From the set they go three ways: into
 * a RuleParams struct, back into the views through apply_to, and into a canonical text that is
 * hashed. With null views only the constant rules have values, so tests that touch rules from the
 * program file build a Views first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include <vlk/sim/city/city_tables.hpp>
#include <vlk/sim/rule_set.hpp>
#include <vlk/sim/transport/tables.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/world/fixtures.hpp>

namespace vlk::sim {
namespace {

// Byte i holds (13 * i + 5) mod 256, so the image starts 5, 18, 31. Because 13 is odd, any 256
// bytes in a row are all different, and a read from a neighbouring address gives a visibly wrong
// value.
std::vector<std::uint8_t> dgroup_image() {
  std::vector<std::uint8_t> bytes(22472);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
  return bytes;
}

// Both views are loaded from equal bytes, and index i of the image stands for DS address i. The
// tests that compare a rule with image[ds] depend on that, and an address held by both views
// starts out with the same value in each.
struct Views {
  transport::Tables transport;
  city::CityTables city;
  Views() {
    const auto image = dgroup_image();
    transport.load(0, image);
    city.load(0, image);
  }
};

// Throws instead of returning null, so a mistyped key fails its test with the key in the message
// rather than crashing on a null dereference.
const RuleDef& rule(std::string_view key) {
  const RuleDef* def = RuleSet::find(key);
  if (def == nullptr) throw std::runtime_error("no rule " + std::string(key));
  return *def;
}

// getline drops the newline and yields no extra empty line after a final one, so the size of the
// result is the true number of text lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The three sources must account for the whole catalogue: 148 + 293 + 1042 = 1483. Adding or
// removing a rule means changing the total, the count of its source and, for a new kind of rule,
// the family count.
TEST(SimRuleCatalogue, CountsAndOrder) {
  const auto rules = RuleSet::catalogue();
  ASSERT_EQ(rules.size(), 1483u);
  EXPECT_EQ(rules.front().key, "economy.newgame.cash");
  EXPECT_EQ(rules.back().key, "news.random.cooldown.3");
  std::size_t constant = 0, transport = 0, city = 0;
  std::set<std::string> keys;
  std::set<std::string> families;
  for (const RuleDef& r : rules) {
    keys.insert(r.key);
    families.insert(r.family);
    constant += r.source == RuleSource::constant;
    transport += r.source == RuleSource::exe_transport;
    city += r.source == RuleSource::exe_city;
    EXPECT_LE(r.min, r.max) << r.key;
  }
  EXPECT_EQ(constant, 148u);
  EXPECT_EQ(transport, 293u);
  EXPECT_EQ(city, 1042u);
  // As many distinct keys as rules means that no key occurs twice.
  EXPECT_EQ(keys.size(), 1483u);
  EXPECT_EQ(families.size(), 94u);
}

TEST(SimRuleCatalogue, IndexRangesAndPlaces) {
  EXPECT_NE(RuleSet::find("transport.model.54.speed_delay"), nullptr);
  EXPECT_EQ(RuleSet::find("transport.model.55.speed_delay"), nullptr);
  // The two milestone halves have different index ranges: index 0 exists only for up and index 5
  // only for down.
  EXPECT_NE(RuleSet::find("economy.milestone.0.up"), nullptr);
  EXPECT_NE(RuleSet::find("economy.milestone.5.down"), nullptr);
  EXPECT_EQ(RuleSet::find("economy.milestone.0.down"), nullptr);
  EXPECT_EQ(RuleSet::find("economy.milestone.5.up"), nullptr);
  EXPECT_EQ(RuleSet::find("news.0.phase_op"), nullptr);
  // The pattern with its placeholder is the name of a family, never a key that can be looked up.
  EXPECT_EQ(RuleSet::find("transport.model.<m>.price"), nullptr);

  // Prices are two-byte words, so model 12 lies 2 * 12 = 24 bytes into the table.
  EXPECT_EQ(rule("transport.model.12.price").ds, 0x00EAu + 24);
  EXPECT_EQ(rule("transport.model.12.price").where, "DS:0x00ea + 2m");
  EXPECT_EQ(rule("transport.model.12.price").family, "transport.model.<m>.price");
  EXPECT_EQ(rule("transport.model.12.price").index, "m = 0..54");

  const RuleDef& chance = rule("city.growth.chance.7.7");
  // 0x3998 + 8 * 7 + 7 = 0x3998 + 63 = 0x39D7, the last cell of the 8 by 8 table.
  EXPECT_EQ(chance.ds, 0x39D7u);
  EXPECT_EQ(chance.index, "n = 0..7, j = 0..7");
  EXPECT_EQ(chance.where, "DS:0x3998 + 8n + j");
  EXPECT_EQ(chance.type, RuleType::i8);
  const auto rules = RuleSet::catalogue();
  const auto first = std::find_if(rules.begin(), rules.end(), [](const RuleDef& r) { return r.key == "city.growth.chance.0.0"; });
  ASSERT_NE(first, rules.end());
  // The last index runs fastest in the catalogue: 7.7 comes 63 places after 0.0, and 1.0 comes 8
  // places after it.
  EXPECT_EQ((first + 63)->key, "city.growth.chance.7.7");
  EXPECT_EQ((first + 8)->key, "city.growth.chance.1.0");

  // News numbers start at 1, so news 1 owns the first byte of its table and news n the byte at
  // offset n - 1.
  EXPECT_EQ(rule("news.1.follow_up_weeks").ds, 0x54DAu);
  EXPECT_EQ(rule("news.1.follow_up_weeks").where, "DS:0x54da + n, bits 0x1f");
  // 0x5606 + 148 = 0x569A. The price_op tests below use the same base address, so the two rules
  // share one byte per news item.
  EXPECT_EQ(rule("news.149.phase_op").ds, 0x569Au);
  const RuleDef& group = rule("news.pool.7.group");
  // Pool entries are three bytes long and the group sits in the third one, in the top two bits.
  // Two bits give the range 0..3.
  EXPECT_EQ(group.ds, 0x5420u + 3 * 7 + 2);
  EXPECT_EQ(group.min, 0);
  EXPECT_EQ(group.max, 3);
  EXPECT_EQ(group.mask, 0xC0);
  // The limit follows from the mask: the five bits of 0x1f hold at most 31.
  EXPECT_EQ(rule("news.5.follow_up_weeks").max, 31);
  EXPECT_EQ(rule("news.pool.3.event").max, 149);
  EXPECT_EQ(rule("city.tower.height.7").ds, 0x01FEu + 63);

  const RuleDef& cash = rule("economy.newgame.cash");
  EXPECT_EQ(cash.where, "built-in constant");
  EXPECT_TRUE(cash.index.empty());
  EXPECT_EQ(cash.constant, 12500000);
  EXPECT_EQ(cash.min, -2147483648LL);
  EXPECT_EQ(cash.summary, "cash of a new game on every map");
  EXPECT_EQ(rule("economy.milestone.1.down").constant, 90000000);
  EXPECT_EQ(rule("market.company.35.volatility").constant, 10);
  EXPECT_EQ(to_string(RuleSource::exe_city), "exe");
  EXPECT_EQ(to_string(RuleSource::constant), "constant");
  EXPECT_EQ(to_string(RuleType::bits), "bits");
  // The cast makes a value without a name of its own, which must give a placeholder text instead
  // of failing.
  EXPECT_EQ(to_string(static_cast<RuleType>(6)), "?");
}

// A rule whose address falls outside the ranges of its view could be neither read from nor written
// to that view, so each byte of each rule is tested, not just the first.
TEST(SimRuleCatalogue, EveryProgramFileRuleLiesInsideItsView) {
  // Ranges are half open: begin belongs to the range, end does not.
  const auto inside = [](std::span<const DsRange> ranges, unsigned ds) {
    return std::any_of(ranges.begin(), ranges.end(), [ds](const DsRange& r) { return ds >= r.begin && ds < r.end; });
  };
  for (const RuleDef& r : RuleSet::catalogue()) {
    if (r.source == RuleSource::constant) continue;
    // An i32 covers four bytes, u16 and i16 cover two, and the remaining types, including bits,
    // cover one.
    const unsigned width = r.type == RuleType::i32 ? 4 : (r.type == RuleType::u16 || r.type == RuleType::i16) ? 2 : 1;
    for (unsigned b = 0; b < width; ++b) {
      if (r.source == RuleSource::exe_transport)
        EXPECT_TRUE(inside(transport::kDsRanges, r.ds + b)) << r.key;
      else
        EXPECT_TRUE(inside(city::kCityDsRanges, r.ds + b)) << r.key;
    }
    // City rules in this span must lie in the transport ranges too, since apply_to writes such a
    // value to both views, as the building price test below shows for 0x0F08.
    if (r.source == RuleSource::exe_city && r.ds >= 0x0F02 && r.ds <= 0x0FA5) {
      EXPECT_TRUE(inside(transport::kDsRanges, r.ds)) << r.key;
    }
  }
}

// A zero in any of these rules would end up as a divisor, so the catalogue itself sets their
// minimum to 1 and set refuses anything lower.
TEST(SimRuleCatalogue, DivisorRulesNeverReachZero) {
  for (const char* key : {"economy.newgame.map_divisor", "economy.tax.income_divisor", "economy.tax.wealth_divisor",
                          "economy.bank.limit_denominator", "economy.bank.big_loan_denominator", "economy.interest.divisor",
                          "economy.dividend.divisor", "transport.running_cost.interval", "construction.remove_divisor",
                          "city.growth.step_cost", "market.fee_divisor", "market.sell_fee.denominator"})
    EXPECT_EQ(rule(key).min, 1) << key;
  RuleSet set = RuleSet::vanilla(nullptr, nullptr, Currency::dm);
  std::string error;
  EXPECT_FALSE(set.set("city.growth.step_cost", 0, &error));
  EXPECT_EQ(error, "city.growth.step_cost = 0 is outside 1..32767 (i16)");
  EXPECT_FALSE(set.set("city.growth.step_cost", -50, nullptr));
  // Both refused calls left the default of 50 in place.
  EXPECT_EQ(set.params().growth_step_cost, 50);
}

// A default-constructed set holds no rules at all, so even a key from the catalogue is reported as
// unknown.
TEST(SimRuleSet, EmptySetKnowsNoKey) {
  RuleSet set;
  std::string error;
  EXPECT_FALSE(set.get("economy.newgame.cash").has_value());
  EXPECT_FALSE(set.set("economy.newgame.cash", 5, &error));
  EXPECT_EQ(error, "unknown rule key 'economy.newgame.cash'");
  EXPECT_FALSE(set.set("no.such.key", 5, &error));
  EXPECT_EQ(error, "unknown rule key 'no.such.key'");
  // Control characters from the key are written out as visible escapes, so a hostile or damaged
  // key cannot send commands to the terminal that shows the message.
  EXPECT_FALSE(set.set("no.\x1b[2Jkey", 5, &error));
  EXPECT_EQ(error, "unknown rule key 'no.\\x1b[2Jkey'");
  EXPECT_TRUE(set.params() == RuleParams{});
}

// Null views leave the program file rules without a value, while constants and params work as
// usual.
TEST(SimRuleSet, VanillaWithoutViews) {
  RuleSet set = RuleSet::vanilla(nullptr, nullptr, Currency::dm);
  EXPECT_FALSE(set.exe_loaded());
  EXPECT_EQ(set.get("economy.win_cash"), 1900000000);
  EXPECT_FALSE(set.get("transport.model.3.fare").has_value());
  std::string error;
  EXPECT_FALSE(set.set("transport.model.3.fare", 5, &error));
  EXPECT_EQ(error, "transport.model.3.fare comes from the EXE, which is not loaded");
  EXPECT_FALSE(set.set("transport.model.3.fare", 70000, &error));
  EXPECT_EQ(error, "transport.model.3.fare = 70000 is outside 0..65535 (u16)");  // the range is tested first
  EXPECT_TRUE(set.params() == RuleParams{});
  // The text has two header lines, then one line per rule in catalogue order. A rule without a
  // value still gets its line, with a question mark.
  const auto lines = lines_of(set.canonical(RuleOptions{}));
  ASSERT_EQ(lines.size(), 2u + 1483u);
  EXPECT_EQ(lines[0], "velkor-rules 3");
  EXPECT_EQ(lines[1], "exe=0");
  EXPECT_EQ(lines[2], "economy.newgame.cash=12500000");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "transport.model.3.fare=?"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "economy.cash.min=-1000000000"), lines.end());
}

TEST(SimRuleSet, SetChecksTheRange) {
  RuleSet set = RuleSet::vanilla(nullptr, nullptr, Currency::dm);
  std::string error;
  EXPECT_FALSE(set.set("economy.newgame.map_divisor", 0, &error));
  EXPECT_EQ(error, "economy.newgame.map_divisor = 0 is outside 1..32767 (i16)");
  // The upper bound is part of the range.
  EXPECT_TRUE(set.set("economy.newgame.map_divisor", 32767, &error));
  EXPECT_EQ(set.get("economy.newgame.map_divisor"), 32767);
  EXPECT_FALSE(set.set("economy.currency", 4, nullptr));
  EXPECT_TRUE(set.set("economy.bank.rate_min", 20, nullptr));  // any in-range value, even above rate_max
  EXPECT_EQ(set.params().bank_rate_min, 20);
}

TEST(SimRuleSet, VanillaReadsTheViewsByType) {
  Views views;
  RuleSet set = RuleSet::vanilla(&views.transport, &views.city, Currency::dm);
  ASSERT_TRUE(set.exe_loaded());
  const auto image = dgroup_image();
  // Words are little endian: the byte at ds is the low half. The shift binds tighter than the
  // bitwise or, so no brackets are needed.
  const auto word = [&](unsigned ds) { return image[ds] | image[ds + 1] << 8; };
  EXPECT_EQ(set.get("transport.model.12.price"), word(0x00EA + 24));
  EXPECT_EQ(set.get("transport.model.12.capacity"), image[0x01C6 + 12]);
  // The image byte at 0x3961 is 242, which must be read as the signed value -14.
  EXPECT_EQ(set.get("transport.demand.profile_a.3"), static_cast<std::int8_t>(image[0x395E + 3]));
  EXPECT_EQ(set.get("construction.building_price.3"), static_cast<std::int16_t>(word(0x0F08)));
  EXPECT_EQ(set.get("news.7.follow_up_weeks"), image[0x54DA + 6] & 0x1F);
  // The field is masked first and then shifted down to start at bit 0: the byte at 0x560C is 0xA1,
  // 0xA1 & 0x60 is 0x20, and shifting by 5 gives 1.
  EXPECT_EQ(set.get("news.7.price_op"), (image[0x5606 + 6] & 0x60) >> 5);
  // 3 * 7 + 2 = 23; the byte there is 0xD0, whose top two bits give group 3.
  EXPECT_EQ(set.get("news.pool.7.group"), (image[0x5420 + 23] & 0xC0) >> 6);
  for (const RuleDef& r : RuleSet::catalogue()) ASSERT_TRUE(set.get(r.key).has_value()) << r.key;
}

// The same content is laid out once per known layout. The values must come out equal each time,
// because rules are addressed by DS offset; only the currency follows from the layout.
TEST(SimRuleSet, VanillaFromAProgramFileOfEachBuild) {
  const world::fixtures::ExeContent content = world::fixtures::default_exe_content();
  for (const std::string_view layout : world::fixtures::kLayoutIds) {
    const world::GameTables tables = world::fixtures::game_tables(content, layout);
    transport::Tables t;
    city::CityTables c;
    transport::load_game_tables(t, tables);
    city::load_game_tables(c, tables);
    const Currency currency = currency_of_layout(tables.layout_id);
    const RuleSet set = RuleSet::vanilla(&t, &c, currency);
    EXPECT_EQ(set.get("economy.currency"), static_cast<int>(currency)) << layout;
    EXPECT_EQ(set.get("transport.model.54.fare"), content.u16(0x0158 + 2 * 54)) << layout;
    EXPECT_EQ(set.get("market.company.35.shares"), content.u16(0x1AC2 + 2 * 35)) << layout;
    // The top two bits of an unsigned byte need no mask, as the shift drops the rest.
    EXPECT_EQ(set.get("news.pool.61.group"), content.u8(0x5420 + 3 * 61 + 2) >> 6) << layout;
  }
}

TEST(SimRuleSet, CurrencyValuesOverrideTheDefaults) {
  RuleSet usd = RuleSet::vanilla(nullptr, nullptr, Currency::usd);
  EXPECT_EQ(usd.get("economy.newgame.cash"), 8333333);
  EXPECT_EQ(usd.get("economy.currency"), 1);
  const RuleParams params = usd.params();
  EXPECT_EQ(params.currency, 1);
  EXPECT_EQ(params.price_week_down, 133);
  RuleSet dm = RuleSet::vanilla(nullptr, nullptr, Currency::dm);
  // changed_keys compares two sets and lists the differing keys in catalogue order, so the cash
  // rule comes first.
  EXPECT_EQ(dm.changed_keys(usd).size(), 11u);
  EXPECT_EQ(dm.changed_keys(usd).front(), "economy.newgame.cash");
  EXPECT_TRUE(dm.changed_keys(dm).empty());
  // The two dm variants differ in the currency number alone and share all amounts.
  EXPECT_EQ(RuleSet::vanilla(nullptr, nullptr, Currency::dm_floppy).changed_keys(dm),
            std::vector<std::string>{"economy.currency"});
}

// Array elements count from the first index that a family has, not from the number in the key.
// Milestone up starts at 0, so 3 stays 3; down starts at 1, so 3 becomes element 2, and scenario
// 10 becomes element 9.
TEST(SimRuleSet, ParamsFillArrayElementsFromTheFirstIndex) {
  RuleSet set = RuleSet::vanilla(nullptr, nullptr, Currency::dm);
  ASSERT_TRUE(set.set("economy.milestone.3.up", 1234, nullptr));
  ASSERT_TRUE(set.set("economy.milestone.3.down", 4321, nullptr));
  ASSERT_TRUE(set.set("market.scenario.10.held_shares", 77, nullptr));
  ASSERT_TRUE(set.set("news.random.cooldown.1", 63, nullptr));
  ASSERT_TRUE(set.set("economy.tax.wealth_divisor", 30, nullptr));
  const RuleParams p = set.params();
  EXPECT_EQ(p.milestone_up[3], 1234);
  EXPECT_EQ(p.milestone_down[2], 4321);
  EXPECT_EQ(p.scenario_held_shares[9], 77);
  EXPECT_EQ(p.news_cooldown[0], 63);
  EXPECT_EQ(p.tax_wealth_divisor, 30);
  // Comparing the whole struct with a default one that has just these five changes also catches a
  // write to a wrong element.
  RuleParams expected;
  expected.milestone_up[3] = 1234;
  expected.milestone_down[2] = 4321;
  expected.scenario_held_shares[9] = 77;
  expected.news_cooldown[0] = 63;
  expected.tax_wealth_divisor = 30;
  EXPECT_TRUE(p == expected);
}

TEST(SimRuleSet, ApplyWritesOnlyTheRulesBits) {
  Views views;
  RuleSet set = RuleSet::vanilla(&views.transport, &views.city, Currency::dm);
  // News 5 has its byte at offset 4. It starts as 0x87, becomes 0xE7 when price_op is 3, and
  // returns to 0x87 when it is 0; the other bits belong to other rules and must survive.
  const std::uint8_t before = views.city.u8(0x5606 + 4);
  ASSERT_TRUE(set.set("news.5.price_op", 3, nullptr));
  EXPECT_FALSE(set.set("news.5.price_op", 4, nullptr));
  set.apply_to(views.transport, views.city);
  EXPECT_EQ(views.city.u8(0x5606 + 4), static_cast<std::uint8_t>((before & ~0x60) | 0x60));
  ASSERT_TRUE(set.set("news.5.price_op", 0, nullptr));
  set.apply_to(views.transport, views.city);
  EXPECT_EQ(views.city.u8(0x5606 + 4), static_cast<std::uint8_t>(before & ~0x60));

  ASSERT_TRUE(set.set("construction.building_price.3", -1234, nullptr));
  ASSERT_TRUE(set.set("transport.model.0.price", 65535, nullptr));
  set.apply_to(views.transport, views.city);
  // Negative values are stored in two's complement: -1234 is read back as the unsigned word 64302.
  EXPECT_EQ(views.city.u16(0x0F08), static_cast<std::uint16_t>(-1234));
  EXPECT_EQ(views.transport.u16(0x0F08), static_cast<std::uint16_t>(-1234));
  EXPECT_EQ(views.transport.u16(0x00EA), 65535);
}

TEST(SimRuleSet, ApplyThenReadGivesTheSameValues) {
  Views views;
  RuleSet set = RuleSet::vanilla(&views.transport, &views.city, Currency::gbp);
  ASSERT_TRUE(set.set("city.growth.chance.2.5", -100, nullptr));
  ASSERT_TRUE(set.set("news.9.follow_up_weeks", 31, nullptr));
  // Starting from blank tables, every value must arrive through apply_to. Rules that share a byte
  // must keep each other's bits, or the set read back would differ.
  transport::Tables blank_transport;
  city::CityTables blank_city;
  set.apply_to(blank_transport, blank_city);
  EXPECT_EQ(RuleSet::vanilla(&blank_transport, &blank_city, Currency::gbp), set);
  RuleSet unloaded = RuleSet::vanilla(nullptr, nullptr, Currency::dm);
  transport::Tables untouched;
  city::CityTables untouched_city;
  // A set made without views has nothing to write, so applying it must leave the tables as they
  // were.
  unloaded.apply_to(untouched, untouched_city);
  EXPECT_TRUE(untouched == transport::Tables{});
  EXPECT_TRUE(untouched_city == city::CityTables{});
}

TEST(SimRuleSet, CanonicalTextListsOptionsInForce) {
  RuleSet set = RuleSet::vanilla(nullptr, nullptr, Currency::dm);
  RuleOptions options;
  const auto base = lines_of(set.canonical(options));
  options.fix.leap_day_loans = true;
  auto lines = lines_of(set.canonical(options));
  // Options appear only while they are switched on, after the rule lines, so the default text does
  // not mention them.
  ASSERT_EQ(lines.size(), base.size() + 1);
  EXPECT_EQ(lines.back(), "option.fix.economy.leap_day_loans=1");
  options.tweak.monthly_payment = true;
  lines = lines_of(set.canonical(options));
  // This switch brings two lines, itself and its amount, on top of the one from the fix: 1 + 2 =
  // 3.
  ASSERT_EQ(lines.size(), base.size() + 3);
  EXPECT_EQ(lines[lines.size() - 2], "option.tweak.monthly_payment=1");
  EXPECT_EQ(lines.back(), "option.tweak.monthly_payment.amount=5000000");
}

TEST(SimRuleSet, HashIsSha256OfTheCanonicalText) {
  Views views;
  const RuleSet set = RuleSet::vanilla(&views.transport, &views.city, Currency::dm);
  RuleOptions options;
  options.tweak.no_tax = true;
  const std::string text = set.canonical(options);
  const std::string hash = set.hash(options);
  ASSERT_TRUE(vlk::testing::have_tool("sha256sum"));
  vlk::testing::TempDir dir;
  const auto file = dir.write("rules.txt", text);
  const auto result = vlk::testing::run("sha256sum " + vlk::testing::shell_quote(file.string()));
  ASSERT_EQ(result.exit_code, 0);
  // The tool prints 64 hex digits followed by the file name, so only the first 64 characters are
  // compared. Using an outside program keeps the check independent of the project's own hash code.
  EXPECT_EQ(hash, "sha256:" + result.out.substr(0, 64));
  EXPECT_EQ(hash.size(), 7u + 64u);
}

TEST(SimRuleSet, HashFollowsValuesViewsAndOptions) {
  Views views;
  const RuleSet with_views = RuleSet::vanilla(&views.transport, &views.city, Currency::dm);
  const RuleSet without = RuleSet::vanilla(nullptr, nullptr, Currency::dm);
  const RuleOptions defaults;
  const std::string base = with_views.hash(defaults);
  EXPECT_EQ(base, vanilla_rules_hash(&views.transport, &views.city, Currency::dm));
  EXPECT_NE(base, without.hash(defaults));
  EXPECT_NE(base, vanilla_rules_hash(&views.transport, &views.city, Currency::usd));
  // Works on a copy so that with_views keeps the values behind the base hash for the checks
  // further down.
  RuleSet changed = with_views;
  ASSERT_TRUE(changed.set("transport.distance_factor.24", 1, nullptr) ||
              changed.set("transport.distance_factor.24", 2, nullptr));
  EXPECT_NE(changed.hash(defaults), base);
  RuleOptions options;
  options.tweak.monthly_payment_amount = 77;  // a number whose switch is off
  EXPECT_EQ(with_views.hash(options), base);
  // With the switch on, the amount becomes part of the text, so 77 and 78 must give different
  // hashes.
  options.tweak.monthly_payment = true;
  const std::string on = with_views.hash(options);
  EXPECT_NE(on, base);
  options.tweak.monthly_payment_amount = 78;
  EXPECT_NE(with_views.hash(options), on);
}

}  // namespace
}  // namespace vlk::sim
