/*
 * Checks the German and English labels and descriptions of the rules against the option catalogue,
 * the extras and the preset. The first test proves that both text tables hold the same ids, so the
 * later ones can walk either table and reach every rule. They then check that texts fit their
 * room, that description paragraphs open with the right words, and that chosen texts match word
 * for word. Expected texts are written in UTF-8 and pass through to_game_text first, since the
 * lookups return game text.
 */
#include <vlk/app/rules/rule_texts.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <vlk/app/rules/wrap_text.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::app {
namespace {

// The option catalogue does not hold the extras, so their ids are listed here to complete the
// expected set.
constexpr std::string_view kExtras[] = {"extra.auto_connect", "extra.station_rails", "extra.project_map",
                                        "extra.build_over",   "extra.sp_build_over", "extra.reserve_buildings"};
// In the descriptions of these tweaks the second paragraph must open with the wording that names
// Modern.
constexpr std::string_view kModernOnly[] = {"tweak.player_portals",      "tweak.land_content_surcharge",
                                            "tweak.demolish_town",       "tweak.monorail_any_platform",
                                            "tweak.flexible_tunnels",    "tweak.free_building_placement"};

// Splits at each line feed and leaves it out. "a\nb" is cut at 1, giving "a"; the search goes on
// at 2, finds nothing more and adds the rest, "b". A text without a line feed comes back as one
// part, and one that ends in a line feed gets an empty last part.
std::vector<std::string> paragraphs(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t cut = text.find('\n', start);
    out.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) return out;
    start = cut + 1;
  }
}

// The prefix is converted first: game text is upper case and has one byte for an umlaut, so a
// UTF-8 "Ä" would not match.
bool starts_with(const std::string& text, std::string_view prefix) { return text.starts_with(to_game_text(prefix)); }

TEST(RuleTexts, BothTablesHoldTheCatalogueExtrasAndPresetOnce) {
  // A multiset keeps duplicates, so an id entered twice in a table makes the comparison fail; a
  // set would hide it.
  std::multiset<std::string_view> wanted{"preset.endless"};
  for (const auto& row : sim::option_catalogue()) wanted.insert(row.id);
  for (std::string_view id : kExtras) wanted.insert(id);
  // 85 is the preset, six extras and 78 catalogue rows: 46 fixes, 25 tweak switches and seven
  // numbers.
  ASSERT_EQ(wanted.size(), 85U);
  for (const auto& ids : {rule_label_ids(), rule_detail_ids()}) {
    EXPECT_EQ(std::multiset<std::string_view>(ids.begin(), ids.end()), wanted);
  }
}

TEST(RuleTexts, LabelsAndDescriptionsFitTheirRoom) {
  const std::string badge_de = to_small_text(text(Text::rule_new_game_only, Language::de));
  const std::string badge_en = to_small_text(text(Text::rule_new_game_only, Language::en));
  for (const std::string_view id : rule_label_ids()) {
    const sim::OptionInfo* info = sim::find_option(id);
    // Number rows get no badge even if their switch has one. Extras and the preset have no
    // catalogue entry, hence the null test first.
    const bool badge = info != nullptr && info->is_switch() && info->mid_game == sim::MidGame::new_game_only;
    for (const Language language : {Language::de, Language::en}) {
      SCOPED_TRACE(std::string(id) + " " + std::string(language_code(language)));
      const std::string label = rule_option_label(id, language);
      const std::string detail = rule_option_detail(id, language);
      ASSERT_FALSE(label.empty());
      ASSERT_FALSE(detail.empty());
      // The game text has one byte per character except the sharp s, which turns into two.
      EXPECT_LE(label.size(), 22U);
      EXPECT_LE(detail.size(), 571U);
      const RuleHeading heading =
          rule_heading(to_small_text(label), badge ? (language == Language::de ? badge_de : badge_en) : "");
      // The limit of 22 characters is not enough by itself: 22 letters as wide as an X would take
      // 198 pixels, more than the 186 of a heading without a badge.
      EXPECT_LE(heading.width, heading.room);
    }
  }
}

