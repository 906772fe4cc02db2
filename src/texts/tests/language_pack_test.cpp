/*
 * Feeds language packs, as strings and as files in a temporary folder, through parsing, folder
 * listing, loading and applying. Parsing never refuses with an exception here: what it finds goes
 * into the pack's issues, which issues_text turns into one string, so a single comparison checks
 * line, key, message and severity together. Applying a pack changes what text() returns for both
 * languages, and that state outlives the call, so LoadApplyAndList ends by applying the empty
 * code.
 */
#include <vlk/texts/language_pack.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using vlk::testing::TempDir;

// Keeps the order of pack.issues, so an expected string also fixes the order of the findings. Only
// errors get a suffix; a finding without it is a warning.
std::string issues_text(const LanguagePack& pack) {
  std::string out;
  for (const auto& i : pack.issues) {
    out += std::to_string(i.line) + " " + i.key + ": " + i.message + (i.error ? " (error)\n" : "\n");
  }
  return out;
}

TEST(LanguagePack, TemplateListsEveryTextAndParsesCleanly) {
  const std::string tpl = language_pack_template();
  std::size_t lines = 0;
  for (const char c : tpl) lines += c == '\n' ? 1u : 0u;
  EXPECT_EQ(lines, 8 + kTextCount);
  // Bytes 539 and 540 are the two newlines, so the eighth header line is blank and the first text
  // starts at 541. Rewording the header moves both offsets.
  EXPECT_EQ(tpl.substr(533, 8), "nguage\n\n");  // the eight header lines end at byte 541
  EXPECT_TRUE(tpl.substr(541).starts_with("options = OPTIONS\n"));
  EXPECT_NE(tpl.find("\nportal_cost = COST: %1\n"), std::string::npos);
  // The fallback code "zz" must lose to the code the template itself states, "xx".
  const LanguagePack pack = parse_language_pack(tpl, "zz");
  EXPECT_EQ(pack.code, "xx");
  EXPECT_EQ(pack.name, "NAME OF THE LANGUAGE");
  EXPECT_EQ(pack.texts.size(), kTextCount);
  // The header's own pack entries are not counted: entries equals the number of texts alone.
  EXPECT_EQ(pack.entries, kTextCount);
  EXPECT_TRUE(pack.issues.empty()) << issues_text(pack);
  EXPECT_EQ(pack.texts.at(Text::demolish_row), "DEMOLISH");
}

TEST(LanguagePack, SizeLimitIsExact) {
  std::string contents = "bank_closed = DIE BANK HAT ZU.\n";
  // The first line ends in a newline, so the padding starts a new line and cannot lengthen the
  // text before it.
  contents.resize(kMaxFileBytes, '#');  // the rest is one comment line
  const LanguagePack fits = parse_language_pack(contents, "de");
  EXPECT_EQ(fits.texts.size(), 1u);
  EXPECT_TRUE(fits.issues.empty()) << issues_text(fits);
  contents += '#';
  const LanguagePack big = parse_language_pack(contents, "de");
  ASSERT_EQ(big.issues.size(), 1u);
  EXPECT_EQ(big.issues[0].message, "the file is larger than 256 KiB");
  EXPECT_TRUE(big.issues[0].error);
  EXPECT_EQ(big.issues[0].line, 0);
  EXPECT_TRUE(big.texts.empty());
  EXPECT_TRUE(big.code.empty());
  EXPECT_TRUE(big.name.empty());
}

TEST(LanguagePack, ByteOrderMarkAndCrlfChangeNothing) {
  // A hex escape takes in every hex digit after it, so the "a" after the cedilla is written \x61
  // and the literal is split before "E.".
  const std::string plain = "pack.name = Fran\xC3\xA7\x61is\nok = D'ACCORD\nnope\nbank_closed = FERM\xC3\x89" "E.\n";
  std::string crlf = "\xEF\xBB\xBF";
  for (const char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const LanguagePack a = parse_language_pack(plain, "fr");
  const LanguagePack b = parse_language_pack(crlf, "fr");
  EXPECT_EQ(a.name, "FRANCAIS");
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.texts, b.texts);
  // Equal findings show that the mark does not shift line numbers and the carriage return is not
  // counted: D'ACCORD stays at 8 characters, not 9.
  EXPECT_EQ(issues_text(a), issues_text(b));
  EXPECT_EQ(issues_text(a),
            "2 ok: 8 characters against 2 in the longest built-in text: it may not fit its place\n"
            "3 : no \"key = text\" (a line needs an equals sign) (error)\n");
  EXPECT_EQ(a.texts.at(Text::bank_closed), "FERMEE.");
}

