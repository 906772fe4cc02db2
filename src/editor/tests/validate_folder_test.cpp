#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "validate_kit.hpp"

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;
using testkit::describe;
using testkit::messages;

// The 13 map files of a zero-filled set at their sizes, as the save layer writes a map folder.
fs::path map_folder(const testing::TempDir& dir, const std::string& name = "MAP01") {
  const fs::path folder = dir / name;
  save::IoReport report;
  save::SaveSet(save::SetKind::map).write(folder, save::WriteKind::map_folder, report);
  EXPECT_TRUE(report.ok()) << report.summary();
  return folder;
}

TEST(ValidateFolder, RightMapFolderGivesNothing) {
  testing::TempDir dir;
  const fs::path folder = map_folder(dir);
  EXPECT_FALSE(fs::exists(folder / "VELKOR.JSON"));
  const std::vector<Finding> findings = validate_folder(folder);
  EXPECT_TRUE(findings.empty()) << describe(findings);
}

TEST(ValidateFolder, PathThatIsNoFolderGivesOneFinding) {
  testing::TempDir dir;
  const fs::path file = dir.write("MB.DAT", std::vector<std::uint8_t>(16384));
  for (const fs::path& path : {file, dir / "nothing", dir / "MB.DAT" / "below"}) {
    const std::vector<Finding> findings = validate_folder(path);
    ASSERT_EQ(findings.size(), 1u) << describe(findings);
    EXPECT_EQ(findings[0], (Finding{"F-FOLDER-FILES", Severity::error, -1, -1, log::path_str(path) + " is not a folder"}));
  }
}

TEST(ValidateFolder, FileOfTheWrongSize) {
  testing::require_tools({"truncate"});
  testing::TempDir dir;
  const fs::path folder = map_folder(dir);
  ASSERT_EQ(testing::run("truncate -s 16383 " + testing::shell_quote((folder / "MB.DAT").string())).exit_code, 0);
  ASSERT_EQ(testing::run("truncate -s 7169 " + testing::shell_quote((folder / "AV.DAT").string())).exit_code, 0);
  const std::vector<Finding> findings = validate_folder(folder);
  EXPECT_EQ(messages(findings), (std::vector<std::string>{"MB.DAT has 16383 bytes, expected 16384",
                                                           "AV.DAT has 7169 bytes, expected 7168"}));
  for (const Finding& f : findings) EXPECT_EQ(f.severity, Severity::error);
}

TEST(ValidateFolder, EventFileMakesASave) {
  testing::TempDir dir;
  const fs::path folder = map_folder(dir);
  dir.write("MAP01/CI.DAT", std::vector<std::uint8_t>(3));
  std::vector<Finding> findings = validate_folder(folder);
  EXPECT_EQ(messages(findings), (std::vector<std::string>{"CI.DAT has 3 bytes, expected 149", "CE.DAT is missing",
                                                           "CJ.DAT is missing"}));
  // A link to nothing is an entry as well, and counts as a missing file.
  fs::remove(folder / "CI.DAT");
  fs::create_symlink(dir / "nowhere", folder / "CJ.DAT");
  findings = validate_folder(folder);
  EXPECT_EQ(messages(findings),
            (std::vector<std::string>{"CI.DAT is missing", "CE.DAT is missing", "CJ.DAT is missing"}));
}

// Each file is matched by the name the game reads, exactly: a file in another letter case is
// missing, and only a regular file counts.
TEST(ValidateFolder, NamesMatchExactlyAndLowerCaseFilesAreMissing) {
  testing::TempDir dir;
  const fs::path folder = map_folder(dir);
  fs::rename(folder / "AV.DAT", folder / "av.dat");
  fs::rename(folder / "DC.DAT", folder / "Dc.Dat");
  fs::remove(folder / "SB.DAT");
  fs::create_directory(folder / "SB.DAT");
  const std::vector<Finding> findings = validate_folder(folder);
  EXPECT_EQ(messages(findings),
            (std::vector<std::string>{"DC.DAT is missing", "SB.DAT is missing", "AV.DAT is missing"}));
}

TEST(ValidateFolder, CatalogueExtensionIsAnError) {
  testing::TempDir dir;
  const fs::path folder = map_folder(dir);
  dir.write("MAP01/VELKOR.JSON", R"({"format":"velkor-save","version":2,"catalogue":{"format":1,"rows":600}})");
  std::vector<Finding> findings = validate_folder(folder);
  ASSERT_EQ(findings.size(), 1u) << describe(findings);
  EXPECT_EQ(findings[0], (Finding{"R-UNLIMITED-CATALOGUE", Severity::error, -1, -1,
                                  "VELKOR.JSON holds the remake-only catalogue extension (600 DB rows): the original "
                                  "lists this folder as an empty slot"}));
  // A sidecar without the section, or one that is no JSON, gives nothing.
  for (const char* text : {R"({"format":"velkor-save","version":2,"map":{}})", "{not json"}) {
    dir.write("MAP01/VELKOR.JSON", text);
    findings = validate_folder(folder);
    EXPECT_TRUE(findings.empty()) << text << "\n" << describe(findings);
  }
}

}  // namespace
}  // namespace vlk::editor
