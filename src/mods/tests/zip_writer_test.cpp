/*
 * Writes packages to temporary folders and reads them back, with Info-ZIP's tools as an
 * independent judge beside ZipArchive. The success tests look at order, compression and content;
 * the failure tests check the error text, the log line and that the target folder stays clean.
 * write_zip returns a reason on failure and nothing on success, so EXPECT_FALSE marks a good
 * write. build_zip returns the archive's bytes instead and reports its error through a parameter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/mods/zip_reader.hpp>
#include <vlk/mods/zip_writer.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::mods {
namespace {

using vlk::testing::sh;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(WriteZip, ToolsAndReaderAcceptTheArchive) {
  vlk::testing::require_tools({"unzip", "zipinfo"});
  TempDir dir;
  const std::string text(5000, 'r');
  // The names are deliberately unsorted, and one file is empty, so order and the handling of empty
  // data both show in the result.
  const std::vector<ZipFile> files = {{"mod.json", bytes("{\"id\":\"m\"}")},
                                      {"maps/MAP01/MB.DAT", bytes(text)},
                                      {"empty.txt", {}},
                                      {"a.json", bytes("[]")}};
  EXPECT_FALSE(write_zip(dir / "out.zip", files));
  const std::string zip = shell_quote((dir / "out.zip").string());
  sh("unzip -tq " + zip);
  const std::string listing = sh("zipinfo " + zip);
  // The entries appear in the order given, not sorted, and every one is deflated.
  const auto at = [&](std::string_view name) { return listing.find(std::string(name) + "\n"); };
  EXPECT_LT(at("mod.json"), at("maps/MAP01/MB.DAT"));
  EXPECT_LT(at("maps/MAP01/MB.DAT"), at("empty.txt"));
  EXPECT_LT(at("empty.txt"), at("a.json"));
  // find gives npos, the largest value, for a missing name. With a.json known to be present, the
  // three comparisons above also prove that the names before it were found.
  EXPECT_EQ(at("a.json") != std::string::npos, true) << listing;
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n') >= 6, true);
  std::size_t deflated = 0;
  // defX is how zipinfo marks deflate at maximum compression; the count of four includes the empty
  // file.
  for (std::size_t p = listing.find("defX"); p != std::string::npos; p = listing.find("defX", p + 1)) ++deflated;
  EXPECT_EQ(deflated, 4u) << listing;

  std::vector<PackageError> errors;
  const auto archive = ZipArchive::open_file(dir / "out.zip", PackageLimits{}, errors);
  ASSERT_TRUE(archive.is_open());
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(archive.entries().size(), 4u);
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(archive.read_all(*archive.find("maps/MAP01/MB.DAT"), out));
  EXPECT_EQ(std::string(out.begin(), out.end()), text);
  // The vector still holds 5000 bytes from the read before, so an empty result shows that read_all
  // replaces the old content.
  EXPECT_FALSE(archive.read_all(*archive.find("empty.txt"), out));
  EXPECT_TRUE(out.empty());
  // Nothing else is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WriteZip, FailuresLeaveNoFile) {
  TempDir dir;
  struct Case {
    std::vector<ZipFile> files;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, "the finished zip buffer is empty"},
      {{{"../x.json", {}}}, "cannot add '../x.json' to the zip: path traversal ('..' component)"},
      {{{"tool.exe", {}}}, "cannot add 'tool.exe' to the zip: file type not allowed in mod packages"},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case keeps the count at one, so a message logged twice would fail.
    vlk::testing::LogCapture log;
    EXPECT_EQ(write_zip(dir / "out.zip", c.files).value_or(""), c.error);
    EXPECT_EQ(log.count("zip " + (dir / "out.zip").string() + ": " + c.error), 1u);
  }
  const auto dup = write_zip(dir / "out.zip", {{"a.json", {}}, {"a.json", {}}});
  ASSERT_TRUE(dup);
  EXPECT_TRUE(dup->starts_with("cannot add 'a.json' to the zip: ")) << *dup;
  // This covers the failures above together: neither the target nor a temporary file may remain.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // The parent folders do not exist, and the write reports that instead of creating them.
  const auto missing = dir / "no/such/out.zip";
  EXPECT_EQ(write_zip(missing, {{"a.json", {}}}).value_or(""), "cannot write '" + missing.string() + "': No such file or directory");
}

TEST(WriteZip, ReplacesAnExistingFileWhole) {
  TempDir dir;
  // The old file is much larger than the new zip, so leftover bytes behind the new content would
  // show in the size check below.
  dir.write("out.zip", std::string(100000, 'o'));
  EXPECT_FALSE(write_zip(dir / "out.zip", {{"a.json", bytes("1")}}));
  std::vector<PackageError> errors;
  const auto archive = ZipArchive::open_file(dir / "out.zip", PackageLimits{}, errors);
  ASSERT_TRUE(archive.is_open());
  EXPECT_EQ(archive.entries().size(), 1u);
  EXPECT_LT(std::filesystem::file_size(dir / "out.zip"), 1000u);
}

TEST(BuildZip, KeepsErrorTextOnSuccess) {
  std::string error = "untouched";
  const auto zip = build_zip({{"README", bytes("hi")}}, error);
  ASSERT_TRUE(zip);
  // The error text is left alone on success, so callers must test the returned value and not the
  // string.
  EXPECT_EQ(error, "untouched");
  // A zip with entries begins with the letters PK of its first local header.
  EXPECT_EQ((*zip)[0], 'P');
}

}  // namespace
}  // namespace vlk::mods
