/*
 * These tests run the game application with a stub art source and a recording painter, and check
 * when HD mode is on, which map art scale applies and what an HD frame carries. Fixture setup
 * hands both stubs to the application as raw pointers, so each must outlive the driver that uses
 * it. Raising the presentation scale turns HD on. A drawn frame then records the map and keeps an
 * 8-bit snapshot of it, which the tests compare with the canvas through GameAppAccess. The later
 * tests break that path with a throwing lookup, a throwing painter or changed art, and check what
 * state is left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <vlk/app/hd_composer.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/hd_map.hpp>
#include <vlk/render/map_renderer.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;

// HD sprites at scales 2, 3 and 4 without any image (every sprite falls back to the enlarged
// original), HD pictures at scale 2; the sprite lookup can be made to throw.
class HdArt final : public ArtSource {
 public:
  // Each set sits at index scale - 2, so scales 2, 3 and 4 fill slots 0, 1 and 2. All three point
  // at this object's own palette, so a copy of the object would still refer to the original's
  // palette.
  HdArt() {
    for (std::int32_t k = 2; k <= 4; ++k) {
      sets[static_cast<std::size_t>(k - 2)].scale = k;
      sets[static_cast<std::size_t>(k - 2)].reference = &reference;
    }
  }
  // Ignores the mods and just moves the generation on, which is how a test makes an existing map
  // recording out of date.
  void apply_mods(const GameMods*) override { ++generation_; }
  std::uint64_t generation() const override { return generation_; }
  std::vector<std::int32_t> sprite_scales() const override { return offered; }
  std::vector<std::int32_t> picture_scales() const override { return {2}; }
  const render::HdSpriteSet* hd_sprites(std::int32_t scale) override {
    // Thrown before the scale is looked at, so a broken source fails for offered and unoffered
    // scales alike.
    if (throws) throw std::runtime_error("art broken");
    // An unoffered scale gives null. Values put into offered must stay within 2 to 4, because the
    // index below is not checked: 5 would read slot 3 of a three-element array.
    if (std::find(offered.begin(), offered.end(), scale) == offered.end()) return nullptr;
    return &sets[static_cast<std::size_t>(scale - 2)];
  }
  HdPicture hd_picture(const formats::IndexedImage*, std::int32_t) override { return {}; }

  std::vector<std::int32_t> offered{2, 3, 4};
  bool throws = false;
  formats::Palette reference{};
  std::array<render::HdSpriteSet, 3> sets;

 private:
  std::uint64_t generation_ = 1;
};

// The shell's kind of painter: a map renderer over the render kit's graphics, which it offers
// for recording unless told not to; its drawing can be made to throw.
class RendererPainter final : public MapPainter {
 public:
  // A throwing call leaves the framebuffer untouched and is not counted in draws.
  void draw(render::Framebuffer8& fb, const world::MapData& map, const render::MapViewport& view) override {
    if (throws) throw std::runtime_error("painter broken");
    ++draws;
    renderer.draw(fb, map, view, {});
  }
  // Notes one entry per call, true for a canvas and false for null, before passing the call on.
  // Setting and then clearing the canvas therefore reads as {true, false}.
  void set_hd(render::HdCanvas* canvas, const render::HdSpriteSet* sprites) override {
    hd_given.push_back(canvas != nullptr);
    renderer.set_hd(canvas, sprites);
  }
  // With recorder off the caller gets null and has to hand the HD canvas over through set_hd
  // instead.
  render::MapRenderer* map_renderer() override { return recorder ? &renderer : nullptr; }

  render::MapGraphics graphics = render::fixtures::map_graphics();
  // Built from graphics, so it must stay declared after it: members are initialised in declaration
  // order.
  render::MapRenderer renderer{graphics, render::fixtures::render_tables()};
  bool recorder = true;
  bool throws = false;
  int draws = 0;
  std::vector<bool> hd_given;
};

// Runs the map setup first and then replaces the art, even with null. A null painter keeps the one
// already in the resources. The pointers are captured as they are, without taking ownership.
fixtures::AppDriver::Setup with_art(ArtSource* art, MapPainter* painter = nullptr) {
  return [art, painter](AppResources& r, AppConfig& c) {
    game_kit::with_maps()(r, c);
    r.art = art;
    if (painter != nullptr) r.painter = painter;
  };
}

// A running game in HD mode at presentation scale 2, drawn once.
struct HdGame {
  explicit HdGame(MapPainter* painter = nullptr) : g(game_kit::quiet_settings(), with_art(&art, painter)) {
    // Set before the frame, so that the one drawing already takes place in HD mode.
    g.app().set_presentation_scale(2);
    g.d.frame();
  }
  GameApp& app() { return g.app(); }
  // Declared before the driver, so it is constructed before the driver receives its address and
  // destroyed after the driver is gone.
  HdArt art;
  GameDriver g;
};

TEST(HdMode, PresentationScaleSwitchesHdAndTheLayerPlane) {
  HdArt art;
  GameDriver g(game_kit::quiet_settings(), with_art(&art));
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;

  const ui::Desktop* before = GameAppAccess::desktop(app);
  app.set_presentation_scale(2);
  // The message gives the number of scales, not their values: three sprite scales (2, 3, 4) and
  // one picture scale (2).
  EXPECT_EQ(log.count("HD art on (presentation scale 2, sprite scales 3, picture scales 1)"), 1u);
  EXPECT_TRUE(GameAppAccess::hd_on(app));
  // A different address shows that the desktop was rebuilt for the switch; the repeated call
  // further down must keep the same one.
  EXPECT_NE(GameAppAccess::desktop(app), before);
  EXPECT_EQ(GameAppAccess::desktop(app)->canvas().layers(), &GameAppAccess::layers(app));
  EXPECT_TRUE(GameAppAccess::full_redraw(app));

  // The same answer again changes nothing.
  before = GameAppAccess::desktop(app);
  app.set_presentation_scale(2);
  EXPECT_EQ(GameAppAccess::desktop(app), before);

  app.set_presentation_scale(1);
  EXPECT_EQ(log.count("HD art off (presentation scale 1, sprite scales 3, picture scales 1)"), 1u);
  EXPECT_FALSE(GameAppAccess::hd_on(app));
  EXPECT_NE(GameAppAccess::desktop(app), before);
  EXPECT_EQ(GameAppAccess::desktop(app)->canvas().layers(), nullptr);

  app.set_presentation_scale(2);
  EXPECT_TRUE(GameAppAccess::hd_on(app));
  // The count runs over the whole test: one message from the first switch, none from the repeated
  // call and one from this switch.
  EXPECT_EQ(log.count("HD art on (presentation scale 2"), 2u);
}

TEST(HdMode, NeverOnInClassicCanvasOrWithoutHdArt) {
  struct Case {
    bool classic;
    bool art;
    std::vector<std::int32_t> offered;
  };
  // The first case fails on the classic canvas and the second on the absent art source. The third
  // has a source with no sprite scales and is the one that expects HD on.
  for (const Case& c : {Case{true, true, {2}}, Case{false, false, {2}}, Case{false, true, {}}}) {
    SCOPED_TRACE(::testing::Message() << c.classic << c.art << c.offered.size());
    HdArt art;
    art.offered = c.offered;
    fixtures::AppDriver d(game_kit::quiet_settings(c.classic), {640, 480}, with_art(c.art ? &art : nullptr));
    d.frame();
    // No case offers art at scale 3, so the third case also shows that HD mode does not need art
    // of exactly the presentation scale.
    d.app().set_presentation_scale(3);
    // HD pictures alone are enough for HD mode.
    EXPECT_EQ(GameAppAccess::hd_on(d.app()), !c.classic && c.art);
  }
}

TEST(HdMode, MapArtScaleFollowsZoomMagnificationAndPresentation) {
  struct Case {
    std::int32_t present;
    std::int32_t zoom;
    std::int32_t magnify;
    std::vector<std::int32_t> offered;
    std::int32_t scale;
  };
  // At zoom 1 with a presentation scale above 1, the expected value is the largest offered scale
  // that divides present times magnify, or 1 if none does. So 2 x 2 = 4 picks 4 but gives 1 when
  // just 3 is offered, and 2 x 3 = 6 with {2, 3} picks 3. Zoom 2 or presentation scale 1 gives 1
  // whatever is offered.
  const std::vector<Case> cases{
      {2, 1, 1, {2, 3, 4}, 2}, {3, 1, 1, {2, 3, 4}, 3}, {2, 2, 1, {2, 3, 4}, 1}, {4, 2, 3, {2, 3, 4}, 1},
      {2, 1, 2, {2, 3, 4}, 4}, {2, 1, 2, {3}, 1},       {2, 1, 3, {2, 3}, 3},    {1, 1, 2, {2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.present << " " << c.zoom << " " << c.magnify);
    HdArt art;
    art.offered = c.offered;
    GameDriver g(game_kit::quiet_settings(), with_art(&art));
    GameApp& app = g.app();
    app.set_presentation_scale(c.present);
    // Written straight into the application with no frame drawn afterwards, so map_art_scale has
    // to answer from the current state and not from the last drawing.
    GameAppAccess::zoom_level(app) = {c.zoom, c.magnify};
    EXPECT_EQ(app.map_art_scale(), c.scale);
  }
  // The title screen never draws HD map art.
  HdArt art;
  fixtures::AppDriver title(game_kit::quiet_settings(), {640, 480}, with_art(&art));
  title.frame();
  title.app().set_presentation_scale(2);
  EXPECT_EQ(title.app().map_art_scale(), 1);
}

TEST(HdFrame, TitleScreenHasPlaneAndPictureScaleButNoMapLayer) {
  HdArt art;
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, with_art(&art));
  d.frame();
  GameApp& app = d.app();
  HdFrame off = app.hd_frame();
  EXPECT_EQ(off.plane, nullptr);
  EXPECT_EQ(off.picture_scale, 1);

  app.set_presentation_scale(2);
  // Taken without drawing another frame: the plane and the picture scale are there as soon as the
  // switch is made.
  const HdFrame f = app.hd_frame();
  EXPECT_EQ(f.plane, &GameAppAccess::layers(app));
  EXPECT_EQ(f.picture_scale, 2);
  EXPECT_EQ(f.map.canvas, nullptr);
  EXPECT_EQ(f.map.snapshot, nullptr);
  EXPECT_EQ(f.map.history, nullptr);
  EXPECT_EQ(f.map.magnifier.factor, 1);
  EXPECT_TRUE(f.map.magnifier.view.empty());
}

TEST(HdMap, EndCopiesTheAreaAndFillsWhatLiesOutsideTheSourceWithZero) {
  HdArt art;
  GameDriver g(game_kit::quiet_settings(), with_art(&art));
  GameApp& app = g.app();
  render::Framebuffer8 source({8, 3}, 0);
  for (std::int32_t y = 0; y < 3; ++y) {
    // Each value tells its row and column, for example 32 at x 2, y 2. None is 0, so a 0 in the
    // snapshot can only be fill.
    for (std::int32_t x = 0; x < 8; ++x) source.put({x, y}, static_cast<std::uint8_t>(10 * (y + 1) + x));
  }
  struct Case {
    render::Rect area;
    std::vector<std::uint8_t> row0;
  };
  // Starting at x -3, a width of 6 gives three zeros and then columns 0 to 2. Starting at 5,
  // columns 5 to 7 come first and three zeros follow. The last area overhangs by two columns on
  // both sides and starts at source row 1, which lands in snapshot row 0.
  const std::vector<Case> cases{
      {{-3, 0, 6, 1}, {0, 0, 0, 10, 11, 12}},
      {{5, 0, 6, 1}, {15, 16, 17, 0, 0, 0}},
      {{-2, 1, 12, 1}, {0, 0, 20, 21, 22, 23, 24, 25, 26, 27, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area.x);
    GameAppAccess::end_hd_map(app, source, c.area);
    const render::Framebuffer8& snap = GameAppAccess::hd_snapshot(app);
    ASSERT_EQ(snap.size(), (render::Size{c.area.w, c.area.h}));
    const std::span<const std::uint8_t> row = snap.row(0);
    EXPECT_EQ(std::vector<std::uint8_t>(row.begin(), row.end()), c.row0);
  }
  // Rows below the source keep what they held.
  GameAppAccess::end_hd_map(app, source, {0, 1, 4, 3});
  // The first call put source rows 1 and 2 into snapshot rows 0 and 1. This one puts source row 2
  // into row 0 and has no source for rows 1 and 2, so 31 (row 2, column 1) appears in both places
  // checked.
  GameAppAccess::end_hd_map(app, source, {0, 2, 4, 3});
  const render::Framebuffer8& snap = GameAppAccess::hd_snapshot(app);
  EXPECT_EQ(snap.at({1, 0}), 31);
  EXPECT_EQ(snap.at({1, 1}), 31);  // the first call's row 1, not overwritten
  // The magnifier covers the layout's whole map view, not the small area passed in.
  EXPECT_EQ(GameAppAccess::hd_magnifier(app).view, app.layout().map_view);
  EXPECT_EQ(GameAppAccess::hd_magnifier(app).factor, 1);
}

TEST(HdMap, MainViewIsRecordedWithItsSnapshot) {
  RendererPainter painter;
  HdGame s(&painter);
  GameApp& app = s.app();
  ASSERT_TRUE(GameAppAccess::hd_on(app));
  const render::Rect v = app.layout().map_view;
  const HdFrame f = app.hd_frame();
  ASSERT_NE(f.map.canvas, nullptr);
  EXPECT_EQ(f.map.canvas->scale(), 2);
  EXPECT_EQ(f.map.canvas->area(), v);
  EXPECT_EQ(f.map.history, &GameAppAccess::hd_map(app));
  EXPECT_EQ(f.map.version, GameAppAccess::hd_map(app).version());
  EXPECT_GT(f.map.version, 0u);
  EXPECT_EQ(f.map.reference, &s.art.reference);
  EXPECT_EQ(f.map.magnifier.view, v);
  EXPECT_EQ(f.map.magnifier.factor, 1);
  EXPECT_EQ(f.picture_scale, 2);
  // The snapshot is the 8-bit map view as drawn.
  ASSERT_EQ(f.map.snapshot, &GameAppAccess::hd_snapshot(app));
  ASSERT_EQ(f.map.snapshot->size(), (render::Size{v.w, v.h}));
  const render::Framebuffer8& canvas = GameAppAccess::canvas(app);
  // Points are relative to the map view, so the canvas is read at an offset of v.x and v.y. The
  // last one is the bottom right corner, where a copy that is one pixel short would show.
  for (const render::Point p : {render::Point{5, 5}, render::Point{v.w / 2, v.h / 3}, render::Point{v.w - 1, v.h - 1}}) {
    EXPECT_EQ(f.map.snapshot->at(p), canvas.at({v.x + p.x, v.y + p.y})) << p.x << "," << p.y;
  }
  EXPECT_EQ(GameAppAccess::layers(app).tag_at({v.x + 5, v.y + 5}), 1);
  // The renderer no longer records once the drawing is over.
  EXPECT_EQ(painter.renderer.hd_recording(), nullptr);
}

// The composition of a running game in HD mode kept from frame to frame, brought up to date by
// what changed (the map scrolled, then standing), equals the whole composition of every frame.
TEST(HdMap, KeptCompositionOfTheRunningGameEqualsTheWholeOne) {
  RendererPainter painter;
  HdGame s(&painter);
  GameApp& app = s.app();
  ASSERT_TRUE(GameAppAccess::hd_on(app));
  formats::Palette base;
  for (std::size_t i = 0; i < base.colors.size(); ++i) {
    // The first component is the index itself, so different indices get different colours and a
    // wrong index cannot go unnoticed. Index 40 gives 40, 24 (280 wrapped to 8 bits) and 215.
    base.colors[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i)};
  }
  // This composer and its output image live across all frames, because each update builds on the
  // pixels left by the one before.
  HdComposer kept(&s.art);
  render::Rgba32Image out;
  std::vector<render::Rect> flat_changed;
  int changed = 0;
  int unchanged = 0;
  for (int i = 0; i < 16; ++i) {
    // The key is down for frames 3 to 6, with standing frames before and after, so the loop meets
    // both kinds of frame.
    if (i == 3) app.scroll_key_held(render::ScrollDir::right, true);
    if (i == 7) app.scroll_key_held(render::ScrollDir::right, false);
    s.g.d.frame();
    const HdFrame f = app.hd_frame();
    ASSERT_NE(f.map.canvas, nullptr);
    const render::Framebuffer8& canvas = GameAppAccess::canvas(app);
    const bool parts = !kept.compose(canvas, f, {&base, nullptr, {}}, out).empty();
    const render::Rgba32Image& flat = kept.flatten(out, 2, flat_changed);

    // A fresh composer has no earlier frame to rely on and composes everything, which makes it the
    // reference for the kept one.
    HdComposer whole(&s.art);
    render::Rgba32Image whole_out;
    std::vector<render::Rect> whole_changed;
    whole.compose(canvas, f, {&base, nullptr, {}}, whole_out);
    ASSERT_EQ(out.bytes, whole_out.bytes) << "frame " << i;
    EXPECT_EQ(kept.hd_pixels(), whole.hd_pixels()) << "frame " << i;
    EXPECT_EQ(flat.bytes, whole.flatten(whole_out, 2, whole_changed).bytes) << "frame " << i;
    // Frame 0 is left out because its composition has no predecessor to compare with.
    if (i > 0) (parts ? changed : unchanged) += 1;
  }
  // Without both kinds of frame the equality checks above would prove little about partial
  // updates.
  EXPECT_GT(changed, 0) << "the scrolling changed frames";
  EXPECT_GT(unchanged, 0) << "frames without changes list nothing";
}

TEST(HdMap, DirectPainterGetsTheHdCanvasOnlyWhileDrawing) {
  RendererPainter painter;
  painter.recorder = false;
  HdGame s(&painter);
  GameApp& app = s.app();
  // Checked with an assert because front and back on an empty vector are undefined.
  ASSERT_FALSE(painter.hd_given.empty());
  EXPECT_TRUE(painter.hd_given.front());
  EXPECT_FALSE(painter.hd_given.back());
  EXPECT_EQ(painter.renderer.hd_canvas(), nullptr);
  EXPECT_EQ(GameAppAccess::hd_map_scale(app), 2);
  EXPECT_NE(app.hd_frame().map.canvas, nullptr);
}

TEST(HdMap, ThrowingArtSourceLeavesTheOriginalArt) {
  HdArt art;
  art.throws = true;
  GameDriver g(game_kit::quiet_settings(), with_art(&art));
  GameApp& app = g.app();
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  // Switched on after the log capture exists, so the failures of the following frame are counted
  // from the first one.
  app.set_presentation_scale(2);
  g.d.frame();
  const render::Rect v = app.layout().map_view;
  // Once per drawing: the full drawing and the repaint after the frame's ticks.
  EXPECT_EQ(log.count("HD map at 2x for " + std::to_string(v.w) + "x" + std::to_string(v.h) +
                      " not possible (art broken); the map shows the original art"),
            2u);
  EXPECT_EQ(GameAppAccess::hd_map_scale(app), 1);
  EXPECT_EQ(GameAppAccess::canvas(app).at({v.x + 3, v.y + 3}), 77);
  // With no canvas in the frame, the composer is given no HD map to lay over the original art.
  EXPECT_EQ(app.hd_frame().map.canvas, nullptr);
}

TEST(HdMap, ThrowingPainterAbortsTheRecording) {
  RendererPainter painter;
  HdGame s(&painter);
  GameApp& app = s.app();
  // Kept to show that an aborted recording does not count as a new version.
  const std::uint64_t version = GameAppAccess::hd_map(app).version();
  ASSERT_GT(version, 0u);
  painter.throws = true;
  // The painter's exception reaches the caller, yet the renderer must have stopped recording by
  // then, or it would hold on to an unfinished recording.
  EXPECT_THROW(GameAppAccess::redraw_map_view(app), std::runtime_error);
  EXPECT_EQ(GameAppAccess::hd_map(app).version(), version);
  EXPECT_EQ(painter.renderer.hd_recording(), nullptr);
  // The next drawing records again.
  painter.throws = false;
  GameAppAccess::redraw_map_view(app);
  EXPECT_EQ(painter.renderer.hd_recording(), nullptr);
  EXPECT_EQ(GameAppAccess::hd_map_scale(app), 2);
}

TEST(PaintMapPart, CurrentHdRecordingTakesThePartDirectly) {
  RendererPainter painter;
  HdGame s(&painter);
  GameApp& app = s.app();
  const render::Rect v = app.layout().map_view;
  // Drops the entries left by the first frame, so that the list shows this partial paint alone.
  painter.hd_given.clear();
  const render::Rect part{v.x + 64, v.y + 40, 32, 24};
  render::Framebuffer8& canvas = GameAppAccess::canvas(app);
  const render::Framebuffer8 expected = canvas;
  // Spoils the part on purpose. Comparing the whole canvas with the copy then catches both a
  // repaint that did not happen and one that changed pixels outside the part.
  canvas.fill_rect(part, 3);
  GameAppAccess::paint_map_part(app, part);
  EXPECT_TRUE(std::equal(canvas.pixels().begin(), canvas.pixels().end(), expected.pixels().begin()));
  EXPECT_FALSE(GameAppAccess::map_dirty(app));
  // One canvas handed over and taken back: the part is added to the existing recording without a
  // full repaint being requested.
  EXPECT_EQ(painter.hd_given, (std::vector<bool>{true, false}));
  // The snapshot follows the canvas over the part and the 7 columns left of it.
  const render::Framebuffer8& snap = GameAppAccess::hd_snapshot(app);
  for (std::int32_t y = part.y; y < part.y + part.h; ++y) {
    // The snapshot starts at the map view's corner, so with the part at offset 64 this checks
    // snapshot columns 57 to 95 and rows 40 to 63.
    for (std::int32_t x = part.x - 7; x < part.x + part.w; ++x) {
      ASSERT_EQ(snap.at({x - v.x, y - v.y}), canvas.at({x, y})) << x << "," << y;
    }
  }
}

TEST(PaintMapPart, StaleHdRecordingAsksForAFullRepaintAndDrawsTheOriginalArt) {
  RendererPainter painter;
  HdGame s(&painter);
  GameApp& app = s.app();
  const render::Rect v = app.layout().map_view;
  s.art.apply_mods(nullptr);  // new art: the recording no longer matches
  painter.hd_given.clear();
  const int draws = painter.draws;
  const render::Rect part{v.x + 64, v.y + 40, 32, 24};
  render::Framebuffer8& canvas = GameAppAccess::canvas(app);
  render::Framebuffer8 expected = canvas;
  canvas.fill_rect(part, 3);
  GameAppAccess::paint_map_part(app, part);
  // The part is repaired at once in the original art, while the dirty flag leaves the HD recording
  // to a later full repaint.
  EXPECT_TRUE(GameAppAccess::map_dirty(app));
  EXPECT_TRUE(painter.hd_given.empty());
  // Exactly one drawing, with no HD canvas given, shows that the full repaint was requested and
  // not carried out inside this call.
  EXPECT_EQ(painter.draws, draws + 1);
  EXPECT_EQ(canvas.at({part.x + 5, part.y + 5}), expected.at({part.x + 5, part.y + 5}));
  EXPECT_TRUE(std::equal(canvas.pixels().begin(), canvas.pixels().end(), expected.pixels().begin()));
}

}  // namespace
}  // namespace vlk::app
