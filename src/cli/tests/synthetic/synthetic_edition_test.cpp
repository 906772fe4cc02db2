// End-to-end tests of the build whose built-in de-cd manifest is the synthetic CD edition's
// (scripts/test.sh configures it in build-synthetic/). There the synthetic program file is a
// known build, and velkor-cli recognises the synthetic CD without --editions.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/edition.hpp>
#include <vlk/content/fixtures.hpp>
#include <vlk/formats/exe_layout.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>
#include <vlk/world/exe_tables.hpp>

#include "../cli_run.hpp"

namespace fs = std::filesystem;

// Makes a synthetic CD in a temporary folder and checks that this build knows it from its built-in
// data alone. The first test compares the built-in edition with the one the fixture made, looks up
// the program file's layout and lets identify judge each form of the CD; the second imports the CD
// through its cue sheet and looks at the result and the files written. No run passes --editions,
// so recognition has to come from the built-in manifest.
TEST(SyntheticBuild, EmbedsTheSyntheticEditionAndItsProgramFile) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const auto cd = vlk::content::fixtures::make_synthetic_cd(dir.path());
  const vlk::content::EditionDb db = vlk::content::EditionDb::builtin();
  // Must stop the test on null, as the next line dereferences the same lookup.
  ASSERT_NE(db.find("de-cd"), nullptr);
  EXPECT_EQ(*db.find("de-cd"), cd.edition);
  EXPECT_EQ(db.editions().size(), 1u);  // the six others are placeholders

  const std::vector<std::uint8_t> exe = vlk::testing::read_file(cd.folder / "HD/_.EXE");
  EXPECT_TRUE(vlk::world::is_supported_exe(exe));
  EXPECT_EQ(vlk::formats::find_exe_layout(exe)->id, "de-cd");

  // The image, the cue sheet and the plain folder must each be enough for a complete import.
  for (const fs::path& source : {cd.iso, cd.cue, cd.folder}) {
    const vlk_cli_test::CliRun run = vlk_cli_test::run_cli({"identify", source.string()}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << source << "\n" << run.out << run.err;
    EXPECT_TRUE(run.out.ends_with("result:  complete, can be imported\n")) << run.out;
  }
  const vlk_cli_test::CliRun cue = vlk_cli_test::run_cli({"identify", cd.cue.string()}, dir.path());
  EXPECT_TRUE(vlk::testing::contains_pattern(cue.out, "audio:   12 of 12 tracks match the reference")) << cue.out;
}

TEST(SyntheticBuild, ImportsTheCueBinWithTheBuiltInManifest) {
  vlk::testing::require_tools({"xorriso", "sox", "jq"});
  vlk::testing::TempDir dir;
  const auto cd = vlk::content::fixtures::make_synthetic_cd(dir.path());
  const vlk_cli_test::CliRun run = vlk_cli_test::run_cli(
      {"import", "--source", cd.cue.string(), "--target", (dir / "data").string(), "--silent"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  // With --silent the standard output is the JSON result itself; it is saved as a file for jq to
  // read.
  const std::string doc = dir.write("result.json", run.out).string();
  // Joins the music source and the number of audio entries into one line, so a single comparison
  // covers both.
  EXPECT_EQ(vlk::testing::run("jq -r '.music + \" \" + (.editions[0].audio | length | tostring)' " +
                              vlk::testing::shell_quote(doc))
                .out,
            "cd-audio:de-cd 12\n");
  EXPECT_TRUE(fs::is_regular_file(dir / "data/import.json"));
  // There are 12 audio entries and yet a track13, so the file numbers do not count the audio
  // tracks from 1.
  EXPECT_TRUE(fs::is_regular_file(dir / "data/editions/de-cd/audio/track13.flac"));
}