TEST(LanguagePack, EmptyTextRemovesAndRepeatNamesTheFirstLine) {
  const LanguagePack pack = parse_language_pack("bank_closed = ZU.\n# note\nbank_closed =\n", "de");
  EXPECT_EQ(pack.texts.count(Text::bank_closed), 0u);
  // Both assignments count as entries although no text is left; the comment line between them
  // counts only for the line number 3.
  EXPECT_EQ(pack.entries, 2u);
  EXPECT_EQ(issues_text(pack), "3 bank_closed: repeated (line 1); the later one counts\n");
}

TEST(LanguagePack, FindingsOfSingleLines) {
  struct Case {
    std::string line;
    std::string issues;  // "" when clean
    bool taken;
  };
  // A caption may exceed the built-in length up to a point: for "ok", 6 characters pass and 7
  // bring a warning, yet the text is taken. The long message has 50 single letters; a line of 32
  // holds 16 of them, so three lines hold 48 and the text is refused.
  const std::vector<Case> cases{
      {"Bank_closed = X", "1 Bank_closed: no such text id (ignored)\n", false},
      {"portal_cost = PREIS %2", "1 portal_cost: placeholder %2 is not filled in for this text (error)\n", false},
      {"portal_cost = PREIS", "", true},
      {"ok = ABCDEF", "", true},
      {"ok = ABCDEFG", "1 ok: 7 characters against 2 in the longest built-in text: it may not fit its place\n", true},
      {"ok = \xF0\x9F\x98\x80", "1 ok: 1 character(s) have no glyph in the game's font and show as '?'\n", true},
      {"bank_closed = A B C D E F G H I J K L M N O P Q R S T U V W X Y Z A B C D E F G H I J K L M N O P Q R S T U V W X",
       "1 bank_closed: does not fit the message box (at most 3 lines of 32 characters) (error)\n", false},
      {"pack.language = fr_FR",
       "0 pack.language: the language code must be 1..16 letters, digits or '-' (error)\n", false},
  };
  for (const auto& c : cases) {
    const LanguagePack pack = parse_language_pack(c.line + "\n", "fr");
    EXPECT_EQ(issues_text(pack), c.issues) << c.line;
    EXPECT_EQ(pack.texts.size(), c.taken ? 1u : 0u) << c.line;
  }
}

TEST(LanguagePack, PackTextFoldsAccentsAndCountsMissingGlyphs) {
  std::size_t missing = 0;
  // Ä becomes \x66, its code in the game's font, while é and œ fold to plain letters.
  EXPECT_EQ(to_pack_text("\xC3\xA9t\xC3\xA9 \xC3\x84 \xC5\x93uvre \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x99", &missing),
            "ETE \x66 OEUVRE \"Q\" '");
  EXPECT_EQ(missing, 0u);
  EXPECT_EQ(to_pack_text("\xC3\x9F\xC5\xB8", &missing), "SS?");  // Ÿ is not folded
  EXPECT_EQ(missing, 1u);
  missing = 0;
  // A broken sequence swallows the byte that broke it; a cut-off one only its lead byte.
  EXPECT_EQ(to_pack_text("\xC3(a\xE2\x82", &missing), "?A??");
  // The three are \xC3 together with "(", then \xE2, then \x82 by itself.
  EXPECT_EQ(missing, 3u);
  EXPECT_EQ(to_pack_text("a\\nb"), "A\\NB");  // no unescaping here
}

