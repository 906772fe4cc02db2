/*
 * Tests the layered, case-insensitive lookup of game files on real folders made in a temporary
 * directory. Each test first writes files, then builds a layer, which lists its folder at
 * construction, and then either queries the layer directly or mounts it in a Vfs. The layer
 * answers to exact names only; the Vfs folds letter case, filters by content class and lets later
 * mounts win. Reads report failure as a returned text, so a false result means success, while a
 * bad folder or a null layer throws.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/content/vfs.hpp>
#include <vlk/testing/support.hpp>

using namespace vlk::content;
using vlk::testing::error_text;
using vlk::testing::LogCapture;
using vlk::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// The files must be written before this call, because the layer takes its list of names when it is
// constructed. `sub` serves as both the layer's id and its folder below `dir`, so one folder can
// be mounted several times under different labels.
std::shared_ptr<const FolderLayer> folder_layer(const TempDir& dir, const std::string& sub, const std::string& label) {
  return std::make_shared<const FolderLayer>(sub, label, dir / sub);
}

// Keeps the order of the input, so comparing the result also checks how list() sorts.
std::vector<std::string> paths_of(const std::vector<VfsFile>& files) {
  std::vector<std::string> paths;
  for (const VfsFile& f : files) paths.push_back(f.path);
  return paths;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

// Class 2 is given to paths below maps/, rules/ and scripts/ in any letter case, class 1 to
// everything else. The slash is required: "MAPS/" gives 2 but "MAPS" gives 1. The values are also
// the bits of the mount mask.
TEST(ContentClass, OnlyTheFirstComponentFollowedByASlashCounts) {
  const struct {
    const char* path;
    std::uint8_t cls;
  } cases[] = {
      {"MAPS/", 2},       {"maps/a", 2},  {"rules/a.json", 2}, {"Scripts/x.lua", 2}, {"MAPS", 1},
      {"MAPSX/a", 1},     {"a/MAPS/b", 1}, {"sprites/a.png", 1}, {"", 1},             {"/maps/a", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(content_class_of(c.path), c.cls) << c.path;
  // Only ASCII letters are folded; the two bytes above 0x7f must come through unchanged.
  EXPECT_EQ(vfs_key("maps/Map99/mb.dat\xc3\xa4"), "MAPS/MAP99/MB.DAT\xc3\xa4");
}

TEST(Vfs, FindsAPathInAnyLetterCaseButNoOtherSpelling) {
  TempDir dir;
  dir.write("mod/maps/map99/MB.DAT", "map");
  Vfs vfs;
  vfs.mount(folder_layer(dir, "mod", "mod"), 3);
  for (const char* path : {"maps/map99/MB.DAT", "MAPS/MAP99/mb.dat", "Maps/Map99/Mb.Dat"}) {
    const auto found = vfs.find(path);
    ASSERT_TRUE(found) << path;
    // The result carries the spelling on disk, not the one asked for, since the layer below
    // compares names exactly.
    EXPECT_EQ(found->path, "maps/map99/MB.DAT");
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(vfs.read(*found, bytes));
    EXPECT_EQ(text_of(bytes), "map");
  }
  // Letter case is the only difference a lookup forgives: dot components, backslashes, a leading
  // slash and doubled slashes are not normalised away.
  for (const char* path : {"./maps/map99/MB.DAT", "maps\\map99\\MB.DAT", "/maps/map99/MB.DAT", "maps//map99/MB.DAT"}) {
    EXPECT_FALSE(vfs.find(path)) << path;
  }
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(vfs.read(VfsFile{}, bytes), "no layer");
  EXPECT_EQ(error_text([&] { vfs.mount(nullptr, 3); }), "Vfs::mount: no layer");
  // The refused mount must leave nothing behind, so the count is still that of the one file
  // mounted above.
  EXPECT_EQ(vfs.size(), 1u);
}

TEST(Vfs, MaskDecidesWhichClassesALayerServes) {
  TempDir dir;
  dir.write("mod/maps/x/MB.DAT", "m");
  dir.write("mod/sprites/a.png", "s");
  // Bit 1 lets the sprite through and bit 2 the map file. With mask 0 the layer stays mounted but
  // serves neither.
  for (const std::uint8_t mask : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{0}}) {
    SCOPED_TRACE(int{mask});
    Vfs vfs;
    vfs.mount(folder_layer(dir, "mod", "mod"), mask);
    EXPECT_EQ(vfs.find("sprites/A.PNG").has_value(), (mask & 1) != 0);
    EXPECT_EQ(vfs.find("maps/x/mb.dat").has_value(), (mask & 2) != 0);
    std::vector<std::string> expected;
    if ((mask & 2) != 0) expected.push_back("maps/x/MB.DAT");
    if ((mask & 1) != 0) expected.push_back("sprites/a.png");
    EXPECT_EQ(paths_of(vfs.list("")), expected);
  }
}

// Needs a file system that tells letter case apart, since one/ holds two names that differ only in
// case.
TEST(Vfs, MountLineNamesTheClassesAndCountsKeysOnce) {
  TempDir dir;
  dir.write("one/a.txt", "lower");
  dir.write("one/A.TXT", "upper");
  for (int i = 0; i < 7; ++i) dir.write("two/f" + std::to_string(i), "x");
  dir.write("two/maps/m", "x");
  // The capture has to exist before the first mount, because the lines checked below are logged by
  // mount itself.
  LogCapture log;
  Vfs vfs;
  auto one = folder_layer(dir, "one", "first");
  vfs.mount(one, 3);
  vfs.mount(folder_layer(dir, "two", "second"), 0);
  vfs.mount(folder_layer(dir, "two", "third"), 2);
  vfs.mount(folder_layer(dir, "two", "fourth"), 1);
  // Both files in one/ have the key A.TXT, so the line counts 1. The counts ignore the mask: two/
  // has seven f files and maps/m, which gives 8 in each of its three lines.
  EXPECT_EQ(log.count("VFS layer 0: first (1 files, cosmetic + game)"), 1u);
  EXPECT_EQ(log.count("VFS layer 1: second (8 files, )"), 1u);
  EXPECT_EQ(log.count("VFS layer 2: third (8 files, game)"), 1u);
  EXPECT_EQ(log.count("VFS layer 3: fourth (8 files, cosmetic)"), 1u);
  // Both spellings are on disk; the one that sorts first (upper case) is the only one seen.
  EXPECT_EQ(one->files(), (std::vector<std::string>{"A.TXT", "a.txt"}));
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(vfs.read(*vfs.find("a.txt"), bytes));
  EXPECT_EQ(text_of(bytes), "upper");
  // A mask-0 layer never answers.
  EXPECT_EQ(vfs.find_all("f1").size(), 1u);
  // f1 is of class 1. Layer 1 has mask 0 and layer 2 has mask 2, so only layer 3, with mask 1, can
  // answer.
  EXPECT_EQ(vfs.find_all("f1").front().layer_index, 3u);
}

TEST(Vfs, UpperLayerHidesTheLowerOne) {
  TempDir dir;
  dir.write("low/pictures/t.png", "low");
  dir.write("low/pictures/only_low.png", "low");
  dir.write("low/MAP/x", "x");
  dir.write("low/maps/m/MB.DAT", "x");
  dir.write("high/Pictures/T.png", "high");
  Vfs vfs;
  vfs.mount(folder_layer(dir, "low", "low"), 3);
  vfs.mount(folder_layer(dir, "high", "high"), 3);
  const auto found = vfs.find("pictures/t.png");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, "Pictures/T.png");
  EXPECT_EQ(found->layer_index, 1u);
  // find_all gives the hidden copies too, topmost layer first, each with its own layer's spelling.
  const auto all = vfs.find_all("PICTURES/T.PNG");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].layer_index, 1u);
  EXPECT_EQ(all[1].layer_index, 0u);
  EXPECT_EQ(all[1].path, "pictures/t.png");
  const auto pictures = vfs.list("pictures");
  // The order follows the case-folded key: ONLY_LOW.PNG comes before T.PNG. Sorting by the
  // spelling on disk would put "Pictures/T.png" first, as 'P' is below 'p' in ASCII.
  EXPECT_EQ(paths_of(pictures), (std::vector<std::string>{"pictures/only_low.png", "Pictures/T.png"}));
  EXPECT_EQ(pictures[1].layer_index, 1u);
  // MAP lists nothing of MAPS/; the spellings of one folder list alike.
  EXPECT_EQ(paths_of(vfs.list("MAP")), (std::vector<std::string>{"MAP/x"}));
  for (const char* folder : {"maps", "maps/", "MAPS//"}) {
    EXPECT_EQ(paths_of(vfs.list(folder)), (std::vector<std::string>{"maps/m/MB.DAT"})) << folder;
  }
  // Five files were written, but the two t.png share one key, so four remain.
  EXPECT_EQ(vfs.list("").size(), 4u);
  EXPECT_TRUE(Vfs().list("").empty());
}

TEST(FolderLayer, ListsRegularFilesOnlyAndNeverThroughLinks) {
  TempDir dir;
  dir.write("root/a.txt", "a");
  dir.write("root/empty", "");
  dir.write("outside/secret", "s");
  dir.write("outside/sub/deep", "d");
  fs::create_symlink(dir / "outside/secret", dir / "root/link_file");
  fs::create_directory_symlink(dir / "outside/sub", dir / "root/link_dir");
  ASSERT_EQ(::mkfifo((dir / "root/fifo").c_str(), 0600), 0);
  const FolderLayer layer("id", "label", dir / "root");
  EXPECT_EQ(layer.files(), (std::vector<std::string>{"a.txt", "empty"}));
  // Starts with stale bytes to show that reading an empty file clears the buffer.
  std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_FALSE(layer.read("empty", bytes));
  EXPECT_TRUE(bytes.empty());
  // These fail at the lookup in the layer's list, before any open: links and the FIFO were not
  // listed, letter case must match, and paths leading out of the root are not names in it.
  for (const char* path : {"link_file", "../outside/secret", "A.TXT", "fifo", "/etc/passwd"}) {
    EXPECT_EQ(layer.read(path, bytes), std::string("label has no file ") + path);
  }
  // The name stays in the list after the file is gone, so the failure now comes from the open and
  // has a different text.
  fs::remove(dir / "root/a.txt");
  EXPECT_EQ(layer.read("a.txt", bytes), "cannot open " + (dir / "root/a.txt").string() + ": missing");
  EXPECT_EQ(error_text([&] { FolderLayer("i", "l", dir / "root/empty"); }), (dir / "root/empty").string() + " is not a folder");
  EXPECT_EQ(error_text([&] { FolderLayer("i", "l", dir / "missing"); }), (dir / "missing").string() + " is not a folder");
}

TEST(FolderLayer, FileSwappedAfterTheWalkIsRefusedNotFollowedOrWaitedOn) {
  TempDir dir;
  dir.write("outside/secret", "secret");
  dir.write("root/sub/file", "mine");
  dir.write("root/pipe", "mine");
  dir.write("root/d/x", "mine");
  // Built before the swaps, so every name below is already listed and the check made at open time
  // is what has to refuse it.
  const FolderLayer layer("id", "label", dir / "root");
  std::vector<std::uint8_t> bytes;
  // The file itself becomes a link.
  fs::remove(dir / "root/sub/file");
  fs::create_symlink(dir / "outside/secret", dir / "root/sub/file");
  EXPECT_EQ(layer.read("sub/file", bytes), "cannot open " + (dir / "root/sub/file").string() + ": a symbolic link");
  // A folder on the way becomes a link to a folder that holds a file of that name.
  fs::remove_all(dir / "root/d");
  // The link's target must hold a file named x; otherwise following the link would fail as well
  // and the test would prove nothing.
  dir.write("outside/x", "secret");
  fs::create_directory_symlink(dir / "outside", dir / "root/d");
  EXPECT_EQ(layer.read("d/x", bytes), "cannot open " + (dir / "root/d/x").string() + ": a symbolic link");
  // The file becomes a pipe with no writer: refused at once instead of blocking.
  fs::remove(dir / "root/pipe");
  ASSERT_EQ(::mkfifo((dir / "root/pipe").c_str(), 0600), 0);
  EXPECT_EQ(layer.read("pipe", bytes), "cannot open " + (dir / "root/pipe").string() + ": a FIFO, not a regular file");
  EXPECT_NE(text_of(bytes), "secret");
}

TEST(DataLayer, MergesEditionsInPriorityOrderAndMovesMapFolders) {
  TempDir dir;
  dir.write("data/editions/a/files/T6.FMT", "a");
  dir.write("data/editions/b/files/T6.FMT", "b");
  dir.write("data/editions/b/files/map07/mb.dat", "map");
  dir.write("data/editions/b/files/SOUND/click.voc", "voc");
  dir.write("data/editions/b/files/MAP1/x.dat", "x");
  dir.write("data/editions/b/files/maps/y.dat", "y");
  dir.write("data/editions/c/notfiles", "c");
  const DataLayer plain(dir / "data", nullptr);
  EXPECT_EQ(plain.id(), "base");
  EXPECT_EQ(plain.label(), "game data (" + (dir / "data").string() + ")");
  // Folders are flattened and names upper-cased, except that a MAPnn folder goes below maps/. So
  // SOUND/click.voc becomes CLICK.VOC and map07/mb.dat becomes maps/MAP07/MB.DAT, while MAP1 and
  // maps are not such folders and lose their names. Edition c has no files folder and adds
  // nothing.
  EXPECT_EQ(plain.files(), (std::vector<std::string>{"CLICK.VOC", "T6.FMT", "X.DAT", "Y.DAT", "maps/MAP07/MB.DAT"}));
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(plain.read("T6.FMT", bytes));
  EXPECT_EQ(text_of(bytes), "a");
  // The layer's name is turned back into the real path with its spelling on disk, which may differ
  // in both folder and case.
  EXPECT_EQ(plain.disk_path("maps/MAP07/MB.DAT"), dir / "data/editions/b/files/map07/mb.dat");
  EXPECT_FALSE(plain.disk_path("t6.fmt"));

  EditionDb db;
  Edition a;
  a.id = "a";
  a.priority = 20;
  Edition b;
  b.id = "b";
  b.priority = 10;
  db.add(a);
  db.add(b);
  // The lower priority number wins: b with 10 now comes before a with 20, reversing the result
  // without a database.
  const DataLayer ranked(dir / "data", &db);
  EXPECT_FALSE(ranked.read("T6.FMT", bytes));
  EXPECT_EQ(text_of(bytes), "b");
}

TEST(DataLayer, FolderWithoutEditionsIsAPlainFolder) {
  TempDir dir;
  dir.write("game/editions/c/readme", "r");
  dir.write("game/MAP01/MB.DAT", "1");
  dir.write("game/map02/mr.dat", "2");
  dir.write("game/MAPS/z.dat", "z");
  dir.write("game/lower.txt", "low");
  dir.write("game/SUB/X.DAT", "sub");
  dir.write("game/X.DAT", "top");
  const auto layer = std::make_shared<const DataLayer>(dir / "game", nullptr);
  // editions/ holds no files folder here, so the whole tree is taken as one plain folder and even
  // editions/c/readme appears, as README. Seven files give six names because both X.DAT flatten to
  // the same one.
  EXPECT_EQ(layer->files(), (std::vector<std::string>{"LOWER.TXT", "README", "X.DAT", "Z.DAT", "maps/MAP01/MB.DAT",
                                                      "maps/MAP02/MR.DAT"}));
  std::vector<std::uint8_t> bytes;
  // SUB/X.DAT sorts before X.DAT and wins.
  EXPECT_FALSE(layer->read("X.DAT", bytes));
  EXPECT_EQ(text_of(bytes), "sub");
  // The layer knows the file only as LOWER.TXT, even though the disk has it in lower case; the
  // mount below adds the case folding.
  EXPECT_EQ(layer->read("lower.txt", bytes), layer->label() + " has no file lower.txt");
  Vfs vfs;
  vfs.mount(layer, 3);
  const auto found = vfs.find("Lower.Txt");
  ASSERT_TRUE(found);
  EXPECT_FALSE(vfs.read(*found, bytes));
  EXPECT_EQ(text_of(bytes), "low");
  EXPECT_TRUE(vfs.find("maps/map02/MR.DAT"));
  EXPECT_EQ(error_text([&] { DataLayer(dir / "game/X.DAT", nullptr); }), (dir / "game/X.DAT").string() + " is not a folder");
}

// The prefix may be in any letter case, but exactly two digits must follow: MAP1 has one too few
// and MAP001 one too many.
TEST(DataLayer, MapFolderNamesAreMapAndTwoDigits) {
  for (const char* yes : {"MAP00", "map99", "Map07"}) EXPECT_TRUE(is_map_folder_name(yes)) << yes;
  for (const char* no : {"MAP1", "MAP001", "MAPS", "MAPxx", "MA P1", ""}) EXPECT_FALSE(is_map_folder_name(no)) << no;
}
