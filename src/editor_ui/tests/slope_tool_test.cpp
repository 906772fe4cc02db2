// The rail and road tools' slope mode through the editor shell, as docs/editor.md tells a user to
// lay a ramp: a track dragged on the flat land of a new blank map, the arrow chosen along it and a
// click on the first cell past its end (lower left, lower right) or the fourth (upper left, upper
// right). Other clicks are refused with the reason the status line gives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <vlk/editor_ui/shell/shell.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/trackwork.hpp>

#include "shell_kit.hpp"

namespace vlk::editor_ui {
namespace {

using render::Point;

constexpr const char* kNoTrackEnd =
    "Refused: No track end leads into the slope. Choose the arrow along the track and click past its end: on the "
    "fourth cell for upper left or upper right, on the first for lower left or lower right.";
constexpr const char* kNoRoadEnd =
    "Refused: No road end leads into the slope. Choose the arrow along the road and click past its end: on the fourth "
    "cell for upper left or upper right, on the first for lower left or lower right.";
constexpr const char* kNotFree =
    "Refused: The slope's four cells are not free: no track, road, building or ground above the slope may lie there. "
    "A slope to the upper left or right ends on the clicked cell, one to the lower left or right starts on it.";
constexpr const char* kNoSlope = "Refused: There is no slope here.";

// The direction of a slope variant (1..4), from its low end to its high end.
int direction_of(int variant) { return 2 * variant - 1; }

Point step(Point c, int d, int n) {
  const sim::transport::Tables& tables = shell_kit::game_resources().tables.transport;
  for (int i = 0; i < n; ++i) {
    const sim::transport::Cell next = sim::transport::neighbour(tables, c.x, c.y, d);
    c = {next.x, next.y};
  }
  return c;
}

struct SlopeCase {
  const char* what;
  Tool tool;
  int track_dir;  // the direction the track is dragged in; -1 for none
  int variant;
  int past_end;  // the clicked cell, in steps along the track from its end (0: the end itself)
  int level;     // the working level; -1 for the surface
  bool remove;
  const char* refusal;  // the status line of a refused click; nullptr when the slope is laid
};

TEST(SlopeClicks, LayWhereTheGuideSaysOrSayWhyNot) {
  const Point start{40, 60};
  const std::vector<SlopeCase> cases{
      {"rail to the lower right, first cell past the end", Tool::rail, 5, 3, 1, -1, false, nullptr},
      {"rail to the lower left, first cell past the end", Tool::rail, 3, 2, 1, -1, false, nullptr},
      {"rail to the upper left, fourth cell past the end", Tool::rail, 1, 1, 4, -1, false, nullptr},
      {"rail to the upper right, fourth cell past the end", Tool::rail, 7, 4, 4, -1, false, nullptr},
      {"rail at working level 3, the track's level", Tool::rail, 5, 3, 1, 3, false, nullptr},
      {"road to the lower right, first cell past the end", Tool::road, 5, 3, 1, -1, false, nullptr},
      {"road to the upper left, fourth cell past the end", Tool::road, 1, 1, 4, -1, false, nullptr},
      {"rail to the upper left, first cell past the end", Tool::rail, 1, 1, 1, -1, false, kNotFree},
      {"rail to the lower right, on the end itself", Tool::rail, 5, 3, 0, -1, false, kNotFree},
      {"rail to the lower right, arrow against the track", Tool::rail, 5, 1, 1, -1, false, kNoTrackEnd},
      {"rail to the lower right, arrow across the track", Tool::rail, 5, 2, 1, -1, false, kNoTrackEnd},
      {"rail to the lower right, working level below the track", Tool::rail, 5, 3, 1, 0, false, kNoTrackEnd},
      {"rail on free land", Tool::rail, -1, 3, 0, -1, false, kNoTrackEnd},
      {"road on free land", Tool::road, -1, 3, 0, -1, false, kNoRoadEnd},
      {"removing where no slope lies", Tool::rail, -1, 3, 0, -1, true, kNoSlope},
  };
  for (const SlopeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EditorConfig config;
    config.lang = Lang::en;
    EditorShell shell(shell_kit::game_resources(), std::move(config));
    shell.new_blank(1);
    shell.set_tool(c.tool);
    Point end = start;
    if (c.track_dir >= 0) {
      end = step(start, c.track_dir, 6);
      ASSERT_TRUE(shell.transport_drag(start, end, false)) << shell.status();
    }
    TransportSettings& settings = shell.transport_tool().settings();
    (c.tool == Tool::road ? settings.road : settings.rail) = TrackMode::slope;
    settings.slope_variant = c.variant;
    shell.set_working_level(c.level < 0 ? std::nullopt : std::optional<std::int32_t>(c.level));
    const int d = direction_of(c.variant);
    const Point click = step(end, c.track_dir >= 0 ? c.track_dir : d, c.past_end);
    const bool laid = shell.transport_click(click, c.remove);
    if (c.refusal != nullptr) {
      EXPECT_FALSE(laid);
      EXPECT_EQ(shell.status(), c.refusal);
      continue;
    }
    ASSERT_TRUE(laid) << shell.status();
    // Four slope pieces at the track's level 3 on the four cells past the end, climbing from
    // position 0 at the cell next to the end to position 3 at the fourth.
    const sim::transport::Network& net = shell.document()->network();
    const int slope_kind = c.tool == Tool::road ? 8 : 4;
    for (int i = 1; i <= 4; ++i) {
      const Point cell = step(end, c.track_dir, i);
      EXPECT_EQ(sim::transport::track_kind(net.tables, net.map.track_sprite(cell.x, cell.y, 3)), slope_kind)
          << "cell " << i << " (" << cell.x << ", " << cell.y << ")";
      EXPECT_EQ(static_cast<int>(net.map.height_flags(cell.x, cell.y)), i - 1)
          << "cell " << i << " (" << cell.x << ", " << cell.y << ")";
    }
  }
}

// The guide's way over a rise and down again: a ramp up from a track's end, the track dragged on
// from the ramp's top at working level 4 (on supports), a ramp down at that track's end with the
// arrow pointing back along it, clicked at the surface on the first cell past the end (upper
// left), and the track dragged on at the surface from the ramp's bottom cell. A train running to
// the lower right finds a piece to run on in every cell, at the level the guide says.
TEST(SlopeClicks, CarryATrackUpAndDownAgainAsTheGuideSays) {
  EditorConfig config;
  config.lang = Lang::en;
  EditorShell shell(shell_kit::game_resources(), std::move(config));
  shell.new_blank(1);
  shell.set_tool(Tool::rail);
  TransportSettings& settings = shell.transport_tool().settings();
  const int d = 5;  // lower right
  const Point start{40, 60};
  const Point end = step(start, d, 6);
  ASSERT_TRUE(shell.transport_drag(start, end, false)) << shell.status();
  settings.rail = TrackMode::slope;
  settings.slope_variant = 3;  // rising to the lower right
  ASSERT_TRUE(shell.transport_click(step(end, d, 1), false)) << shell.status();
  const Point top = step(end, d, 4);
  settings.rail = TrackMode::track;
  shell.set_working_level(4);
  const Point raised_end = step(top, d, 6);
  ASSERT_TRUE(shell.transport_drag(top, raised_end, false)) << shell.status();
  settings.rail = TrackMode::slope;
  settings.slope_variant = 1;  // rising to the upper left, back toward the raised track
  shell.set_working_level(std::nullopt);
  ASSERT_TRUE(shell.transport_click(step(raised_end, d, 1), false)) << shell.status();
  const Point bottom = step(raised_end, d, 4);
  settings.rail = TrackMode::track;
  ASSERT_TRUE(shell.transport_drag(bottom, step(bottom, d, 3), false)) << shell.status();

  const sim::transport::Network& net = shell.document()->network();
  struct Expect {
    int from;  // steps from the start
    int to;
    int level;
    int kind;  // 1 rail, 4 rail slope
  };
  const int e = 6;  // the first track's end
  const int t = e + 4;  // the first ramp's top
  const int r = t + 6;  // the raised track's end
  for (const Expect& x : std::vector<Expect>{{0, e, 3, 1},
                                             {e + 1, t, 3, 4},
                                             {t + 1, r, 4, 1},
                                             {r + 1, r + 4, 3, 4},
                                             {r + 5, r + 7, 3, 1}}) {
    for (int i = x.from; i <= x.to; ++i) {
      const Point c = step(start, d, i);
      const std::uint8_t piece = net.map.track_sprite(c.x, c.y, x.level);
      EXPECT_EQ(sim::transport::track_kind(net.tables, piece), x.kind)
          << "step " << i << " (" << c.x << ", " << c.y << ") level " << x.level;
      EXPECT_NE(sim::transport::route_next(net.tables, 0, piece, d), -1)
          << "step " << i << " (" << c.x << ", " << c.y << ") level " << x.level << ": no way on to the lower right";
    }
  }
  EXPECT_EQ(static_cast<int>(net.map.height_flags(step(start, d, r + 1).x, step(start, d, r + 1).y)), 3)
      << "the ramp down starts at its top, next to the raised track";
  EXPECT_EQ(static_cast<int>(net.map.height_flags(step(start, d, r + 4).x, step(start, d, r + 4).y)), 0);
}

}  // namespace
}  // namespace vlk::editor_ui
