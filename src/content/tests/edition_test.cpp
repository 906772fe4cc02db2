#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/testing/support.hpp>

using namespace vlk::content;
using vlk::testing::error_text;

namespace {

// Digests are only checked for their form here, so 64 equal hex letters will do; two different
// ones show that a digest stays with its own line.
const std::string kSha(64, 'a');
const std::string kShaB(64, 'b');

// A valid full CD manifest; tests append or replace lines.
std::string cd_manifest(std::string_view extra = "") {
  // The exe, exe-size and exe-sha256 lines agree with the single file line, and the exe lies below
  // install-prefix. A test that changes one of these alone breaks that agreement and gets the
  // matching error.
  return "format\t1\nid\ttest-cd\nname\tTest CD\nlanguage\tde\nmedium\tcd\npriority\t7\nstatus\tfull\n"
         "exe\tHD/_.EXE\nexe-size\t10\nexe-sha256\t" + kSha + "\ninstall-prefix\tHD/\n"
         "file\tgame\t10\t" + kSha + "\tHD/_.EXE\n" + std::string(extra);
}

std::string parse_error(std::string_view text) {
  // The origin "m.tsv" is what the parser puts in front of the line number in each message.
  return error_text<ContentError>([&] { (void)parse_manifest(text, "m.tsv"); });
}

}  // namespace

TEST(NormalizePath, FoldsSeparatorsAndLetters) {
  // Backslashes become slashes, repeated separators collapse and a trailing one is dropped.
  EXPECT_EQ(normalize_path("hd\\Maps//map01\\"), "HD/MAPS/MAP01");
  EXPECT_EQ(normalize_path("//\\/"), "");
  // A leading separator goes, but '.' and '..' stay, so the parser has to refuse them itself. Only
  // ASCII letters are folded: the byte 0xE4 comes back unchanged.
  EXPECT_EQ(normalize_path("/a/./../b\xe4"), "A/./../B\xe4");
}

TEST(ParseManifest, ReadsFullEditionWithSortedFilesAndAudio) {
  // The lines are given out of order, some with CR LF ends, together with a blank line and a
  // comment. The files must come out by path (A.TXT, HD/_.EXE, MAP01/SAV) and the audio tracks by
  // number (2, then 3).
  const Edition e = parse_manifest(
      cd_manifest("file\tmap\t0\t" + kShaB + "\tMAP01/SAV\r\nfile\textra\t3\t" + kShaB + "\tA.TXT\n" +
                  "audio\t3\t100\t" + kShaB + "\naudio\t2\t0\t" + kSha + "\n\r\n# comment\n"),
      "m.tsv");
  EXPECT_EQ(e.id, "test-cd");
  EXPECT_EQ(e.priority, 7);
  EXPECT_TRUE(e.is_cd());
  EXPECT_EQ(e.install_prefix, "HD/");
  ASSERT_EQ(e.files.size(), 3u);
  EXPECT_EQ(e.files[0].path, "A.TXT");
  EXPECT_EQ(e.files[1].path, "HD/_.EXE");
  EXPECT_EQ(e.files[2].kind, FileKind::map);
  ASSERT_EQ(e.audio.size(), 2u);
  EXPECT_EQ(e.audio[0].number, 2);
  EXPECT_EQ(e.audio[1].sectors, 100u);
  // The result points into e.files, so it is valid only as long as that vector is unchanged. The
  // match is on the whole path: the folder MAP01 alone finds nothing.
  EXPECT_EQ(e.find_file("MAP01/SAV"), &e.files[2]);
  EXPECT_EQ(e.find_file("MAP01"), nullptr);
}

TEST(ParseManifest, FormatThenParseGivesEqualEdition) {
  // The second text covers what the first does not: a UTF-8 name, a floppy, a negative priority,
  // an empty prefix and an exe-only edition without file lines.
  for (const std::string& text :
       {cd_manifest("audio\t13\t4\t" + kShaB + "\nfile\tmedia\t5\t" + kShaB + "\tINTRO.FLC\n"),
        std::string("format\t1\nid\tx\nname\t\xc3\xa9t\xc3\xa9\nlanguage\tfr\nmedium\tfloppy\npriority\t-5\n"
                    "status\texe-only\nexe\t_.EXE\nexe-size\t9\nexe-sha256\t" + kSha + "\ninstall-prefix\n")}) {
    const Edition e = parse_manifest(text, "m.tsv");
    const std::string written = format_manifest(e);
    EXPECT_TRUE(written.starts_with("# Velkor edition manifest (docs/installer.md)"));
    EXPECT_EQ(written.find('\r'), std::string::npos);
    EXPECT_EQ(parse_manifest(written, "again"), e);
  }
}

