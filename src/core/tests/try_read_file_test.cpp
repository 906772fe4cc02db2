
/*
 * Checks that try_read_file returns the whole content of a regular file within a byte limit, and
 * otherwise an error whose reason, action and path are compared exactly. Each test builds its
 * files, links and special files in its own TempDir.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <vlk/core/files.hpp>
#include <vlk/testing/support.hpp>

namespace {

namespace fs = std::filesystem;
using vlk::files::Links;
using vlk::files::try_read_file;
using vlk::testing::TempDir;

TEST(FilesTryReadFile, ReadsARegularFileWithinTheLimitWhole) {
  const TempDir dir;
  const fs::path file = dir.write("a.json", std::string_view("{\"x\": 1}"));
  // The limit is inclusive: the text is exactly 8 bytes long.
  const auto read = try_read_file(file, 8);
  ASSERT_TRUE(read) << read.error().reason();
  EXPECT_EQ(*read, "{\"x\": 1}");
  // Zero bytes are not more than a limit of 0, so an empty file is a success.
  EXPECT_TRUE(try_read_file(dir.write("empty", std::string_view()), 0));
}

TEST(FilesTryReadFile, GivesTheRefusalOfWhatIsNoRegularFileWithinTheLimit) {
  const TempDir dir;
  const fs::path big = dir.write("big", std::string(9, 'x'));
  fs::create_directories(dir / "folder");
  // Opening a FIFO for reading normally blocks until a writer comes, so a plain open would hang
  // the test here.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_symlink(big, dir / "link");
  struct Case {
    fs::path path;
    Links links;
    std::string reason;
  };
  for (const Case& c :
       {Case{big, Links::follow, "9 bytes, more than 8"},
        Case{dir / "folder", Links::follow, "a folder, not a regular file"},
        Case{dir / "fifo", Links::follow, "a FIFO, not a regular file"},
        Case{dir / "zero", Links::follow, "a device, not a regular file"},
        Case{dir / "link", Links::refuse, "a symbolic link"}, Case{dir / "absent", Links::follow, "missing"}}) {
    const auto read = try_read_file(c.path, 8, c.links);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error().reason(), c.reason) << c.path;
    // Only the size refusal says "cannot read"; the others say "cannot open".
    EXPECT_EQ(read.error().action(), c.reason.ends_with("more than 8") ? "cannot read" : "cannot open") << c.path;
    EXPECT_EQ(read.error().path(), c.path);
    EXPECT_EQ(read.missing(), c.reason == "missing") << c.path;
  }
  // A link to a file within the limit is read when links are followed.
  const fs::path small = dir.write("small", std::string_view("ok"));
  fs::create_symlink(small, dir / "small-link");
  const auto linked = try_read_file(dir / "small-link", 8);
  ASSERT_TRUE(linked) << linked.error().what();
  EXPECT_EQ(*linked, "ok");
}

}  // namespace
