// Fast forward in a headless game of the synthetic edition (the build whose built-in de-cd manifest
// is the synthetic edition's) on a 1200x800 canvas, through the game's own input path: the timer
// pause reached while fast forward runs shows its banner, and Enter closes the new game's pages and
// a broker's message box although the pointer rests beside them (where the panel's hourglass is
// clicked, say), outside the DOS screen's area that a click must hit.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/png_decode.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "../velkor_run.hpp"
#include "imported_cd.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::app::shell_test::run_velkor;
using vlk::app::shell_test::steps_in;
using vlk::app::shell_test::VelkorRun;

// The new game's greeting and its first news page are closed with Enter while the pointer stands
// where the program put it, at the top left beside the 640x480 pages; then the timer pause is
// programmed for 2 April (the window opens at 512,224 on this canvas: "<" twice to the day, "+"
// once, EIN) and the hourglass (1185, 411) starts fast forward.
constexpr const char* kStart = R"({"do":"frames","n":3}
{"do":"key","name":"enter"}
{"do":"frames","n":3}
{"do":"key","name":"enter"}
{"do":"frames","n":3}
{"do":"expect","screen":"map","message_open":false}
)";

constexpr const char* kPauseScript = R"({"do":"open_window","name":"pause_program"}
{"do":"frames","n":2}
{"do":"click","x":540,"y":293}
{"do":"click","x":540,"y":293}
{"do":"click","x":635,"y":293}
{"do":"click","x":660,"y":264}
{"do":"frames","n":2}
{"do":"key","name":"escape"}
{"do":"frames","n":2}
{"do":"click","x":1185,"y":411}
{"do":"frames","n":2}
{"do":"expect","fast_forward":true,"window":"fast_forward_banner"}
{"do":"shot","file":"before.png"}
{"do":"frames","n":600}
{"do":"expect","window":"pause_banner","day":2}
{"do":"shot","file":"reached.png"}
{"do":"key","name":"escape"}
{"do":"frames","n":2}
{"do":"open_window","name":"pause_banner"}
{"do":"frames","n":2}
{"do":"shot","file":"opened.png"}
)";

// After fast forward started, the pointer goes to the left bar; the broker's message that comes
// holds the game until Enter closes it, and fast forward goes on.
constexpr const char* kMessageScript = R"({"do":"click","x":1185,"y":411}
{"do":"frames","n":2}
{"do":"expect","fast_forward":true}
{"do":"move","x":60,"y":700}
{"do":"frames","n":3000}
{"do":"expect","message_open":true,"fast_forward":true}
{"do":"key","name":"enter"}
{"do":"frames","n":3}
{"do":"expect","message_open":false,"fast_forward":true}
)";

struct Played {
  VelkorRun run;
  std::string log;
};

Played play(const vlk::testing::TempDir& dir, const std::string& script) {
  (void)dir.write("ff.jsonl", script);
  Played p;
  p.run = run_velkor({"--headless", "--data", (dir / "D").string(), "--user-dir", (dir / "user").string(),
                      "--new-game", "1", "--window", "1200x800", "--game-script", "ff.jsonl", "--log-file",
                      (dir / "velkor.log").string(), "--log-level", "game_script=info,app=debug"},
                     dir.path());
  if (fs::exists(dir / "velkor.log")) p.log = vlk::testing::read_text(dir / "velkor.log");
  return p;
}

// The RGBA pixels of the box (x, y, w, h) of a canvas picture.
std::vector<std::uint8_t> box_pixels(const fs::path& png_file, int x, int y, int w, int h) {
  const vlk::content::DecodedPng png = vlk::content::decode_png(vlk::testing::read_file(png_file),
                                                                png_file.filename().string(), {0, 0, 4096u * 4096u});
  EXPECT_TRUE(png.true_colour());
  EXPECT_EQ(png.image.width, 1200u);
  std::vector<std::uint8_t> out;
  for (int row = y; row < y + h; ++row) {
    const std::size_t at = 4 * (static_cast<std::size_t>(row) * png.image.width + static_cast<std::size_t>(x));
    out.insert(out.end(), png.rgba.begin() + static_cast<std::ptrdiff_t>(at),
               png.rgba.begin() + static_cast<std::ptrdiff_t>(at + 4 * static_cast<std::size_t>(w)));
  }
  return out;
}

TEST(SyntheticFastForward, TimerPauseBannerShowsInTheFrameThePauseIsReached) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const VelkorRun imported = vlk::app::shell_test::import_synthetic_with_velkor(dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  const std::string script = std::string(kStart) + kPauseScript;
  const Played p = play(dir, script);
  ASSERT_EQ(p.run.exit_code, 0) << p.run.err << p.log;
  EXPECT_NE(p.log.find("ff.jsonl: all " + std::to_string(steps_in(script)) + " steps ran"), std::string::npos);
  ASSERT_NE(p.log.find("programmed pause reached at 001-04-02"), std::string::npos) << p.log;

  // Once the pause holds the game nothing is drawn again until the player answers, so the last
  // frame before the picture is the frame the pause was reached in. Its banner box holds the
  // pixels of the banner opened on its own, which the map under it did not hold before.
  std::smatch at;
  const std::string log = p.log;
  ASSERT_TRUE(std::regex_search(log, at, std::regex("T6\\.FMT window 15 at (\\d+),(\\d+)"))) << p.log;
  const int x = std::stoi(at[1]), y = std::stoi(at[2]);
  constexpr int kW = 448, kH = 40;  // the banner's size, centred on the canvas
  const std::vector<std::uint8_t> banner = box_pixels(dir / "opened.png", x, y, kW, kH);
  EXPECT_NE(box_pixels(dir / "before.png", x, y, kW, kH), banner) << "the banner's box showed the banner already";
  EXPECT_EQ(box_pixels(dir / "reached.png", x, y, kW, kH), banner)
      << "the frame the pause was reached in does not show the banner";
}

TEST(SyntheticFastForward, EnterClosesPagesAndMessagesWhereverThePointerRests) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const VelkorRun imported = vlk::app::shell_test::import_synthetic_with_velkor(dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  const std::string script = std::string(kStart) + kMessageScript;
  const Played p = play(dir, script);
  ASSERT_EQ(p.run.exit_code, 0) << p.run.err << p.log;
  EXPECT_NE(p.log.find("ff.jsonl: all " + std::to_string(steps_in(script)) + " steps ran"), std::string::npos);
  // The message closed was a broker's, shown under fast forward.
  EXPECT_NE(p.log.find("event 12 "), std::string::npos) << p.log;
}

}  // namespace
