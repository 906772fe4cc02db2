/*
 * Tests that a folder is replaced as a whole or left as it was. FolderReplacer gives out a staging
 * folder, the tests fill it with put, carry_over brings in what the target has and the staging
 * lacks, and commit puts the result in the target's place. The braces around a replacer matter:
 * its destructor runs at the closing one, and the checks after it look at what remains on disk.
 * The last test also calls files::swap_in_folder directly, with a target that is a plain file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/formats/replace_folder.hpp>
#include <vlk/formats/write_file.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::formats {
namespace {

namespace fs = std::filesystem;

using testing::tree;

// Sorted because directory_iterator gives entries in no set order. The listing is one level deep,
// so a staging or set-aside folder left beside a target shows up as an extra name.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Makes the parent folders first, so a test can stage a nested file such as maps/new/map.json in
// one call.
void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(FolderReplacer, CommitSwapsInTheNewContentAndKeepsWhatItLacks) {
  testing::TempDir dir;
  const fs::path target = dir / "MAP01";
  // Each entry takes a different way through the swap. AV.DAT and maps/new/map.json are staged, so
  // the new text wins; av.dat differs from a staged name only in case and is dropped; NOTES.TXT,
  // LINK and maps/old are carried over; CI.DAT is turned down by the filter.
  dir.write("MAP01/AV.DAT", "old av");
  dir.write("MAP01/av.dat", "old variant");
  dir.write("MAP01/NOTES.TXT", "notes");
  dir.write("MAP01/CI.DAT", "stale");
  dir.write("MAP01/maps/old/map.json", "old map");
  dir.write("MAP01/maps/new/map.json", "replaced");
  dir.write("outside.txt", "outside");
  fs::create_symlink(dir / "outside.txt", target / "LINK");
  {
    FolderReplacer replacer(target);
    EXPECT_EQ(replacer.staging().parent_path(), dir.path());
    put(replacer.staging() / "AV.DAT", "new av");
    put(replacer.staging() / "maps" / "new" / "map.json", "new map");
    // Must come after the puts, since what is already staged decides what is carried over, and
    // before commit, which makes the staging folder the target.
    replacer.carry_over([](std::string_view path) { return path != "CI.DAT"; });
    replacer.commit();
  }
  const std::map<std::string, std::string> expected = {
      {"AV.DAT", "new av"},
      {"NOTES.TXT", "notes"},
      {"LINK", "-> " + (dir / "outside.txt").string()},
      {"maps", "<dir>"},
      {"maps/new", "<dir>"},
      {"maps/new/map.json", "new map"},
      {"maps/old", "<dir>"},
      {"maps/old/map.json", "old map"},
  };
  // LINK is expected as a link with its old destination, not as a copy of the file it points to.
  EXPECT_EQ(tree(target), expected);
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"MAP01", "outside.txt"})) << "nothing left beside it";
  EXPECT_EQ(testing::read_text(dir / "outside.txt"), "outside");
}

// A target whose name is near the longest a folder entry may have (255 bytes) is written and
// replaced as any other: the staging and the set-aside names beside it stay within the limit.
TEST(FolderReplacer, TargetWithANameOfUpTo255BytesIsReplaced) {
  // Leaves 10, 5 and 0 bytes for a suffix, so at 255 the neighbour names cannot be the target's
  // name plus an ending.
  for (const std::size_t length : {245U, 250U, 255U}) {
    SCOPED_TRACE(length);
    testing::TempDir dir;
    const fs::path target = dir / std::string(length, 'm');
    // The first pass commits where no target exists yet, the second replaces the folder the first
    // one made.
    for (const char* text : {"first", "second"}) {
      FolderReplacer replacer(target);
      EXPECT_LE(replacer.staging().filename().string().size(), 255U);
      put(replacer.staging() / "AV.DAT", text);
      replacer.commit();
      EXPECT_EQ(testing::read_text(target / "AV.DAT"), text);
    }
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{std::string(length, 'm')})) << "nothing left beside it";
  }
}

TEST(FolderReplacer, WithoutCommitTheTargetStaysAndNothingIsLeft) {
  testing::TempDir dir;
  dir.write("MAP02/AV.DAT", "old");
  const auto before = tree(dir / "MAP02");
  {
    FolderReplacer replacer(dir / "MAP02");
    put(replacer.staging() / "AV.DAT", "half");
    replacer.carry_over([](std::string_view) { return true; });
  }
  EXPECT_EQ(tree(dir / "MAP02"), before);
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"MAP02"});

  // Parents made for a new target go again when nothing is committed.
  {
    FolderReplacer replacer(dir / "a" / "b" / "MAP03");
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
  }
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"MAP02"});
  {
    // With the trailing slash std::filesystem sees an empty last component, yet the folder written
    // must still be MAP03.
    FolderReplacer replacer(dir / "a" / "b" / "MAP03/");
    put(replacer.staging() / "AV.DAT", "first");
    replacer.commit();
  }
  EXPECT_EQ(testing::read_text(dir / "a" / "b" / "MAP03" / "AV.DAT"), "first");
  EXPECT_EQ(names(dir / "a" / "b"), std::vector<std::string>{"MAP03"});
}

TEST(FolderReplacer, PipesAreNotKeptAndFilesAreNeverSwappedForFolders) {
  testing::TempDir dir;
  dir.write("MAP04/AV.DAT", "old");
  ASSERT_EQ(::mkfifo((dir / "MAP04" / "PIPE").c_str(), 0600), 0);
  {
    FolderReplacer replacer(dir / "MAP04");
    EXPECT_NE(testing::error_text<FormatError>([&] {
                replacer.carry_over([](std::string_view) { return true; });
              }).find("cannot keep PIPE: a device, pipe or socket cannot be kept"),
              std::string::npos);
  }
  // Compares names only, since opening a pipe for reading waits until a writer comes.
  EXPECT_EQ(names(dir / "MAP04"), (std::vector<std::string>{"AV.DAT", "PIPE"}));

  dir.write("file", "a file");
  fs::create_directory(dir / "staged");
  EXPECT_NE(testing::error_text<files::FileError>([&] {
              files::swap_in_folder(dir / "staged", dir / "file", dir / "aside");
            }).find("cannot put the new folder in place: it is not a folder"),
            std::string::npos);
  EXPECT_EQ(testing::read_text(dir / "file"), "a file");
}

}  // namespace
}  // namespace vlk::formats
