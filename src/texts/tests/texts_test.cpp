/*
 * Checks the built-in text table and the lookup on top of it. text() takes a mod override for the
 * asked language first, then the language pack, which serves both languages, then the built-in
 * text converted to the game's character codes. The two override layers are shared by the whole
 * process, so tests that set them hold a CleanOverrides object. The other tests cover the helpers
 * around the lookup: conversion, placeholders, number formats and the check that an override must
 * pass.
 */
#include <vlk/texts/texts.hpp>

#include <atomic>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/ui/message.hpp>

namespace vlk::app {
namespace {

// Leaves every override layer empty for the next test.
struct CleanOverrides {
  // Clearing at the start as well protects the test from layers that an earlier test left in
  // force.
  CleanOverrides() { reset(); }
  ~CleanOverrides() { reset(); }
  // Two calls are needed because clear_text_overrides drops only the mod layer and leaves the pack
  // in place.
  static void reset() {
    clear_text_overrides();
    set_language_pack_texts({});
  }
};

TEST(OwnTexts, TableHasEveryIdWithBothLanguages) {
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const auto id = static_cast<Text>(i);
    SCOPED_TRACE(std::string(text_id_name(id)));
    EXPECT_FALSE(builtin_text(id, Language::de).empty());
    EXPECT_FALSE(builtin_text(id, Language::en).empty());
    // Name and id must lead back to each other; two ids sharing a name would fail here for at
    // least one of them.
    EXPECT_EQ(parse_text_id(text_id_name(id)), id);
    for (const auto language : {Language::de, Language::en}) {
      const std::string_view t = builtin_text(id, language);
      // Without line breaks and backslashes a built-in text can stand on one "key = text" line of
      // a pack without escaping.
      EXPECT_EQ(t.find_first_of("\n\\\""), std::string_view::npos);
    }
  }
  EXPECT_EQ(text_id_name(Text::options), "options");
  EXPECT_EQ(text_id_name(Text::build_level), "build_level");
  // These positions are pinned: an id inserted before monorail_start would move it from 109 to 110
  // and fail here, so new ids belong after the pinned ones.
  EXPECT_EQ(static_cast<int>(Text::monorail_start), 109);
  EXPECT_EQ(static_cast<int>(Text::portal_cost), 126);
  EXPECT_EQ(static_cast<int>(Text::monorail_start_any), 142);
  // The end marker has an empty name, while asking for its text throws.
  EXPECT_EQ(text_id_name(Text::count_), "");
  EXPECT_EQ(parse_text_id("Bank_closed"), std::nullopt);
  EXPECT_THROW((void)builtin_text(Text::count_, Language::de), std::out_of_range);
  EXPECT_THROW((void)text(static_cast<Text>(kTextCount), Language::en), std::out_of_range);
}

// The rule window's captions, buttons and lock explanations: other screens name the same pages
// and quote these words.
TEST(OwnTexts, RuleWindowWordings) {
  // The views point to string literals, which live as long as the program, so the rows own
  // nothing.
  struct Row {
    Text id;
    std::string_view de;
    std::string_view en;
  };
  const std::vector<Row> rows{
      {Text::bug_fixes, "PATCHES", "PATCHES"},
      {Text::gameplay_tweaks, "SPIELREGELN", "GAMEPLAY TWEAKS"},
      {Text::all_off, "ALLES AUS", "ALL OFF"},
      {Text::all_on, "ALLES EIN", "ALL ON"},
      {Text::fixes_profile_all, "PROFIL: ALLE FIXES", "PROFILE: ALL FIXES"},
      {Text::fixes_profile_none, "PROFIL: KEINE FIXES", "PROFILE: NO FIXES"},
      {Text::fixes_profile_custom, "PROFIL: EIGENE AUSWAHL", "PROFILE: CUSTOM"},
      {Text::rules_hint_new, "GILT FÜR DAS NÄCHSTE NEUE SPIEL", "APPLIES TO THE NEXT NEW GAME"},
      {Text::rules_hint_running, "LAUFENDES SPIEL: GRAUE REGELN SIND GESPERRT", "RUNNING GAME: GREYED RULES ARE LOCKED"},
      {Text::rules_hint_keys, "N / B: REGEL WECHSELN   I: FESTHALTEN   + / -: BLÄTTERN",
       "N / B: CHANGE RULE   I: PIN   + / -: SCROLL"},
      {Text::rules_legend_usage,
       "MAUS AUF EINER REGEL ZEIGT HIER IHRE BESCHREIBUNG. KLICK AUF DEN TITEL EINER REGEL HÄLT DIE ERKLÄRUNG FEST "
       "(BLAU), EIN ZWEITER KLICK LÖST SIE.",
       "POINT AT A RULE TO SEE ITS DESCRIPTION HERE. A CLICK ON A RULE'S TITLE KEEPS IT (BLUE), A SECOND CLICK "
       "RELEASES IT."},
      {Text::rule_new_game_only, "NEUES SPIEL", "NEW GAME"},
      {Text::rules_badge_note, "WIRKT NUR BEIM START EINES NEUEN SPIELS", "ACTS ONLY WHEN A NEW GAME STARTS"},
      {Text::rule_locked, "IM LAUFENDEN SPIEL GESPERRT:", "LOCKED IN THE RUNNING GAME:"},
      {Text::rule_clamped, "WERT BEGRENZT AUF %1 BIS %2", "VALUE KEPT WITHIN %1 TO %2"},
      {Text::rule_lock_new_game, "SIE WIRKT NUR BEIM START EINES NEUEN SPIELS.", "IT ACTS ONLY WHEN A NEW GAME STARTS."},
      {Text::rule_lock_random, "DIE ZUFALLSQUELLE GILT FÜR DAS GANZE SPIEL, SONST STIMMT KEINE WIEDERHOLUNG.",
       "THE RANDOM SOURCE HOLDS FOR THE WHOLE GAME, OR NO REPLAY WOULD MATCH."},
      {Text::rule_lock_prices, "DIE AKTIENKURSE WÜRDEN ZU DEN ANDEREN BASISKURSEN SPRINGEN.",
       "THE SHARE PRICES WOULD JUMP TO THE OTHER BASE PRICES."},
      {Text::rule_lock_saved,
       "DER KATALOG HAT MEHR ALS 511 BAUTEILE: OHNE DIESE REGEL PASST DIE KARTE NICHT INS ORIGINALFORMAT.",
       "THE CATALOGUE HOLDS MORE THAN 511 STACKS: WITHOUT THIS RULE THE MAP NO LONGER FITS THE ORIGINAL FORMAT."},
      {Text::rule_lock_project,
       "EIN SUPERPROJEKT IST GEPLANT, ABER NICHT ANGENOMMEN: SEINE KOSTEN SIND NACH DER JETZIGEN REGEL BERECHNET.",
       "A SUPER PROJECT IS PICKED BUT NOT ACCEPTED: ITS COSTS FOLLOW THE CURRENT RULE."},
      {Text::rule_lock_money, "DAS GELD LIEGT ÜBER DER GRENZE OHNE DIESE REGEL: AUSSCHALTEN WÜRDE ES KÜRZEN.",
       "THE MONEY IS ABOVE THE CAP WITHOUT THIS RULE: SWITCHING IT OFF WOULD CUT IT."},
      {Text::rule_lock_free_placed, "ES STEHEN FREI PLATZIERTE GEBÄUDE.", "FREELY PLACED BUILDINGS STAND ON THE MAP."},
      {Text::rule_lock_over_limit, "DAS SPIEL HAT MEHR HÄFEN, FLUGHÄFEN ODER BUSSE ALS DAS ORIGINAL.",
       "THE GAME HAS MORE PORTS, AIRPORTS OR BUSES THAN THE ORIGINAL."},
      {Text::rule_lock_classic, "KLASSISCH: DIE REGELN GELTEN WIE IM ORIGINAL FÜR DAS GANZE SPIEL.",
       "CLASSIC: AS IN THE ORIGINAL, THE RULES HOLD FOR THE WHOLE GAME."},
  };
  // Compares the stored UTF-8 text, before conversion and without the override layers, so no
  // CleanOverrides is needed. A wording changed in the table has to be changed in the rows above
  // too.
  for (const Row& row : rows) {
    EXPECT_EQ(builtin_text(row.id, Language::de), row.de) << text_id_name(row.id);
    EXPECT_EQ(builtin_text(row.id, Language::en), row.en) << text_id_name(row.id);
  }
}

// The built-in texts must pass the checks that overrides of them have to pass: placeholders of
// their own, message texts within the message box.
TEST(OwnTexts, TrackToolWordings) {
  struct Case {
    Text id;
    std::string_view de, en;
  };
  const Case cases[] = {
      {Text::portal_question, "VERBINDUNG NACH AUSSEN BAUEN?", "BUILD A CONNECTION TO THE OUTSIDE?"},
      {Text::portal_cost, "KOSTEN: %1", "COST: %1"},
      {Text::build_level, "BAUEBENE", "BUILD LEVEL"},
      {Text::bridge_start, "BRÜCKEN BEGINNEN AM ENDE EINER HOCHSTRECKE ODER MIT BAUEBENE (UMSCHALT + MAUSRAD).",
       "A BRIDGE STARTS AT THE END OF AN ELEVATED LINE OR WITH A BUILD LEVEL (SHIFT + WHEEL)."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(builtin_text(c.id, Language::de), c.de);
    EXPECT_EQ(builtin_text(c.id, Language::en), c.en);
  }
  // The strip title has no placeholder left to show.
  EXPECT_EQ(text_placeholders(builtin_text(Text::build_level, Language::de)), "");
}

TEST(OwnTexts, BuiltInTextsPassTheirOwnCheck) {
  std::size_t messages = 0;
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const auto id = static_cast<Text>(i);
    messages += is_message_text(id) ? 1u : 0u;
    for (const auto language : {Language::de, Language::en}) {
      // The check gets the converted form, in which overrides are held: there Ü is the single byte
      // \x68, against two bytes in UTF-8.
      EXPECT_EQ(check_text_override(id, to_game_text(builtin_text(id, language))), std::nullopt)
          << text_id_name(id) << " " << language_code(language);
    }
  }
  // Pins how many ids are message texts, so adding one, or turning a caption into a message, shows
  // up here.
  EXPECT_EQ(messages, 43u);
}

TEST(OwnTexts, TextWithoutOverridesIsTheConvertedBuiltIn) {
  const CleanOverrides clean;
  EXPECT_EQ(text(Text::bank_closed, Language::en), "THE BANK IS CLOSED TODAY.");
  EXPECT_EQ(text(Text::demolish_row, Language::de), "ABREISSEN");
  // \x68 is the game's code for Ü, so this reads FÜNF.
  EXPECT_EQ(text(Text::no_loan_slot, Language::de), "SIE HABEN BEREITS F\x68NF KREDITE.");
}

TEST(OwnTexts, ModOverrideWinsOverPackAndPackServesBothLanguages) {
  const CleanOverrides clean;
  set_language_pack_texts({{Text::ok, "JO"}, {Text::close, "ZU"}});
  // The mod override is set for English only, so German still falls through to the pack's "JO".
  set_text_overrides(Language::en, {{Text::ok, "OKAY"}});
  EXPECT_EQ(text(Text::ok, Language::en), "OKAY");
  EXPECT_EQ(text(Text::ok, Language::de), "JO");
  EXPECT_EQ(text(Text::close, Language::de), "ZU");
  EXPECT_EQ(text(Text::close, Language::en), "ZU");
  clear_text_overrides();
  EXPECT_EQ(text(Text::ok, Language::en), "JO");  // the pack stays
  set_language_pack_texts({});
  EXPECT_EQ(text(Text::ok, Language::en), "OK");
}

TEST(OwnTexts, ToGameTextConvertsUmlautsAndReplacesOtherCharacters) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Lower-case letters have to be capitalised, because the codes of f, g and h are taken by Ä, Ö
  // and Ü: an "f" left as it is would stand for Ä. Accented letters are not folded here, so é
  // becomes '?', where to_pack_text makes it E.
  const std::vector<Case> cases{
      {"sch\xC3\xB6n gro\xC3\x9F K\xC3\xA4se", "SCH\x67N GROSS K\x66SE"},
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xBC", "\x66\x67\x68\x68"},
      {"caf\xC3\xA9!", "CAF?!"},
      {"a\xF0\x9F\x98\x80z", "A?Z"},          // an emoji is one '?'
      {"ab\xC3", "AB?"},                       // a lone 0xC3 at the end
      {"x\xE2\x82\xACy", "X?Y"},               // the euro sign
      {"`{|}~", "`{|}~"},
      {"\x80\x80q", "?Q"},                     // stray continuation bytes go with the first
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(to_game_text(cases[i].in), cases[i].out) << i;
  // In the small text ß cannot stay as its single code \x69 and is written out as SS.
  EXPECT_EQ(to_small_text("GRO\x69"), "GROSS");
}

TEST(OwnTexts, FillTextAndPlaceholders) {
  // A placeholder without a value becomes empty and the spaces around it stay, hence two spaces
  // before C.
  EXPECT_EQ(fill_text("A %1 B %2 C", {"x"}), "A x B  C");
  EXPECT_EQ(fill_text("50% %0 %", {"x"}), "50% %0 %");
  // Values are not searched again: the "%2" put in for %1 stays as it is, and only the template's
  // own %2 becomes "y".
  EXPECT_EQ(fill_text("%1%2", {"%2", "y"}), "%2y");
  // Each digit is listed once and in ascending order, whatever the order in the text.
  EXPECT_EQ(text_placeholders("%2 %1 %2"), "12");
  EXPECT_EQ(text_placeholders("%"), "");
  EXPECT_EQ(text_placeholders("%%1"), "1");  // the pair "%%" moves on by one byte, then "%1" counts
}

TEST(OwnTexts, FormatCountGroupsDigits) {
  EXPECT_EQ(format_count(0, Language::en), "0");
  EXPECT_EQ(format_count(-1234, Language::en), "-1,234");
  EXPECT_EQ(format_count(1234567, Language::de), "1.234.567");
  EXPECT_EQ(format_count(999, Language::de), "999");
  // The magnitude of the smallest value is one more than the largest int64, so plain negation
  // would overflow; this case guards the sign handling.
  EXPECT_EQ(format_count(std::numeric_limits<std::int64_t>::min(), Language::en), "-9,223,372,036,854,775,808");
  EXPECT_EQ(format_dm(250000, Language::de), "250.000 DM");
}

TEST(OwnTexts, ToMessageValueKeepsTheMessageCharacters) {
  // '#' and ä each become one '-', although ä is two bytes.
  EXPECT_EQ(to_message_value("mod#\xC3\xA4", 20), "MOD--");
  // The limit includes the dots: four letters and "..." make 7. With a limit of 3 there is no room
  // for letters beside the dots, so the text is simply cut.
  EXPECT_EQ(to_message_value("abcdefghij", 7), "ABCD...");
  EXPECT_EQ(to_message_value("abcdefghij", 3), "ABC");
  EXPECT_EQ(to_message_value("a(b)", 4), "A(B)");
}

TEST(OwnTexts, CheckTextOverrideReasons) {
  EXPECT_EQ(check_text_override(Text::portal_cost, "PREIS: %2"),
            "placeholder %2 is not filled in for this text (it has %1)");
  EXPECT_EQ(check_text_override(Text::portal_cost, "PREIS"), std::nullopt);
  EXPECT_EQ(check_text_override(Text::ok, "OKAY"), "\"OKAY\" has 4 characters, the built-in text at most 2");
  // At two characters "%1" would pass the length limit of "ok"; it is the placeholder that gets it
  // refused.
  EXPECT_EQ(check_text_override(Text::ok, "%1"), "placeholder %1 is not filled in for this text (it has none)");
  EXPECT_EQ(check_text_override(Text::rule_clamped, "%3"),
            "placeholder %3 is not filled in for this text (it has %1 %2)");
  // A message text that needs four lines of the box is refused, although the game's own records
  // may use four.
  std::string words;
  // Three words with two spaces take 26 of the 32 columns, and a fourth would need 35, so each
  // line uses up 27 characters with its trailing space. The first 4 * 27 = 108 characters are 12
  // words on four lines; all 20 words need seven.
  for (int i = 0; i < 20; ++i) words += "WORDWORD ";
  ASSERT_TRUE(ui::message_record_fits(std::string(words.substr(0, 4 * 27))));
  const auto reason = check_text_override(Text::bank_closed, words);
  // An assertion, because the next line dereferences the optional.
  ASSERT_TRUE(reason.has_value());
  EXPECT_NE(reason->find("does not fit the message box (at most 3 lines of 32 characters)"), std::string::npos);
  // Messages with values are held to the caption length as well.
  EXPECT_NE(check_text_override(Text::picture_failed, "BILD NICHT GESPEICHERT, WEIL: %1 ...")
                .value_or("")
                .find("characters, the built-in text at most 26"),
            std::string::npos);
  // Plain message texts may be longer than the built-in ones.
  EXPECT_EQ(check_text_override(Text::game_lost, "DAS SPIEL IST LEIDER, LEIDER VERLOREN."), std::nullopt);
}

TEST(OwnTexts, LanguageCodes) {
  EXPECT_EQ(language_code(Language::de), "de");
  EXPECT_EQ(parse_language("en"), Language::en);
  // Codes match exactly: capitals are refused, and so is a longer word that merely starts with a
  // known code.
  EXPECT_EQ(parse_language("EN"), std::nullopt);
  EXPECT_EQ(parse_language("deu"), std::nullopt);
}

// Readers on four threads while the layers are swapped: every text read is one of the states a
// writer put in force (ThreadSanitizer checks the locking in scripts/tsan.sh).
TEST(OwnTexts, ConcurrentLookupWhileOverridesSwap) {
  // Declared before the threads, so its destructor clears the layers only after the readers have
  // been joined.
  const CleanOverrides clean;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value since the loop goes on changing it while the threads start; readers 0
    // and 2 ask for German, 1 and 3 for English.
    readers.emplace_back([&, t] {
      const Language language = t % 2 == 0 ? Language::de : Language::en;
      while (!stop.load()) {
        const std::string s = text(Text::ok, language);
        // Mismatches are counted in an atomic and judged once after the join, which keeps test
        // expectations out of the reader threads.
        if (s != "OK" && s != "PACK" && s != "MODDE" && s != "MODEN") bad.fetch_add(1);
      }
    });
  }
  // Each round passes through pack alone, pack with one or both mod layers, pack alone again and
  // no layer at all, so readers can meet every one of the four accepted words.
  for (int i = 0; i < 2000; ++i) {
    set_language_pack_texts({{Text::ok, "PACK"}});
    set_text_overrides(Language::de, {{Text::ok, "MODDE"}});
    set_text_overrides(Language::en, {{Text::ok, "MODEN"}});
    clear_text_overrides();
    set_language_pack_texts({});
  }
  // Must come before the joins: the readers loop until they see it, so joining first would wait
  // forever.
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0u);
}

}  // namespace
}  // namespace vlk::app
