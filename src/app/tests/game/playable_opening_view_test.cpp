// The synthetic edition's playable map (MAP01) opens on its northern town: in a 1280x800 window
// every cell of the town shows at least its western half in the map view of the game's first
// frames (the town's eastern tip touches the right panel).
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

TEST(PlayableOpeningView, ShowsTheNorthernTownWhole) {
  testing::TempDir dir;
  const MapEntry map = playable_kit::write_playable_entry(dir / "MAP01");
  game_kit::GameDriver g(game_kit::quiet_settings(), game_kit::with_maps({map}, &playable_kit::synthetic_tables()));
  ASSERT_TRUE(g.started);
  g.d.set_canvas_size({1280, 800});
  g.d.frames(2);
  const std::optional<render::MapViewport> view = g.app().window_context().map_viewport();
  ASSERT_TRUE(view);
  const render::Rect shown = g.app().layout().map_view;

  // The northern town: the town ground east of the southern town and north of the fields.
  const sim::transport::MapLayers& layers = g.session().network()->map;
  const int level = playable_kit::kGround;
  int cells = 0;
  int outside = 0;
  for (int y = 0; y < 56; ++y) {
    for (int x = 38; x < 128; ++x) {
      if (!town_ground(layers.cell_sprite(x, y, level))) continue;
      ++cells;
      const render::Diamond d =
          render::cell_diamond(*view, tools::flat_heights(), {x, y + 6 - 2 * level}, tools::kPlaneLevel);
      const render::Point middle = game_kit::diamond_middle(d);
      const render::Point western{(middle.x + d.corner[1].x) / 2, middle.y};
      if (!shown.contains(western)) {
        ++outside;
        if (outside <= 3) ADD_FAILURE() << "town cell (" << x << ", " << y << ") outside the opening view";
      }
    }
  }
  EXPECT_GT(cells, 100);
  EXPECT_EQ(outside, 0) << "of " << cells << " town cells";
}

}  // namespace
}  // namespace vlk::app