TEST(RuleTexts, ParagraphsBeginWithTheirWords) {
  auto modern_only = [](std::string_view id) { return std::ranges::find(kModernOnly, id) != std::end(kModernOnly); };
  auto third_word = [](std::string_view id, Language language) -> std::string_view {
    const bool de = language == Language::de;
    if (id == "extra.build_over" || id == "extra.sp_build_over" || id == "tweak.demolish_town") return de ? "KOSTEN:" : "COST:";
    if (id == "tweak.full_share_volume") return de ? "WICHTIG:" : "IMPORTANT:";
    if (id == "tweak.freight_stop_control") return de ? "HINWEIS:" : "NOTE:";
    return {};
  };
  std::size_t plain = 0;
  for (const std::string_view id : rule_detail_ids()) {
    const sim::OptionInfo* info = sim::find_option(id);
    for (const Language language : {Language::de, Language::en}) {
      SCOPED_TRACE(std::string(id) + " " + std::string(language_code(language)));
      const bool de = language == Language::de;
      const std::vector<std::string> parts = paragraphs(rule_option_detail(id, language));
      // The preset and the number rows have a single paragraph without lead words; the checks
      // further down are for switches and extras.
      if (id == "preset.endless" || (info != nullptr && !info->is_switch())) {
        ASSERT_EQ(parts.size(), 1U);
        EXPECT_FALSE(starts_with(parts[0], "ORIGINAL:"));
        // One paragraph wraps without empty lines.
        for (const std::string& line : wrap_text(to_small_text(parts[0]), 64)) EXPECT_FALSE(line.empty());
        // Counted in one language only, so each id adds one: the preset and seven number rows make
        // the 8 expected at the end.
        plain += de ? 1 : 0;
        continue;
      }
      // The catalogue kind decides first, then the Modern list. Extras have no info and so fall
      // through to the plain tweak word.
      const std::string_view second = info != nullptr && info->kind == sim::OptionKind::fix
                                          ? (de ? "BEHEBUNG:" : "FIX:")
                                          : modern_only(id) ? (de ? "ÄNDERUNG (nur Modern):" : "TWEAK (Modern only):")
                                                            : (de ? "ÄNDERUNG:" : "TWEAK:");
      const std::string_view third = third_word(id, language);
      // This must stop the test on a wrong count, because the lines below index the parts
      // directly.
      ASSERT_EQ(parts.size(), third.empty() ? 2U : 3U);
      EXPECT_TRUE(starts_with(parts[0], "ORIGINAL: "));
      EXPECT_TRUE(starts_with(parts[1], std::string(second) + " "));
      if (!third.empty()) {
        EXPECT_TRUE(starts_with(parts[2], std::string(third) + " "));
      }
    }
  }
  EXPECT_EQ(plain, 8U);
}

TEST(RuleTexts, QuotedRowsAndExactLookup) {
  struct Row {
    std::string_view id;
    Language language;
    bool detail;
    std::string_view utf8;
  };
  const std::vector<Row> rows{
      {"fix.economy.saturating_cash", Language::de, false, "Kasse ohne Überlauf"},
      {"tweak.cash_64bit", Language::en, false, "Cash up to 9,999 TN DM"},
      {"tweak.more_buses", Language::de, false, "Bis zu 30 Busse"},
      {"extra.build_over", Language::de, false, "Überbauen (Shift)"},
      {"tweak.monthly_payment.amount", Language::de, false, "Betrag"},
      {"tweak.start_capital.amount", Language::de, false, "Betrag"},
      {"tweak.start_capital.amount", Language::en, false, "Amount"},
      {"tweak.player_portals.class.amount", Language::de, false, "Je Stadtgrößenstufe"},
      {"fix.transport.bus_sale", Language::en, true,
       "ORIGINAL: Selling a bus needs cash in the till.\nFIX: Selling a bus needs no cash."},
      {"tweak.no_tax", Language::de, true, "ORIGINAL: Am 1. Juni wird die Steuer abgebucht.\nÄNDERUNG: Die Zahlung entfällt."},
      {"tweak.demolish_town", Language::en, true,
       "ORIGINAL: The demolish tool refuses the town's houses and fields and buildings nobody owns.\n"
       "TWEAK (Modern only): It takes them away, large buildings whole. The land becomes yours; the town loses "
       "what stood there (residents, jobs, growth).\n"
       "COST: The land price plus the demolition; the price box shows the total. Saves with it are remake-only."},
  };
  for (const Row& row : rows) {
    const std::string got = row.detail ? rule_option_detail(row.id, row.language) : rule_option_label(row.id, row.language);
    EXPECT_EQ(got, to_game_text(row.utf8)) << row.id;
  }
  EXPECT_EQ(rule_option_label("tweak.no_tax", Language::en), "NO TAX");
  // Near misses of a real id: a dot or letter too many, a letter too few, other case. The lookup
  // must not accept prefixes or ignore case.
  for (std::string_view id : {"tweak.no_tax.", "tweak.no_taxe", "tweak.no_ta", "", "TWEAK.NO_TAX"}) {
    EXPECT_EQ(rule_option_label(id, Language::de), "") << id;
    EXPECT_EQ(rule_option_detail(id, Language::en), "") << id;
  }
}

// The three values are x, width and room, with x = 4 + (room - width) / 2. An X takes 9 pixels and
// a space 4, so "AB C" is 3 * 9 + 4 = 31 wide and starts at 4 + 77 = 81.
TEST(RuleHeadingTest, CentresTheCaptionInItsRoom) {
  EXPECT_EQ(rule_heading("", ""), (RuleHeading{97, 0, 186}));
  EXPECT_EQ(rule_heading("AB C", ""), (RuleHeading{4 + (186 - 31) / 2, 31, 186}));
  // The badge takes 66 of the 186 pixels and leaves 120. Twelve letters and a space are 112 wide,
  // so the caption starts at 8.
  EXPECT_EQ(rule_heading("START CAPITAL", "NEW GAME"), (RuleHeading{4 + (120 - 112) / 2, 112, 120}));
  // At 189 the caption is wider than its room. x stays at 4 instead of moving left, and the width
  // is reported uncut, which lets a caller notice the overflow.
  EXPECT_EQ(rule_heading(std::string(21, 'X'), ""), (RuleHeading{4, 189, 186}));
  EXPECT_EQ(rule_heading(std::string(20, 'X') + " ", "").x, 4 + (186 - 184) / 2);
}

}  // namespace
}  // namespace vlk::app
