// The map editor as the game program starts it: `velkor --editor` headless with its picture and
// its errors, and the title menu's map editor item handing the window to the editor with the
// game's graphics and maps.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <vlk/app/user_data.hpp>
#include <vlk/editor_ui/shell/run.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "game_folder.hpp"
#include "shell/startup.hpp"
#include "velkor_run.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using shell_test::run_velkor;

const std::vector<std::string> kSoftware{"SDL_RENDER_DRIVER=software"};

// The colours of a picture as "r,g,b,a" words, read by ImageMagick.
std::set<std::string> colours(const fs::path& png) {
  const auto r = testing::run("convert " + testing::shell_quote(png.string()) + " -format %c histogram:info:-");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::set<std::string> out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const auto open = line.find('(');
    const auto close = line.find(')', open);
    if (open != std::string::npos && close != std::string::npos) out.insert(line.substr(open + 1, close - open - 1));
  }
  return out;
}

TEST(EditorProgram, HeadlessShotIsABlankMapInThePreviewPalette) {
  testing::require_tools({"pngcheck", "convert"});
  const testing::TempDir dir;
  const auto run = run_velkor({"--editor", "--headless", "--frames", "3", "--shot", "m.png", "--user-dir", "T"},
                              dir.path(), kSoftware);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("editor ends after 3 frames"), std::string::npos) << run.err;
  const auto check = testing::run("pngcheck -v " + testing::shell_quote((dir / "m.png").string()));
  ASSERT_EQ(check.exit_code, 0) << check.out;
  // Colour type 6 at 8 bits a sample is what pngcheck calls 32-bit RGB+alpha; the canvas is the
  // logical 640 x 480.
  EXPECT_NE(check.out.find("640 x 480 image, 32-bit RGB+alpha"), std::string::npos) << check.out;
  EXPECT_EQ(colours(dir / "m.png"), (std::set<std::string>{"0,0,0,255", "70,120,60,255", "96,150,80,255"}));
}

TEST(EditorProgram, UnreadableStartFolderEndsWithOneAndNoPicture) {
  const testing::TempDir dir;
  const auto run = run_velkor({"--editor", (dir / "missing").string(), "--headless", "--frames", "3", "--shot", "m.png",
                               "--user-dir", "T"},
                              dir.path(), kSoftware);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_FALSE(fs::exists(dir / "m.png"));
}

TEST(EditorProgram, WindowShotWithoutFramesWarnsAndTheRunGoesOn) {
  const testing::TempDir dir;
  const std::string script = "{\"do\": \"frames\", \"n\": 2}\n";
  testing::write_file(dir / "s.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  const auto run = run_velkor({"--editor", "--headless", "--window-shot", "w.png", "--editor-script", "s.jsonl",
                               "--user-dir", "T"},
                              dir.path(), kSoftware);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("--window-shot w.png needs --frames: no window picture is written"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("script ends (1 of 1 steps)"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir / "w.png"));
}

TEST(EditorProgram, TitleMenuItemHandsTheWindowToTheEditorWithTheGamesData) {
  const shell_test::StartKit kit;
  ASSERT_TRUE(kit.make_user_dirs());
  Options o = kit.options();
  o.frames = 5;
  o.press = {171};
  const auto known = kit.folder.known();
  int calls = 0;
  GameStartHooks hooks{known, {}};
  hooks.editor = [&](platform::Window& window, const editor_ui::EditorResources& r, const editor_ui::EditorConfig& c,
                     const editor_ui::RunOptions& run) {
    ++calls;
    EXPECT_FALSE(r.preview) << "the game's graphics, not the preview set";
    EXPECT_EQ(r.maps.size(), 2u);
    EXPECT_TRUE(c.can_return_to_title);
    EXPECT_NE(run.closed_by_user, nullptr);
    return editor_ui::run_editor(window, r, c, run);
  };
  const testing::LogCapture log;
  AfterGame after;
  EXPECT_EQ(run_game(o, kit.dirs, true, "velkor", after, hooks), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log.count("map editor requested from the title menu"), 1u);
  EXPECT_EQ(log.count("map editor from the title menu"), 1u);
  EXPECT_EQ(log.count("editor ends after 5 frames"), 1u);
}

}  // namespace
}  // namespace vlk::app