TEST(ParseManifest, InstallPrefixForms) {
  const auto prefix_of = [](std::string_view line) {
    std::string text = cd_manifest();
    // 19 is the length of the replaced line: 14 for the key, 1 for the tab, 3 for "HD/" and 1 for
    // the newline.
    text.replace(text.find("install-prefix\tHD/\n"), 19, std::string(line) + "\n");
    return parse_manifest(text, "m.tsv").install_prefix;
  };
  // No value, an empty value and a lone separator all mean no prefix. Any other value is
  // normalized and given one closing slash.
  EXPECT_EQ(prefix_of("install-prefix"), "");
  EXPECT_EQ(prefix_of("install-prefix\t"), "");
  EXPECT_EQ(prefix_of("install-prefix\t/"), "");
  EXPECT_EQ(prefix_of("install-prefix\thd\\"), "HD/");
}

TEST(ParseManifest, ErrorsNameOriginLineAndProblem) {
  const std::string full = cd_manifest();
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases{
      {"", "m.tsv:0: missing 'format' line"},
      {"# a\n# b\n", "m.tsv:2: missing 'format' line"},
      {"format\t2\n", "m.tsv:1: unsupported manifest format '2' (this build reads format 1)"},
      {"\n#\n name\tx\n", "m.tsv:3: unknown key ' name'"},
      {"name\tx\t\n", "m.tsv:1: 'name' needs 1 tab-separated value(s), found 2"},
      {"id\tDe-cd\n", "m.tsv:1: edition id 'De-cd' must be lower-case letters, digits and '-'"},
      {"id\t\n", "m.tsv:1: edition id '' must be lower-case letters, digits and '-'"},
      {"medium\tCD\n", "m.tsv:1: medium 'CD' must be 'cd' or 'floppy'"},
      {"priority\t+5\n", "m.tsv:1: priority '+5' is not a number"},
      {"priority\t5 \n", "m.tsv:1: priority '5 ' is not a number"},
      {"priority\t2147483648\n", "m.tsv:1: priority '2147483648' is not a number"},
      {"status\tFull\n", "m.tsv:1: status 'Full' must be 'full' or 'exe-only'"},
      {"exe-size\t-1\n", "m.tsv:1: exe-size '-1' is not a number"},
      {"exe-sha256\t" + std::string(64, 'A') + "\n", "m.tsv:1: exe-sha256 '" + std::string(64, 'A') + "' is not 64 lower-case hex digits"},
      {"install-prefix\ta\tb\n", "m.tsv:1: 'install-prefix' takes at most one value"},
      {"audio\t0\t1\t" + kSha + "\n", "m.tsv:1: audio track '0' / sectors '1' invalid"},
      {"audio\t100\t1\t" + kSha + "\n", "m.tsv:1: audio track '100' / sectors '1' invalid"},
      {"audio\t1\t4294967296\t" + kSha + "\n", "m.tsv:1: audio track '1' / sectors '4294967296' invalid"},
      {"audio\t1\t0\tabc\n", "m.tsv:1: audio sha256 'abc' is not 64 lower-case hex digits"},
      {"file\tGame\t1\t" + kSha + "\tA\n", "m.tsv:1: file kind 'Game' must be game, map, media or extra"},
      {"file\tgame\tx\t" + kSha + "\tA\n", "m.tsv:1: file size 'x' is not a number"},
      {"file\tgame\t1\t" + kSha + "x\tA\n", "m.tsv:1: file sha256 '" + kSha + "x' is not 64 lower-case hex digits"},
      {"file\tgame\t1\t" + kSha + "\thd/_.exe\n", "m.tsv:1: file path 'hd/_.exe' is not normalized (expected 'HD/_.EXE')"},
      {"file\tgame\t1\t" + kSha + "\t\n", "m.tsv:1: file path '' is not normalized (expected '')"},
      {"format\t1\nid\tx\n", "m.tsv:2: edition 'x' lacks one of id, name, language, medium, exe, exe-size, exe-sha256"},
      {full + "exe-size\t0\n", "m.tsv:13: edition 'test-cd' lacks one of id, name, language, medium, exe, exe-size, exe-sha256"},
      {full + "file\tgame\t1\t" + kSha + "\tB\nfile\tmap\t2\t" + kShaB + "\tHD/_.EXE\n", "m.tsv:14: file 'HD/_.EXE' is listed twice"},
      {full + "audio\t3\t1\t" + kSha + "\naudio\t3\t2\t" + kSha + "\n", "m.tsv:14: audio track 3 is listed twice"},
      {full + "status\texe-only\n", "m.tsv:13: edition 'test-cd': status exe-only but 1 file lines"},
      {"format\t1\nid\tx\nname\tn\nlanguage\tde\nmedium\tcd\nexe\t_.EXE\nexe-size\t1\nexe-sha256\t" + kSha + "\n",
       "m.tsv:8: edition 'x': status full but 0 file lines"},
      {full + "exe\tHD/OTHER.EXE\n", "m.tsv:13: exe 'HD/OTHER.EXE' is not in the file list"},
      {full + "exe-size\t11\n", "m.tsv:13: exe-size/exe-sha256 (11, " + kSha + ") differ from the file line (10, " + kSha + ")"},
      {full + "install-prefix\tCD\n", "m.tsv:13: exe 'HD/_.EXE' lies outside install-prefix 'CD/'"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

TEST(ParseManifest, RefusesPathsThatLeaveTheEditionFolder) {
  // The explicit length of 6 keeps the NUL and the B after it; without it the string would end at
  // "HD/A".
  const std::string nul("HD/A\0B", 6);
  for (const std::string& line : {"file\tgame\t1\t" + kSha + "\tHD/../X", "file\tgame\t1\t" + kSha + "\t./X",
                                  "file\tgame\t1\t" + kSha + "\t" + nul, std::string("exe\t..\\_.EXE"),
                                  std::string("install-prefix\tHD/..")}) {
    // HD/../X is already in normalized form, so the comparison with the normalized path would let
    // it pass; the check of the components is what stops it. It holds for file, exe and
    // install-prefix lines alike.
    const std::string error = parse_error(cd_manifest(line + "\n"));
    EXPECT_TRUE(error.starts_with("m.tsv:13: path '")) << error;
    EXPECT_TRUE(error.ends_with("' has a '.' or '..' component or a NUL byte")) << error;
  }
  // Names that merely contain dots are ordinary.
  EXPECT_NO_THROW((void)parse_manifest(cd_manifest("file\tgame\t1\t" + kSha + "\tHD/...\nfile\tgame\t1\t" + kSha + "\tHD/.A\n"), "m"));
}

TEST(ParseManifest, EscapesControlBytesInMessages) {
  // The message quotes the refused id, so a raw escape byte in it would reach the reader's
  // terminal.
  const std::string error = parse_error("id\t\x1b[31mred\n");
  EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
  EXPECT_NE(error.find("\\x1b"), std::string::npos) << error;
}

TEST(FileKind, TextsAndParsing) {
  EXPECT_EQ(to_string(FileKind::media), "media");
  // A value outside the enumerators gives a placeholder text instead of an error.
  EXPECT_EQ(to_string(static_cast<FileKind>(9)), "?");
  EXPECT_EQ(parse_file_kind("extra"), FileKind::extra);
  EXPECT_EQ(parse_file_kind("Extra"), std::nullopt);
}

TEST(IsUserData, MatchesDipDatInAnyCase) {
  // Only the path varies, as kind, size and digest are fixed. The last path component must be the
  // whole name, whatever folder it lies in.
  const auto user = [](std::string path) { return is_user_data(ManifestFile{std::move(path), FileKind::game, 0, ""}); };
  EXPECT_TRUE(user("HD/DIP.DAT"));
  EXPECT_TRUE(user("dip.dat"));
  EXPECT_FALSE(user("DIP.DAT.BAK"));
  EXPECT_FALSE(user("DIPDAT"));
}
