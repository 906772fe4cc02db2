// velkor-cli language, run as the real program; the template is checked with the shell's own
// text tools.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/texts/texts.hpp>

#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

// Usage errors quote this text in parentheses after their message, and UsageAndFileErrors searches
// for it word for word, so a change to the tool's usage line has to be made here too.
constexpr std::string_view kUsage = "usage: language template [--out <file>] | language check <file>";

// Puts the word "language" before the arguments, so an empty list runs the bare command. The tool
// runs in cwd, which lets the tests pass short relative names and find the same names in its
// messages.
CliRun language(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> words{"language"};
  words.insert(words.end(), args.begin(), args.end());
  return vlk_cli_test::run_cli(words, cwd);
}

// The pack counts against the game's own text table, which grows as texts are added.
const std::string kTotal = std::to_string(vlk::app::kTextCount);

// A failing command is recorded with its text, but the test goes on with whatever was printed. The
// output keeps its final newline, which is why the expected values end in "\n".
std::string sh(const std::string& command) {
  const auto r = vlk::testing::run(command);
  EXPECT_EQ(r.exit_code, 0) << command;
  return r.out;
}

TEST(LanguageCommand, TemplatePassesTheTextTools) {
  const TempDir dir;
  const CliRun printed = language({"template"}, dir.path());
  ASSERT_EQ(printed.exit_code, 0) << printed.err;
  const CliRun written = language({"template", "--out", "t.txt"}, dir.path());
  ASSERT_EQ(written.exit_code, 0) << written.err;
  EXPECT_EQ(written.out, "wrote t.txt\n");
  const std::string file = shell_quote((dir / "t.txt").string());
  EXPECT_EQ(vlk::testing::read_text(dir / "t.txt"), printed.out);
  // Eight header lines and one line per text.
  EXPECT_EQ(sh("wc -l < " + file), std::to_string(vlk::app::kTextCount + 8) + "\n");
  // The header is exactly 541 bytes long: five comment lines, the two pack lines and an empty
  // line. Any rewording of it changes this number, and a new header line also shifts the + 8 above
  // and the +9 below.
  const std::string head = sh("head -c 541 " + file);
  EXPECT_TRUE(head.starts_with("# Velkor language pack: ")) << head;
  EXPECT_TRUE(head.ends_with("pack.language = xx\npack.name = Name of the language\n\n")) << head;
  // Keys are unique (the five comment lines of the header all start with "#").
  EXPECT_EQ(sh("tail -n +9 " + file + " | cut -d' ' -f1 | sort | uniq -d"), "");
  // Together with the empty list of duplicates, this shows that the template holds as many
  // different keys as the table has texts.
  EXPECT_EQ(sh("tail -n +9 " + file + " | cut -d' ' -f1 | sort -u | wc -l"), kTotal + "\n");
  // iconv stops with an error at a malformed sequence, so "ok" is printed only when the whole file
  // is valid UTF-8.
  EXPECT_EQ(sh("iconv -f UTF-8 -t UTF-8 " + file + " > /dev/null && echo ok"), "ok\n");
  // The template checks cleanly with its own code.
  const CliRun checked = language({"check", "t.txt"}, dir.path());
  EXPECT_EQ(checked.exit_code, 0);
  // An unedited template already counts as fully translated, and the pack name is shown in
  // capitals.
  EXPECT_EQ(checked.out, "xx (NAME OF THE LANGUAGE): " + kTotal + " of " + kTotal + " texts translated, 0 error(s), 0 warning(s)\n");
}

TEST(LanguageCommand, CheckListsFindingsAndSummary) {
  const TempDir dir;
  // A hex escape takes in every hex digit that follows it, so the "a" after \xA7 and the "E" after
  // \x89 are written as \x61 and \x45.
  dir.write("fr.txt",
            "pack.name = Fran\xC3\xA7\x61is\n"
            "bank_closed = LA BANQUE EST FERM\xC3\x89\x45.\n"
            "portal_cost = CO\xC3\x9BT : %2\n"
            "nothing\n"
            "ok = D'ACCORD\n"
            "bad\x1B[31m = X\n");
  CliRun r = language({"check", "fr.txt", "--out", "ignored.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  // Two lines count as translated: bank_closed, and ok despite its length warning. The rejected
  // portal_cost does not. The escape byte in the unknown key is printed as the text \x1b, so it
  // never reaches the terminal raw.
  EXPECT_EQ(r.out,
            "error   fr.txt:3 portal_cost: placeholder %2 is not filled in for this text\n"
            "error   fr.txt:4: no \"key = text\" (a line needs an equals sign)\n"
            "warning fr.txt:5 ok: 8 characters against 2 in the longest built-in text: it may not fit its place\n"
            "warning fr.txt:6 bad\\x1b[31m: no such text id (ignored)\n"
            "fr (FRANCAIS): 2 of " + kTotal + " texts translated, 2 error(s), 2 warning(s)\n");
  EXPECT_FALSE(fs::exists(dir / "ignored.txt"));

  dir.write("de.txt", "ok = JA\n");
  r = language({"check", "de.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 0);
  // Without pack lines the code comes from the file name, and the name falls back to that code in
  // capitals.
  EXPECT_EQ(r.out, "de (DE): 1 of " + kTotal + " texts translated, 0 error(s), 0 warning(s)\n");

  dir.write(".txt", "pack.language = bad code\n");
  r = language({"check", ".txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "error   .txt:0 pack.language: the language code must be 1..16 letters, digits or '-'\n"
            "bad code (BAD CODE): 0 of " + kTotal + " texts translated, 1 error(s), 0 warning(s)\n");
}

TEST(LanguageCommand, UsageAndFileErrors) {
  const TempDir dir;
  // Wrong usage exits with 2, while a file that cannot be read or written exits with 1.
  CliRun r = language({}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("language: missing subcommand (" + std::string(kUsage) + ")"), std::string::npos) << r.err;
  r = language({"template", "extra"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("language: unknown or incomplete subcommand 'template' (" + std::string(kUsage) + ")"),
            std::string::npos)
      << r.err;
  r = language({"check"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  r = language({"check", "--out"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("language: option --out needs a value"), std::string::npos) << r.err;
  r = language({"check", "none.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.ends_with("language check: cannot read none.txt: No such file or directory\n")) << r.err;
  // A FIFO and an endless device are refused, not read; the reason says what the path is.
  ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
  // The link is followed, so the type of its target decides. Reading /dev/zero would never end,
  // and opening a FIFO that has no writer would block.
  fs::create_symlink("/dev/zero", dir / "zero.txt");
  fs::create_directory(dir / "folder.txt");
  for (const std::string name : {"fifo.txt", "zero.txt"}) {
    r = language({"check", name}, dir.path());
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_TRUE(r.err.ends_with("language check: cannot read " + name + ": not a regular file\n")) << r.err;
  }
  r = language({"check", "folder.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.ends_with("language check: cannot read folder.txt: Is a directory\n")) << r.err;
  // The missing parent folder is not created; the write fails instead.
  r = language({"template", "--out", "missing/t.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("language template: cannot write missing/t.txt"), std::string::npos) << r.err;
}

}  // namespace
