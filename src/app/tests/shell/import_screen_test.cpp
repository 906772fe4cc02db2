#include <vlk/app/import_screen.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/png_decode.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "velkor_run.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using shell_test::run_velkor;
using vlk::testing::LogCapture;
using vlk::testing::TempDir;
using vlk::testing::shell_quote;

TEST(ImportScreenRules, TypedPathTable) {
  struct Case {
    std::string text;
    std::optional<fs::path> path;
  };
  const std::vector<Case> cases{
      {"  \"/x/y\"  ", fs::path("/x/y")},
      {"\t/games/cd.iso\t", fs::path("/games/cd.iso")},
      {"/a b/c", fs::path("/a b/c")},
      {"\"\"", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"\"/with \"inner\" quotes\"", fs::path("/with \"inner\" quotes")},
  };
  for (const Case& c : cases) EXPECT_EQ(import_screen::typed_source(c.text), c.path) << "'" << c.text << "'";
}

TEST(ImportScreenRules, SourcesAreAddedOnce) {
  std::vector<fs::path> sources;
  const LogCapture log;
  EXPECT_TRUE(import_screen::add_source(sources, "/media/cdrom"));
  EXPECT_FALSE(import_screen::add_source(sources, "/media/cdrom"));
  EXPECT_FALSE(import_screen::add_source(sources, ""));
  EXPECT_TRUE(import_screen::add_source(sources, "/games/t6"));
  EXPECT_EQ(sources, (std::vector<fs::path>{"/media/cdrom", "/games/t6"}));
  EXPECT_EQ(log.count("import source added: /media/cdrom"), 1u);
  EXPECT_EQ(log.count("import source added: "), 2u);
}

TEST(ImportScreenRules, ProgressBarLabel) {
  EXPECT_EQ(import_screen::progress_label(0, 0), "0 %  (0 / 0 MB)");
  EXPECT_EQ(import_screen::progress_fraction(5, 0), 0.0F);
  EXPECT_EQ(import_screen::progress_label(1048575, 2097152), "50 %  (0 / 2 MB)");
  EXPECT_EQ(import_screen::progress_label(2, 3), "67 %  (0 / 0 MB)");
  EXPECT_EQ(import_screen::progress_label(3145728, 3145728), "100 %  (3 / 3 MB)");
  EXPECT_FLOAT_EQ(import_screen::progress_fraction(1, 4), 0.25F);
}

TEST(ImportScreen, HeadlessFramesWriteTheShot) {
  vlk::testing::require_tools({"pngcheck", "identify"});
  TempDir dir;
  const auto run = run_velkor({"--headless", "--user-dir", "U", "--frames", "5", "--shot", "s.png"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(vlk::testing::contains_pattern(run.err, "{*}: import screen {n}x{n} written to s.png")) << run.err;
  vlk::testing::sh("pngcheck -q " + shell_quote((dir / "s.png").string()));
  // The picture has the window's size: the automatic size on the dummy display.
  const std::string size = vlk::testing::sh("identify -format '%wx%h' " + shell_quote((dir / "s.png").string()));
  EXPECT_TRUE(vlk::testing::contains_pattern(run.err, "{*}window " + size + " points{*}")) << size << "\n" << run.err;
  EXPECT_NE(run.err.find("import screen " + size + " written to s.png"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "U" / "data"));  // nothing was imported
  // A headless run has no display to wait for: its frames come as fast as they can.
  EXPECT_NE(run.err.find("import screen: 5 frames, 0 pacer sleeps"), std::string::npos) << run.err;

  // The screen speaks the settings' language.
  for (const std::string language : {"de", "en"}) {
    dir.write("U/velkor.json", R"({"language": ")" + language + R"("})");
    const auto spoken = run_velkor({"--headless", "--user-dir", "U", "--frames", "2"}, dir.path());
    EXPECT_NE(spoken.err.find("first-run import screen in " + language + ", target"), std::string::npos) << spoken.err;
  }
  fs::remove(dir / "U" / "velkor.json");

  // Without a shot the frames still end the screen; the run ends normally.
  const auto plain = run_velkor({"--headless", "--user-dir", "U", "--frames", "3"}, dir.path());
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(plain.err.find("written to"), std::string::npos);
}

// The import screen of a 1280x800 window for the player folder `user`, as an RGBA picture.
content::DecodedPng screen_of(const TempDir& dir, const std::string& user, const std::string& shot) {
  const auto run =
      run_velkor({"--headless", "--user-dir", user, "--window", "1280x800", "--frames", "5", "--shot", shot}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return content::decode_png(vlk::testing::read_file(dir / shot), shot, {0, 0, std::uint64_t{4096} * 4096});
}

TEST(ImportScreen, LongTargetPathWrapsInsideA1280x800Window) {
  TempDir dir;
  // A target of about 230 characters, wider than the 160 that a 1280-pixel line holds.
  std::string long_user = "U";
  for (int i = 0; i < 9; ++i) long_user += "/a_rather_long_folder_name_" + std::to_string(i);
  const content::DecodedPng plain = screen_of(dir, "U", "short.png");
  const content::DecodedPng wrapped = screen_of(dir, long_user, "long.png");
  ASSERT_EQ(plain.image.width, 1280u);
  ASSERT_EQ(wrapped.image.width, 1280u);
  ASSERT_EQ(plain.image.height, wrapped.image.height);
  // Between the panel's content edge (its width less the padding) and its border nothing is
  // written: the long line wraps there, as the short one ends before it.
  for (std::uint32_t y = 0; y < wrapped.image.height; ++y) {
    for (std::uint32_t x = 1273; x < 1279; ++x) {
      const std::size_t at = 4 * (std::size_t{y} * 1280 + x);
      for (std::size_t c = 0; c < 3; ++c)
        ASSERT_EQ(wrapped.rgba[at + c], plain.rgba[at + c]) << "text beyond the right edge at " << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace vlk::app
