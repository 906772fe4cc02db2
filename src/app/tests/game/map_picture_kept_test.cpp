// The main map view painted from its kept picture (only what changed is painted again) against
// the same game painted whole every time: two applications play the same scripted game in step,
// and after every frame their canvases must be equal pixel for pixel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/game_fixtures.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;

// The program's kind of painter: a map renderer, here over the graphics kit's art.
class KitPainter final : public MapPainter {
 public:
  void draw(render::Framebuffer8& fb, const world::MapData& map, const render::MapViewport& viewport) override {
    renderer_.draw(fb, map, viewport, state_);
  }
  render::MapRenderer* map_renderer() override { return &renderer_; }
  render::MapViewState view_state() const override { return state_; }

 private:
  render::MapGraphics graphics_ = render::fixtures::map_graphics();
  render::MapRenderer renderer_{graphics_, render::fixtures::render_tables()};
  render::MapViewState state_{4, 0};
};

struct Player {
  Player(bool classic, bool keep)
      : g(settings(classic), [this](AppResources& r, AppConfig& c) {
          game_kit::with_maps()(r, c);
          r.painter = &painter;
        }) {
    GameAppAccess::keep_map_picture(g.app()) = keep;
    g.d.set_canvas_size(classic ? render::Size{640, 480} : render::Size{800, 600});
    g.d.frame();
  }
  static Settings settings(bool classic) {
    Settings s = game_kit::quiet_settings(classic);
    s.speed = 80;
    return s;
  }
  GameApp& app() { return g.app(); }

  KitPainter painter;
  GameDriver g;
};

// One step of the scripted game, done to both players before their frame.
using Action = std::function<void(Player&)>;

Action scroll(ui::Key key) {
  return [key](Player& p) {
    ui::KeyInput k;
    k.key = key;
    k.shift_right = true;
    p.g.d.key(k);
  };
}

Action held(render::ScrollDir dir, bool on) {
  return [dir, on](Player& p) { p.app().scroll_key_held(dir, on); };
}

// Track on open ground near the camera, as the rail tool's drag builds it.
void build_track(Player& p) {
  GameSession& s = p.g.session();
  sim::transport::Network& net = *s.network();
  net.tables.set_u8(sim::fixtures::kOccupancyTable + sim::fixtures::cell::kGrass, 128);
  const render::Camera c = p.app().camera();
  for (int y = c.cell_y + 4; y <= c.cell_y + 30; ++y) {
    for (int x = c.cell_x + 2; x <= c.cell_x + 8; ++x)
      (void)net.map.set_cell_sprite(x, y, 3, sim::fixtures::cell::kGrass);
  }
  s.state().cash = 80'000'000;
  const sim::cmd::TrackDrag drag{0, 0, c.cell_x + 5, c.cell_y + 10, 3, 0, 3, 6, 0, -1};
  EXPECT_EQ(s.simulation().execute_now(drag, false).reason, sim::cmd::Reason::none);
}

struct Script {
  std::vector<std::pair<int, Action>> steps;  // frames to run after the action
  void add(int frames, Action a = {}) { steps.emplace_back(frames, std::move(a)); }
};

Script game_script(bool classic) {
  Script s;
  s.add(20);  // the trains run at speed 80
  for (int i = 0; i < 6; ++i) s.add(1, scroll(ui::Key::right));
  for (int i = 0; i < 4; ++i) s.add(1, scroll(ui::Key::down));
  s.add(10, build_track);
  for (int i = 0; i < 5; ++i) s.add(1, scroll(ui::Key::left));
  for (int i = 0; i < 3; ++i) s.add(1, scroll(ui::Key::up));
  if (!classic) {
    // Smooth scrolling moves the view by pixels.
    s.add(0, [](Player& p) {
      GameAppAccess::settings(p.app()).extras.smooth_scrolling = true;
      GameAppAccess::apply_scroll_options(p.app());
    });
    s.add(12, held(render::ScrollDir::right, true));
    s.add(8, held(render::ScrollDir::down, true));
    s.add(0, held(render::ScrollDir::right, false));
    s.add(6, held(render::ScrollDir::down, false));
  }
  s.add(20);
  return s;
}

std::string first_difference(Player& a, Player& b) {
  const render::Framebuffer8& x = GameAppAccess::canvas(a.app());
  const render::Framebuffer8& y = GameAppAccess::canvas(b.app());
  if (x.size() != y.size()) return "canvas sizes differ";
  for (std::int32_t row = 0; row < x.height(); ++row) {
    for (std::int32_t col = 0; col < x.width(); ++col) {
      if (x.at({col, row}) != y.at({col, row})) {
        return "pixel (" + std::to_string(col) + ", " + std::to_string(row) + "): kept " +
               std::to_string(x.at({col, row})) + ", whole " + std::to_string(y.at({col, row}));
      }
    }
  }
  return {};
}

class KeptMapPicture : public ::testing::TestWithParam<bool> {};

TEST_P(KeptMapPicture, EveryFrameEqualsTheWholeDrawing) {
  const bool classic = GetParam();
  Player kept(classic, true);
  Player whole(classic, false);
  ASSERT_TRUE(kept.g.started);
  ASSERT_TRUE(whole.g.started);
  ASSERT_EQ(first_difference(kept, whole), "");
  int frame = 0;
  int parts = 0;
  int moves = 0;
  for (const auto& [frames, action] : game_script(classic).steps) {
    if (action) {
      action(kept);
      action(whole);
    }
    for (int i = 0; i < frames; ++i) {
      kept.g.d.frame();
      whole.g.d.frame();
      ++frame;
      const render::MapViewCache::Update& u = GameAppAccess::map_cache(kept.app()).last();
      if (!u.whole && u.parts > 0) ++parts;
      if (u.moved) ++moves;
      ASSERT_EQ(first_difference(kept, whole), "") << "frame " << frame;
    }
  }
  EXPECT_EQ(kept.app().camera(), whole.app().camera());
  EXPECT_EQ(kept.g.session().ticks(), whole.g.session().ticks());
  EXPECT_GT(kept.g.session().ticks(), 0u);
  // The kept picture was painted in parts and moved for the scrolls.
  EXPECT_GE(parts, 20);
  EXPECT_GE(moves, 10);
}

INSTANTIATE_TEST_SUITE_P(ModernAndClassic, KeptMapPicture, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Classic" : "Modern"; });

}  // namespace
}  // namespace vlk::app
