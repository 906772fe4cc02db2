// The bench report and the last-frame pictures.
#include "shell/bench_log.hpp"

#include <gtest/gtest.h>

#include <string>

#include <vlk/content/png_decode.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::app {
namespace {

const render::Presentation kWhere{{640, 480}, {0, 0, 1280, 960}, 2, false};
const std::string kHead =
    "bench: {} frames, canvas 640x480 at zoom 2 -> 1280x960 pixels, game speed 40\n"
    "part         avg ms    p95 ms    max ms\n";

std::string head(std::size_t n) {
  std::string h = kHead;
  h.replace(h.find("{}"), 2, std::to_string(n));
  return h;
}

TEST(BenchLogReport, WithoutRecordsHoldsOnlyTheHeaders) {
  EXPECT_EQ(BenchLog{}.report(kWhere, 40), head(0));
}

TEST(BenchLogReport, OneRecordFillsEveryColumnWithItsValue) {
  BenchLog log;
  log.add({1.5, 2, 0.25, 3, 4, 10.75});
  EXPECT_EQ(log.report(kWhere, 40), head(1) +
                                        "sim           1.500     1.500     1.500\n"
                                        "map           2.000     2.000     2.000\n"
                                        "ui            0.250     0.250     0.250\n"
                                        "convert       3.000     3.000     3.000\n"
                                        "present       4.000     4.000     4.000\n"
                                        "total        10.750    10.750    10.750\n");
}

// The first frame makes its screen's buffers: it is counted in the header and reported on a line
// of its own, but kept out of the parts' figures.
TEST(BenchLogReport, FirstFrameStandsApartFromTheFigures) {
  BenchLog log;
  log.add_first({0, 0, 0, 40, 150, 213.5});
  EXPECT_EQ(log.report(kWhere, 40),
            head(1) + "first       213.500  (convert 40.000, present 150.000; not in the figures above)\n");
  log.add({1.5, 2, 0.25, 3, 4, 10.75});
  EXPECT_EQ(log.size(), 2U);
  EXPECT_EQ(log.report(kWhere, 40),
            head(2) +
                "sim           1.500     1.500     1.500\n"
                "map           2.000     2.000     2.000\n"
                "ui            0.250     0.250     0.250\n"
                "convert       3.000     3.000     3.000\n"
                "present       4.000     4.000     4.000\n"
                "total        10.750    10.750    10.750\n"
                "first       213.500  (convert 40.000, present 150.000; not in the figures above)\n");
}

// Twenty records in shuffled order: the 95th percentile is the 19th smallest value (index 18).
TEST(BenchLogReport, TwentyRecordsTakeTheNineteenthSmallestAsP95) {
  BenchLog log;
  for (int i = 0; i < 20; ++i) {
    const double v = (i * 7) % 20 + 1;  // 1..20, each once
    log.add({v, 2 * v, 0, 0, 0, 100 - v});
  }
  const std::string report = log.report(kWhere, 40);
  EXPECT_NE(report.find("sim          10.500    19.000    20.000\n"), std::string::npos) << report;
  EXPECT_NE(report.find("map          21.000    38.000    40.000\n"), std::string::npos) << report;
  EXPECT_NE(report.find("total        89.500    98.000    99.000\n"), std::string::npos) << report;
  EXPECT_TRUE(report.starts_with(head(20)));
}

// Frames above the counted range (65.535 ms) keep their own values: the percentile, the average
// and the largest value come out exact when they fall among them.
TEST(BenchLogReport, LongFramesKeepTheirValues) {
  BenchLog log;
  for (int i = 0; i < 18; ++i) log.add({0.001, 0, 0, 0, 0, 1});
  log.add({0, 0, 0, 0, 0, 250.125});
  log.add({0, 0, 0, 0, 0, 70.5});
  const std::string report = log.report(kWhere, 40);
  EXPECT_NE(report.find("total        16.931    70.500   250.125\n"), std::string::npos) << report;
  EXPECT_NE(report.find("sim           0.001     0.001     0.001\n"), std::string::npos) << report;
}

// A long run: a million frames, the 95th percentile at the microsecond.
TEST(BenchLogReport, MillionFramesGiveThePercentileByTheMicrosecond) {
  BenchLog log;
  for (int i = 0; i < 1'000'000; ++i) log.add({0, 0, 0, 0, 0, (i % 1000) * 0.01});
  ASSERT_EQ(log.size(), 1'000'000u);
  const std::string report = log.report(kWhere, 40);
  // Values 0.00 .. 9.99 ms, a thousand frames each: the 950,000th smallest is 9.49 ms.
  EXPECT_NE(report.find("total         4.995     9.490     9.990\n"), std::string::npos) << report;
}

TEST(OpaquePng, AlphaZeroCanvasIsWrittenOpaqueAndLeftUnchanged) {
  const testing::TempDir dir;
  render::Rgba32Image picture{{3, 2}, std::vector<std::uint8_t>(24, 0), 12};
  for (std::size_t i = 0; i < 24; i += 4) picture.bytes[i] = static_cast<std::uint8_t>(10 * i);
  const auto before = picture.bytes;
  ASSERT_EQ(write_opaque_png(dir / "a.png", picture), "");
  EXPECT_EQ(picture.bytes, before);
  const auto decoded = content::decode_png(testing::read_file(dir / "a.png"), "a.png", {0, 0, 100});
  ASSERT_EQ(decoded.image.width, 3u);
  ASSERT_EQ(decoded.image.height, 2u);
  for (std::size_t i = 0; i < 24; i += 4) {
    EXPECT_EQ(decoded.rgba[i], 10 * i);
    EXPECT_EQ(decoded.rgba[i + 3], 255);
  }
}

TEST(OpaquePng, MissingFolderGivesThePathFirst) {
  const testing::TempDir dir;
  const auto path = dir / "nope" / "a.png";
  const render::Rgba32Image picture{{1, 1}, {1, 2, 3, 4}, 4};
  const std::string error = write_opaque_png(path, picture);
  EXPECT_TRUE(error.starts_with(path.string() + ": ")) << error;
  EXPECT_GT(error.size(), path.string().size() + 2);
}

}  // namespace
}  // namespace vlk::app
