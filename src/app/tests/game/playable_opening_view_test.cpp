// The synthetic edition's playable map (MAP01) opens on both its towns and the line's open land
// between them, on the canvas of a 1280x800 window and on the smaller one of a first start on a
// 1920x1080 monitor (960x540: full screen at zoom 2): every cell of the rail corridor lies whole in
// the map view of the game's first frames, and so does at least half of each town.
#include <optional>

#include <gtest/gtest.h>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/content/fixtures.hpp>
#include <vlk/content/synthetic_map.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/testing/support.hpp>

#include "../playable_kit.hpp"
#include "game_kit.hpp"

namespace vlk::app {
namespace {

namespace cf = content::fixtures;

bool town_ground(std::uint8_t sprite) {
  return sprite == cf::ground::kHouses || sprite == cf::ground::kApartments || sprite == cf::ground::kShops ||
         sprite == cf::ground::kOffices;
}

TEST(PlayableOpeningView, ShowsBothTownsAndTheLineBetweenThem) {
  testing::TempDir dir;
  const MapEntry map = playable_kit::write_playable_entry(dir / "MAP01");
  for (const render::Size canvas : {render::Size{1280, 800}, render::Size{960, 540}}) {
    SCOPED_TRACE(std::to_string(canvas.w) + "x" + std::to_string(canvas.h));
    game_kit::GameDriver g(game_kit::quiet_settings(), game_kit::with_maps({map}, &playable_kit::synthetic_tables()));
    ASSERT_TRUE(g.started);
    g.d.set_canvas_size(canvas);
    g.d.frames(2);
    const std::optional<render::MapViewport> view = g.app().window_context().map_viewport();
    ASSERT_TRUE(view);
    const render::Rect shown = g.app().layout().map_view;
    const int level = playable_kit::kGround;
    const auto diamond = [&](int x, int y) {
      return render::cell_diamond(*view, tools::flat_heights(), {x, y + 6 - 2 * level}, tools::kPlaneLevel);
    };

    for (const sim::transport::Cell& c : cf::playable_line()) {
      const render::Diamond d = diamond(c.x, c.y);
      bool whole = true;
      for (const render::Point& corner : d.corner) whole = whole && shown.contains(corner);
      EXPECT_TRUE(whole) << "line cell (" << c.x << ", " << c.y << ") not whole in the opening view";
    }

    // The towns east of the river: the southern one west of column 38, the northern one from it on,
    // both north of the fields. A town cell shows when the middle of its diamond does.
    const sim::transport::MapLayers& layers = g.session().network()->map;
    int cells[2] = {0, 0};
    int in_view[2] = {0, 0};
    for (int y = 0; y < 72; ++y) {
      for (int x = cf::playable::kRiverX + 3; x < 128; ++x) {
        if (!town_ground(layers.cell_sprite(x, y, level))) continue;
        const int town = x < 38 ? 0 : 1;
        ++cells[town];
        if (shown.contains(game_kit::diamond_middle(diamond(x, y)))) ++in_view[town];
      }
    }
    for (int town = 0; town < 2; ++town) {
      SCOPED_TRACE(town == 0 ? "southern town" : "northern town");
      EXPECT_GT(cells[town], 100);
      EXPECT_GE(2 * in_view[town], cells[town]) << in_view[town] << " of " << cells[town] << " cells in view";
    }
  }
}

}  // namespace
}  // namespace vlk::app
