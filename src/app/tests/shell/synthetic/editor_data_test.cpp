// The map editor over imported data in the build whose built-in de-cd manifest is the synthetic CD
// edition's (scripts/test.sh, build-synthetic/): `velkor --data <imported CD> --editor` draws with
// the game's graphics and offers the data's maps in its Open dialog; a map folder without the
// editor's sidecar (as velkor-fixture-map writes one) opens read-only, and Save asks for Save as.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "imported_cd.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::shell_quote;

bool logged(const std::string& err, const std::string& text) { return err.find(text) != std::string::npos; }

TEST(SyntheticEditor, ImportedDataGivesTheGamesGraphicsAndMapsAndAMapWithoutSidecarIsReadOnly) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const fs::path data = dir / "data";
  ASSERT_EQ(vlk::app::shell_test::import_synthetic_cd(dir / "kit", data), 0);
  const fs::path map = dir / "FIXMAP";
  ASSERT_EQ(vlk::testing::run(shell_quote(VLK_FIXTURE_MAP) + " " + shell_quote(map.string()) + " >/dev/null 2>&1").exit_code,
            0);
  ASSERT_FALSE(fs::exists(map / "map.json")) << "the tool writes no sidecar";

  const std::string script = "{\"do\": \"frames\", \"n\": 2}\n{\"do\": \"key\", \"key\": \"s\", \"ctrl\": true}\n";
  vlk::testing::write_file(dir / "s.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  const auto run = vlk::app::shell_test::run_velkor({"--data", data.string(), "--editor", map.string(), "--headless",
                                                     "--user-dir", "T", "--editor-script", "s.jsonl"},
                                                    dir.path(), {"SDL_RENDER_DRIVER=software"});
  // Ctrl+S on the read-only map opens Save as, which the script does not answer: nothing is
  // saved, and the script fails with why.
  ASSERT_EQ(run.exit_code, 1) << run.err;
  EXPECT_TRUE(logged(run.err, "-> the save needs a name: the map is an original and read-only")) << run.err;
  EXPECT_TRUE(logged(run.err, "game graphics")) << run.err;
  EXPECT_FALSE(logged(run.err, "preview graphics")) << run.err;
  EXPECT_TRUE(logged(run.err, "map editor with the game's graphics; the Open dialog offers ")) << run.err;
  EXPECT_FALSE(logged(run.err, "the Open dialog offers 0 maps")) << run.err;
  EXPECT_TRUE(logged(run.err, "(original map: read-only)")) << run.err;
  EXPECT_TRUE(logged(run.err, "save: original map is read-only - Save as needed")) << run.err;
  EXPECT_TRUE(logged(run.err, "script ends (2 of 2 steps)")) << run.err;
}

}  // namespace
