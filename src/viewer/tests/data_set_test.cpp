/*
 * Checks how DataSet::scan turns a folder into a ranked, sorted list of assets, and how names are
 * classified. An imported folder has an editions directory whose manifests give each edition a
 * priority and a language; a folder without one is taken as plain. The larger trees are written by
 * build_tree through a Python script, the small ones directly. Since the scan reports doubtful
 * manifests through the log, some tests hold a LogCapture around it and count messages.
 */
#include <vlk/viewer/data_set.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/core/format.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::viewer {
namespace {

namespace fs = std::filesystem;
using vlk::testing::TempDir;

// Builds a data folder with python: every argument pair is a relative path and its text.
void build_tree(const fs::path& root, const std::vector<std::pair<std::string, std::string>>& files) {
  // Paths go into the script in shell quotes, which Python reads as string literals too, so keep
  // them to plain characters. Parent folders are created as needed.
  const TempDir scratch;
  std::string script = "import os, sys\nroot = sys.argv[1]\nfiles = [\n";
  for (const auto& [path, text] : files) {
    script += "  (" + vlk::testing::shell_quote(path) + ", bytes.fromhex('";
    // Contents travel as hex, so control bytes such as 0x1A arrive unchanged. Without the cast, a
    // byte above 127 could be a negative char and print with a minus sign.
    for (const char c : text) script += fmt::format("{:02x}", static_cast<unsigned char>(c));
    script += "')),\n";
  }
  script +=
      "]\nfor rel, data in files:\n"
      "  p = os.path.join(root, rel)\n"
      "  os.makedirs(os.path.dirname(p), exist_ok=True)\n"
      "  open(p, 'wb').write(data)\n";
  const auto py = scratch.write("tree.py", script);
  // A fatal assertion needs a function returning void, and it leaves only this helper, not the
  // calling test.
  ASSERT_EQ(vlk::testing::run("python3 " + vlk::testing::shell_quote(py.string()) + " " +
                              vlk::testing::shell_quote(root.string()))
                .exit_code,
            0);
}

// The language line ends in CR LF and the others in LF, so that removal of the CR is tested along
// with the value.
std::string manifest(std::string_view priority_line, std::string_view language) {
  return "format\t1\nid\tx\n" + std::string(priority_line) + "\nlanguage\t" + std::string(language) + "\r\n";
}

// Joins label and kind into one string per file, so that a single comparison checks order, edition
// and kind.
std::vector<std::string> listing(const DataSet& set) {
  std::vector<std::string> out;
  for (const auto& f : set.files()) out.push_back(f.label() + ":" + std::string(to_string(f.kind)));
  return out;
}

// The table covers the edges: T08.X32 is the last sheet name, and one digit or three digits are
// refused. "dialh.txt" is other because classify_name does not change case itself; its caller must
// pass an upper-case name.
TEST(DataSet, ClassifyNameByUpperCaseName) {
  const std::vector<std::pair<std::string, AssetKind>> cases{
      {"TITLE.256", AssetKind::image_256},     {"A.LBM", AssetKind::image_lbm},
      {"PLT1.COL", AssetKind::palette_col},    {"NEWS1.PAL", AssetKind::palette_pal},
      {"T01.X32", AssetKind::sprite_sheet},    {"T08.X32", AssetKind::sprite_sheet},
      {"T09.X32", AssetKind::other},           {"T1.X32", AssetKind::other},
      {"T010.X32", AssetKind::other},          {"MT.X32", AssetKind::other},
      {"TILE.DAT", AssetKind::tile_directory}, {"ASC16L.M16", AssetKind::font_m16},
      {"ASC08S.M08", AssetKind::font_m08},     {"T6.FMT", AssetKind::layout_fmt},
      {"DIAL.TXT", AssetKind::messages_dial},  {"DIALH.TXT", AssetKind::messages_dial},
      {"DIA.TXT", AssetKind::other},           {"dialh.txt", AssetKind::other},
      {"PNAME.TXT", AssetKind::messages_pname}, {"X.VOC", AssetKind::sound_voc},
      {"1012.CD", AssetKind::sound_voc},       {"TRACK02.FLAC", AssetKind::sound_flac},
      {"README", AssetKind::other},            {"", AssetKind::other},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(classify_name(name), kind) << name;
  EXPECT_EQ(to_string(AssetKind::font_m08), "8-pixel font");
  EXPECT_EQ(group_title(AssetKind::messages_pname), "Texts");
  // A value that names no kind falls back to "other" instead of failing.
  EXPECT_EQ(to_string(static_cast<AssetKind>(200)), "other");
  EXPECT_EQ(group_title(static_cast<AssetKind>(13)), "Other");
  // Only ASCII letters are raised. The two bytes of the UTF-8 letter pass through unchanged.
  EXPECT_EQ(to_upper("t03.x32\xC3\xA4"), "T03.X32\xC3\xA4");
}

// Lower priority numbers rank first: de-cd has -3 after leading blanks, us-cd has 12 from "12abc",
// and aa has no manifest.
TEST(DataSet, ImportedLayoutRanksEditionsAndSortsFiles) {
  const TempDir dir;
  const std::string voc = "Creative Voice File\x1A rest";
  build_tree(dir.path(), {
                             {"editions/us-cd/manifest.tsv", manifest("priority\t12abc", "en")},
                             {"editions/us-cd/files/t03.x32", "x"},
                             {"editions/us-cd/files/T09.X32", "x"},
                             {"editions/us-cd/files/T010.X32", "x"},
                             {"editions/us-cd/files/X.VOC", "just a text file"},
                             {"editions/us-cd/files/sub/1012.cd", voc},
                             {"editions/us-cd/files/TILE.DAT", "us"},
                             {"editions/us-cd/audio/track02.flac", "f"},
                             {"editions/de-cd/manifest.tsv", manifest("priority\t  -3", "de")},
                             {"editions/de-cd/files/TILE.DAT", "de"},
                             {"editions/aa/files/TILE.DAT", "aa"},  // no manifest: ranks last
                             {"LOOSE.256", "beside editions"},
                             {"editions/note.txt", "not an edition"},
                         });
  const vlk::testing::LogCapture log;
  const DataSet set = DataSet::scan(dir.path());
  EXPECT_TRUE(set.imported());
  EXPECT_EQ(set.editions(), (std::vector<std::string>{"de-cd", "us-cd", "aa"}));
  // An unknown edition, or an empty name, gets the number of editions as its rank, here 3, and so
  // sorts behind the known ones.
  EXPECT_EQ(set.edition_rank("us-cd"), 1u);
  EXPECT_EQ(set.edition_rank("zz"), 3u);
  EXPECT_EQ(set.edition_rank(""), 3u);
  EXPECT_EQ(set.edition_language("de-cd"), "de");
  EXPECT_EQ(set.edition_language("us-cd"), "en");  // the CR of the line is removed
  EXPECT_EQ(set.edition_language("aa"), "");
  // Files are ordered by kind, then by upper-case name, then by edition rank, as the three
  // TILE.DAT entries show. X.VOC counts as other because its content lacks the Creative header.
  // LOOSE.256 and note.txt lie outside any edition and are absent.
  EXPECT_EQ(listing(set), (std::vector<std::string>{
                              "t03.x32 [us-cd]:sprite sheet",
                              "TILE.DAT [de-cd]:sprite directory",
                              "TILE.DAT [us-cd]:sprite directory",
                              "TILE.DAT [aa]:sprite directory",
                              "1012.cd [us-cd]:Creative Voice sound",
                              "track02.flac [us-cd]:FLAC track",
                              "T010.X32 [us-cd]:other",
                              "T09.X32 [us-cd]:other",
                              "X.VOC [us-cd]:other",
                          }));
  // Without an edition, find returns the best-ranked copy. File names match in any case, but
  // edition names must match exactly.
  EXPECT_EQ(set.find("tile.dat")->edition, "de-cd");
  EXPECT_EQ(set.find("TILE.DAT", "aa")->edition, "aa");
  EXPECT_EQ(set.find("TILE.DAT", "AA"), nullptr);
  EXPECT_EQ(set.find("LOOSE.256"), nullptr);
  EXPECT_EQ(set.find("T03.X32")->stem(), "T03");
  EXPECT_EQ(set.find("T03.X32")->size, 1u);
  // A file in a subfolder is found by its bare name, while its path keeps the folder.
  EXPECT_EQ(set.find("1012.CD")->path, dir / "editions/us-cd/files/sub/1012.cd");
  EXPECT_EQ(set.count(AssetKind::sound_voc), 1u);
  EXPECT_EQ(set.count(AssetKind::other), 3u);
  // Nine files are in the list, and the three of kind other are not counted as listed assets.
  EXPECT_EQ(log.count("files, 6 listed assets (imported layout)"), 1u);
}

// Edition a has priority 50 throughout. Rank 0 for b therefore means that a number below 50 was
// read from its manifest, and rank 1 that it kept the default of 1000000.
TEST(DataSet, PriorityLines) {
  struct Case {
    std::string manifest;
    std::int32_t rank_of_b;  // edition "b" against "a" with priority 50
    bool warns;
  };
  std::string late = "priority\t1\n";
  for (int i = 0; i < 64; ++i) late = "filler line " + std::to_string(i) + "\n" + late;
  // "12abc" reads as 12, without a warning, so trailing text is ignored. A value with no leading
  // digits or one too large for the type is refused with a warning.
  const std::vector<Case> cases{
      {"priority\t12abc\n", 0, false},
      {"priority\t100\npriority\t7\n", 0, false},   // the later line counts
      {"priority\tx\n", 1, true},                     // keeps 1000000
      {"priority\t\n", 1, true},                       // nothing after the tab
      {"priority\n", 1, false},                         // shorter than 9 characters: skipped
      {"priority\t \n", 1, true},
      {"priority 1\n", 1, false},                      // a blank, not a tab
      {"priority\t99999999999\n", 1, true},
      {"priority\t1\npriority\tx\n", 0, true},       // a bad value keeps the previous one
      {late, 1, false},                                 // the 65th line is not read
  };
  // One python run builds the trees of every case (each run costs a second or more).
  const TempDir dir;
  std::vector<std::pair<std::string, std::string>> files;
  // Every case gets its own numbered data folder, so the editions of one case cannot affect the
  // ranks of another.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    files.push_back({fmt::format("{}/editions/a/manifest.tsv", i), "priority\t50\n"});
    files.push_back({fmt::format("{}/editions/b/manifest.tsv", i), cases[i].manifest});
  }
  build_tree(dir.path(), files);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Made anew for each case, so a warning from an earlier manifest is not counted again.
    const vlk::testing::LogCapture log;
    const DataSet set = DataSet::scan(dir / std::to_string(i));
    EXPECT_EQ(set.edition_rank("b"), static_cast<std::size_t>(cases[i].rank_of_b)) << cases[i].manifest;
    EXPECT_EQ(log.count("is not a number"), cases[i].warns ? 1u : 0u) << cases[i].manifest;
  }
}

