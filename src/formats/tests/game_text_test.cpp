#include <gtest/gtest.h>

#include <string>

#include <vlk/formats/game_text.hpp>

#include <vlk/testing/support.hpp>

using vlk::formats::ascii_spelling;
using vlk::formats::game_name_to_utf8;
using vlk::formats::LetterCase;
using vlk::formats::game_text_to_utf8;
using vlk::formats::utf8_to_game_name;
using vlk::formats::utf8_to_game_text;

namespace {

std::string bytes(std::initializer_list<unsigned> values) {
  std::string s;
  for (unsigned v : values) s += static_cast<char>(v);
  return s;
}

TEST(GameTextCodePage, Utf8ToGameText) {
  struct Case {
    std::string utf8;
    std::string game;
  };
  const Case cases[] = {
      {"", ""},
      {"Straße", bytes({0x53, 0x54, 0x52, 0x41, 0x69, 0x45})},
      {"Größe über", bytes({0x47, 0x52, 0x67, 0x69, 0x45, 0x20, 0x68, 0x42, 0x45, 0x52})},
      {"ÄÖÜäöü¿¡‰▲", bytes({0x66, 0x67, 0x68, 0x66, 0x67, 0x68, 0x62, 0x63, 0x65, 0x6A})},
      {"abc xyz", "ABC XYZ"},
      {"é€\n\t`{|}~\x7f", "??????????"},
      {bytes({0xC3, 0x28}), bytes({0x3F, 0x28})},        // broken lead byte: the next byte stands alone
      {bytes({0x41, 0xE2, 0x82}), bytes({0x41, 0x3F, 0x3F})},  // sequence cut off at the end
      {bytes({0x80, 0xBF, 0xF8, 0xFF}), "????"},          // no lead bytes at all
      {"\xF0\x9F\x98\x80", "?"},                           // U+1F600: one character, one '?'
      {"\xC0\x81", "?"},  // overlong form of U+0001: taken at its value, a control character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf8_to_game_text(c.utf8), c.game);
  }
}

TEST(GameTextCodePage, GameTextToUtf8) {
  EXPECT_EQ(game_text_to_utf8(""), "");
  EXPECT_EQ(game_text_to_utf8(bytes({0x53, 0x54, 0x52, 0x41, 0x69, 0x45})), "STRAßE");
  EXPECT_EQ(game_text_to_utf8(bytes({0x62, 0x63, 0x65, 0x6A, 0x66, 0x67, 0x68, 0x69})), "¿¡‰▲ÄÖÜß");
  for (unsigned code : {0x00u, 0x0Au, 0x1Fu, 0x60u, 0x61u, 0x64u, 0x6Bu, 0x7Fu, 0xFFu}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(game_text_to_utf8(bytes({code})), "\xEF\xBF\xBD");
  }
}

// A name for logs and file names: the code page's characters as in game_text_to_utf8, a printable
// ASCII byte it lacks kept as itself, other bytes replaced.
TEST(GameTextCodePage, GameNameToUtf8KeepsPrintableAsciiTheCodePageLacks) {
  EXPECT_EQ(game_name_to_utf8(""), "");
  EXPECT_EQ(game_name_to_utf8("W\x67RLD \x66\x68\x69 \x62\x63\x65\x6A"), "WÖRLD ÄÜß ¿¡‰▲");
  EXPECT_EQ(game_name_to_utf8("My map`{~}"), "My map`{~}");
  EXPECT_EQ(game_name_to_utf8(bytes({0x41, 0x00, 0x7F, 0xFF, 0x42})),
            "A\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "B");
}

// A name back from UTF-8: the inverse of game_name_to_utf8 for every byte with a character.
TEST(GameTextCodePage, Utf8ToGameNameUndoesGameNameToUtf8) {
  std::string all;
  for (unsigned c = 0x20; c <= 0x7E; ++c) all += static_cast<char>(c);
  EXPECT_EQ(utf8_to_game_name(game_name_to_utf8(all)), all);
  EXPECT_EQ(utf8_to_game_name("First \u00e4\u00c4\u00df"), "First \x66\x66\x69");
  EXPECT_EQ(utf8_to_game_name(bytes({0x41, 0x0A, 0xE2, 0x82, 0xAC, 0x42})), "A??B");
}

// The letters of a name as folder names spell them: the game's letters beyond ASCII as German
// spells them without (ß as SS) in the case asked, ASCII letters in that case, all else as it is.
TEST(GameTextCodePage, AsciiSpellingSpellsTheGamesLettersInTheCaseAsked) {
  const struct {
    std::string utf8;
    std::string upper;
    std::string lower;
  } cases[] = {
      {game_name_to_utf8("STRA\x69" "E"), "STRASSE", "strasse"},
      {"\u00c4rger \u00d6l \u00fcber \u00e4 \u00f6 \u00dc", "AERGER OEL UEBER AE OE UE", "aerger oel ueber ae oe ue"},
      {"Map 2-b_\u00bf\u25b2", "MAP 2-B_\u00bf\u25b2", "map 2-b_\u00bf\u25b2"},
      {"\xC3", "\xC3", "\xC3"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ascii_spelling(c.utf8, LetterCase::upper), c.upper);
    EXPECT_EQ(ascii_spelling(c.utf8, LetterCase::lower), c.lower);
  }
}

TEST(GameTextCodePage, RoundTripOfEveryCharacter) {
  std::string all;
  for (unsigned c = 0x20; c <= 0x5F; ++c) all += static_cast<char>(c);
  all += bytes({0x62, 0x63, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A});
  EXPECT_EQ(utf8_to_game_text(game_text_to_utf8(all)), all);
}

// Typed text as the game's name input takes it: capitals for small letters, the code page's own
// characters as their codes, and the first character its font cannot show named, the rest kept.
TEST(GameTextCodePage, TypedTextBecomesCapitalsOrNamesWhatTheFontLacks) {
  struct Case {
    std::string typed;
    std::string game;
    std::string refused;
  };
  const Case cases[] = {
      {"", "", ""},
      {"klein stadt", "KLEIN STADT", ""},
      {"Karl", "KARL", ""},
      {"Straße 1!", bytes({0x53, 0x54, 0x52, 0x41, 0x69, 0x45, 0x20, 0x31, 0x21}), ""},
      {"Mühle ÄÖÜ ¿¡‰▲", bytes({0x4D, 0x68, 0x48, 0x4C, 0x45, 0x20, 0x66, 0x67, 0x68, 0x20, 0x62, 0x63, 0x65, 0x6A}),
       ""},
      {"Café", "CAF", "é"},
      {"a`b{c~", "ABC", "`"},
      {"tab\there", "TABHERE", "\t"},
      {bytes({0x41, 0xC3, 0x28}), "A(", "\xEF\xBF\xBD"},  // a broken byte counts as U+FFFD
      {"\xEF\xBF\xBD", "", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const vlk::formats::TypedGameText typed = vlk::formats::typed_to_game_text(c.typed);
    EXPECT_EQ(typed.text, c.game);
    EXPECT_EQ(typed.refused, c.refused);
    EXPECT_EQ(typed.complete(), c.refused.empty());
    // What was taken reads back as the capitals typed, and converting it again changes nothing.
    EXPECT_EQ(vlk::formats::typed_to_game_text(game_text_to_utf8(typed.text)).text, typed.text);
  }
}

TEST(GameTextCodePage, ReplacementsAreCountedOnOneLinePerCall) {
  vlk::testing::LogCapture log;
  EXPECT_EQ(game_text_to_utf8(bytes({0x41, 0x0A, 0x00, 0x42, 0xFF})), "A\xEF\xBF\xBD\xEF\xBF\xBD" "B\xEF\xBF\xBD");
  EXPECT_EQ(utf8_to_game_text("\xF0\x9F\x98\x80 \xE2\x82\xAC \xC3"), "? ? ?");
  EXPECT_EQ(game_text_to_utf8("PLAIN"), "PLAIN");
  EXPECT_EQ(utf8_to_game_text("plain"), "PLAIN");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("game text: 3 of 5 bytes have no known Unicode mapping, written as U+FFFD (first 0x0a)"),
            std::string::npos);
  EXPECT_NE(lines[1].find("UTF-8 text: 3 of 5 characters have no game text code, replaced by '?' (first U+1F600)"),
            std::string::npos);
}

}  // namespace