TEST(LanguagePack, NameIsCutAndDefaultsToTheCode) {
  // 26 letters go in and 24 come out, A to X.
  EXPECT_EQ(parse_language_pack("pack.name = abcdefghijklmnopqrstuvwxyz\n", "x").name, "ABCDEFGHIJKLMNOPQRSTUVWX");
  EXPECT_EQ(parse_language_pack("", "pt-br").name, "PT-BR");
  const LanguagePack escaped = parse_language_pack("pack.language = fr\nmods_changed = A\\nB \\\\ \\x\n", "q");
  EXPECT_EQ(escaped.code, "fr");
  // In the file, \n turns into a line break and a double backslash into one; the unknown \x keeps
  // its backslash and is only capitalised.
  EXPECT_EQ(escaped.texts.at(Text::mods_changed), "A\nB \\ \\X");
}

TEST(LanguagePack, LoadApplyAndList) {
  const TempDir dir;
  dir.write("fr.txt", "pack.name = Fran\xC3\xA7\x61is\nbank_closed = LA BANQUE EST FERM\xC3\x89\x45.\n");
  dir.write("de.txt", "ok = JAWOHL\n");
  dir.write("template.txt", "ok = NO\n");
  dir.write("a b.txt", "ok = NO\n");
  dir.write("X.TXT", "ok = NO\n");
  dir.write("es.txt", "nothing here\n");  // errors and no texts: not listed
  dir.write("it.txt", "pack.language = it_IT\nok = SI\n");  // a code error, but texts
  dir.write("pt.txt", "");                  // no texts and no errors: listed
  fs::create_directories(dir / "nl.txt");   // a folder
  // Opening a pipe for reading waits for a writer, and none exists here, so a listing that opened
  // it would hang.
  ASSERT_EQ(::mkfifo((dir / "sv.txt").c_str(), 0600), 0);  // must not block the listing
  fs::create_symlink("/dev/zero", dir / "fi.txt");          // must not be read endlessly

  const auto packs = list_language_packs(dir.path());
  std::vector<std::string> codes;
  for (const auto& p : packs) codes.push_back(p.code + "=" + p.name);
  // The order is by code, not by the order of writing. For "it" the refused it_IT leaves the file
  // name as the code but still supplies the name.
  EXPECT_EQ(codes, (std::vector<std::string>{"de=DE", "fr=FRANCAIS", "it=IT_IT", "pt=PT"}));

  EXPECT_EQ(load_language_pack(dir.path(), "a b"), std::nullopt);
  EXPECT_EQ(load_language_pack(dir.path(), "sv"), std::nullopt);
  EXPECT_EQ(load_language_pack(dir.path(), "fi"), std::nullopt);
  EXPECT_EQ(load_language_pack(dir.path(), "missing"), std::nullopt);

  EXPECT_EQ(apply_language_pack(dir.path(), "fr"), "FRANCAIS");
  EXPECT_EQ(text(Text::bank_closed, Language::de), "LA BANQUE EST FERMEE.");
  EXPECT_EQ(text(Text::bank_closed, Language::en), "LA BANQUE EST FERMEE.");
  EXPECT_EQ(apply_language_pack(dir.path(), "it"), "IT_IT");  // applied by its file name
  EXPECT_EQ(text(Text::ok, Language::en), "SI");
  // A failed apply returns an empty name and also takes the earlier pack out of force, so "SI"
  // gives way to "OK".
  EXPECT_EQ(apply_language_pack(dir.path(), "missing"), "");
  EXPECT_EQ(text(Text::ok, Language::en), "OK");
  EXPECT_EQ(apply_language_pack(dir.path(), "de"), "DE");
  EXPECT_EQ(apply_language_pack(dir.path(), ""), "");
  EXPECT_EQ(text(Text::ok, Language::de), "OK");
}

TEST(LanguagePack, ReadIsBoundedAndRefusesOtherFiles) {
  const TempDir dir;
  const auto big = dir.write("big.txt", std::string(kMaxFileBytes * 3, 'x'));
  const auto read = read_language_pack_file(big);
  ASSERT_TRUE(read.has_value());
  // Reading stops one byte past the limit: enough for the parser to see that the file is too
  // large, without holding all three times the limit in memory.
  EXPECT_EQ(read->size(), kMaxFileBytes + 1);
  EXPECT_EQ(read_language_pack_file(dir.path()), std::nullopt);
  EXPECT_EQ(read_language_pack_file("/dev/null"), std::nullopt);
  EXPECT_EQ(read_language_pack_file(dir / "none.txt"), std::nullopt);
}

}  // namespace
}  // namespace vlk::app