// The presence of an editions folder alone decides the layout: it counts as imported even when
// empty. In a plain folder the labels carry no edition, and files in subfolders are listed too.
TEST(DataSet, PlainFolderAndEmptyImport) {
  const TempDir dir;
  dir.write("PLT1.COL", "c");
  dir.write("maps/MAP01/MB.DAT", "m");
  const DataSet set = DataSet::scan(dir.path());
  EXPECT_FALSE(set.imported());
  EXPECT_TRUE(set.editions().empty());
  ASSERT_EQ(set.files().size(), 2u);
  EXPECT_EQ(set.files()[0].label(), "PLT1.COL");
  // With no editions the rank for an unknown name is the edition count, 0, so all plain files rank
  // alike.
  EXPECT_EQ(set.edition_rank(set.files()[0].edition), 0u);

  const TempDir empty;
  fs::create_directories(empty / "editions");
  const DataSet none = DataSet::scan(empty.path());
  EXPECT_TRUE(none.imported());
  EXPECT_TRUE(none.files().empty());
}

// An existing file gives the bare message, while for a missing path the system's reason is added
// after a colon.
TEST(DataSet, NotAFolderThrows) {
  const TempDir dir;
  const auto file = dir.write("file", "x");
  EXPECT_EQ(vlk::testing::error_text([&] { (void)DataSet::scan(file); }),
            "data folder '" + file.string() + "' is not a folder");
  EXPECT_EQ(vlk::testing::error_text([&] { (void)DataSet::scan(dir / "none"); }),
            "data folder '" + (dir / "none").string() + "' is not a folder: No such file or directory");
}

// FIFOs in the data folder must not block the scan: a sound clip name is only opened for a
// regular file, and a manifest that is no regular file reads as missing.
TEST(DataSet, FifosDoNotBlockTheScan) {
  const TempDir dir;
  fs::create_directories(dir / "editions/a/files");
  // Opening a FIFO for reading waits for a writer, and none exists here, so a scan that opened it
  // would hang the test.
  ASSERT_EQ(::mkfifo((dir / "editions/a/manifest.tsv").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "editions/a/files/A.VOC").c_str(), 0600), 0);
  // The link is followed to a character device, which is not a regular file either and would
  // supply bytes without end.
  fs::create_symlink("/dev/zero", dir / "editions/a/files/Z.VOC");
  const DataSet set = DataSet::scan(dir.path());
  // The edition is still listed although its manifest could not be read; only the two sound names
  // are dropped.
  EXPECT_EQ(set.editions(), std::vector<std::string>{"a"});
  EXPECT_TRUE(set.files().empty());
}

}  // namespace
}  // namespace vlk::viewer
