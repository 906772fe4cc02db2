/*
 * Runs read_bounded_file on real files in a temporary folder: a regular file no larger than the
 * limit comes back whole, and everything else fails with an exact reason text.
 */
#include <vlk/core/bounded_file.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

namespace {

namespace fs = std::filesystem;
using vlk::FileLinks;
using vlk::read_bounded_file;
using vlk::testing::TempDir;

TEST(BoundedFile, ReadsARegularFileWithinTheLimitWhole) {
  const TempDir dir;
  const fs::path file = dir.write("a.json", std::string_view("{\"x\": 1}"));
  // The text is exactly 8 bytes long, so this also pins the limit as inclusive.
  const auto read = read_bounded_file(file, 8);
  ASSERT_TRUE(read) << read.reason;
  EXPECT_EQ(*read.bytes, "{\"x\": 1}");
  EXPECT_TRUE(read_bounded_file(dir.write("empty", std::string_view()), 0));
}

TEST(BoundedFile, RefusesWhatIsNoRegularFileWithinTheLimit) {
  const TempDir dir;
  const fs::path big = dir.write("big", std::string(9, 'x'));
  fs::create_directories(dir / "folder");
  // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  // The target is itself over the limit, so the reason "a symbolic link" shows that the link is
  // refused before its target's size counts.
  fs::create_symlink(big, dir / "link");
  struct Case {
    fs::path path;
    FileLinks links;
    std::string reason;
  };
  for (const Case& c :
       {Case{big, FileLinks::follow, "9 bytes, more than 8"},
        Case{dir / "folder", FileLinks::follow, "a folder, not a regular file"},
        Case{dir / "fifo", FileLinks::follow, "a FIFO, not a regular file"},
        Case{dir / "zero", FileLinks::follow, "a device, not a regular file"},
        Case{dir / "link", FileLinks::refuse, "a symbolic link"}, Case{dir / "absent", FileLinks::follow, "missing"}}) {
    const auto read = read_bounded_file(c.path, 8, c.links);
    EXPECT_FALSE(read) << c.path;
    EXPECT_EQ(read.reason, c.reason) << c.path;
    EXPECT_EQ(read.missing, c.reason == "missing") << c.path;
  }
  // A link to a file within the limit is read when links are followed.
  const fs::path small = dir.write("small", std::string_view("ok"));
  fs::create_symlink(small, dir / "small-link");
  // The call relies on the default link mode; value_or turns a failed read into a mismatch instead
  // of dereferencing an empty optional.
  EXPECT_EQ(read_bounded_file(dir / "small-link", 8).bytes.value_or(""), "ok");
}

}  // namespace
