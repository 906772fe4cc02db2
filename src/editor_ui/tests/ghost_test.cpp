/*
 * Checks how an editor ghost previews a command on the map canvas, and how map data is built from
 * a separate set of layers. A scene supplies a blank document, a viewport and a drawn canvas;
 * planning a command under a key yields pictures from before and after the change, which paint
 * puts on the canvas and lift takes off again. Counting the map drawings shows whether a plan did
 * any work, and comparing whole canvases shows which pixels a paint touched. The last two tests
 * need no ghost: they compare the bytes of the built map files with the layers they came from.
 */
#include <vlk/editor_ui/ghost.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor_ui/view.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/testing/support.hpp>

#include "map_kit.hpp"

namespace vlk::editor_ui {
namespace {

using render::Framebuffer8;
using render::Point;
using render::Rect;

// A blank document, a view centred on the cell the tests change, and the canvas with the
// document's map picture, as the editor shell keeps them.
struct GhostScene {
  GhostScene() {
    // The view is centred before the viewport is read, and the viewport is set before the canvas
    // is drawn from it. In another order the canvas would show a different part of the map than
    // the plans do.
    view.centre_on(kCell);
    vp = view.viewport();
    draw_canvas();
  }

  // Uses the same renderer, viewport and view state as the paint function handed to plan, so a
  // ghost's before picture can match this canvas pixel for pixel. It has to run again after a
  // command has changed the document, as the canvas does not follow by itself.
  void draw_canvas() { draw_map_picture(painter.renderer, canvas, map_data(*doc), vp, painter.state); }

  void plan(EditorGhost& ghost, const std::string& key, const editor::Command& command, bool remove = false) {
    // The view's area serves as the clip. The paint function adds one to `paints` for each map
    // drawing, so a plan that yields a picture adds two and a plan that is skipped adds none.
    ghost.plan(key, *doc, command, remove, vp, view.area(), painter.paint(&paints));
  }

  static constexpr Point kCell{60, 40};
  testkit::Painter painter;
  std::unique_ptr<editor::Document> doc = testkit::blank_document("GHOST");
  MapView view;
  render::MapViewport vp;
  Framebuffer8 canvas{{640, 480}, 0};
  int paints = 0;
};

// A tower of three storeys on the cell: a change of one cell.
editor::Command tower(Point cell) { return editor::SetTower{cell.x, cell.y, 0x98, 2, 2, 0, 0}; }

// The pixels where two canvases differ.
std::vector<Point> differing(const Framebuffer8& a, const Framebuffer8& b) {
  // Walks the size of `a`, so `b` must be at least as large. The points come out row by row, in
  // canvas coordinates.
  std::vector<Point> out;
  for (std::int32_t y = 0; y < a.height(); ++y) {
    for (std::int32_t x = 0; x < a.width(); ++x) {
      if (a.at({x, y}) != b.at({x, y})) out.push_back({x, y});
    }
  }
  return out;
}

TEST(EditorGhost, PlansThePictureOfTheChangedArea) {
  GhostScene s;
  EditorGhost ghost(nullptr);
  s.plan(ghost, "tower", tower(GhostScene::kCell));
  EXPECT_EQ(ghost.key(), "tower");
  EXPECT_EQ(ghost.style(), render::GhostStyle::place);
  ASSERT_TRUE(ghost.picture().has_value());
  const render::GhostPicture& pic = *ghost.picture();
  ASSERT_FALSE(pic.area.empty());
  EXPECT_EQ(s.paints, 2);  // before and after
  EXPECT_FALSE(differing(pic.before, pic.after).empty());
  // The before picture is the canvas's map picture over the area.
  for (std::int32_t y = 0; y < pic.area.h; y += 7) {
    for (std::int32_t x = 0; x < pic.area.w; x += 5) {
      // The pictures start at their own (0, 0), while the area is placed on the canvas: picture
      // pixel (5, 7) belongs to canvas pixel (area.x + 5, area.y + 7). The steps of 5 and 7 test a
      // sample of the pixels.
      ASSERT_EQ(pic.before.at({x, y}), s.canvas.at({pic.area.x + x, pic.area.y + y})) << x << "," << y;
    }
  }
  // The document is not changed by planning.
  EXPECT_FALSE(s.doc->dirty());
  EXPECT_TRUE(s.doc->history().steps().empty());
}

TEST(EditorGhost, SameKeyPlansOnce) {
  GhostScene s;
  EditorGhost ghost(nullptr);
  s.plan(ghost, "k1", tower(GhostScene::kCell));
  ASSERT_TRUE(ghost.picture().has_value());
  // A copy, because the later plan under "k2" replaces the ghost's picture; a reference would end
  // up comparing the new picture with itself.
  const Framebuffer8 after = ghost.picture()->after;
  const Rect area = ghost.picture()->area;
  ASSERT_EQ(s.paints, 2);

  // The document changes and another command comes with the same key: the old picture stays.
  ASSERT_EQ(s.doc->execute(editor::SetHeight{61, 41, 20}).refusal, editor::Refusal::none);
  s.plan(ghost, "k1", tower({GhostScene::kCell.x + 2, GhostScene::kCell.y}));
  EXPECT_EQ(s.paints, 2);
  ASSERT_TRUE(ghost.picture().has_value());
  EXPECT_EQ(ghost.picture()->area, area);
  EXPECT_TRUE(differing(ghost.picture()->after, after).empty());

  // A new key plans again, on the changed document.
  s.plan(ghost, "k2", tower(GhostScene::kCell));
  // Two drawings from "k1" and two from "k2"; the second call with "k1" added none.
  EXPECT_EQ(s.paints, 4);
  ASSERT_TRUE(ghost.picture().has_value());
  // The command is the same tower as at first, so the difference comes from the changed height and
  // shows that the plan read the current document.
  EXPECT_FALSE(differing(ghost.picture()->after, after).empty());
}

TEST(EditorGhost, EmptyKeyOnAFreshGhostDoesNothing) {
  GhostScene s;
  EditorGhost ghost(nullptr);
  // The same command gives a picture under a key that is not empty, so it is the key that stops
  // the work here.
  s.plan(ghost, "", tower(GhostScene::kCell));
  EXPECT_FALSE(ghost.picture().has_value());
  EXPECT_EQ(s.paints, 0);
}

TEST(EditorGhost, ClearForgetsKeyAndPicture) {
  GhostScene s;
  EditorGhost ghost(nullptr);
  s.plan(ghost, "k", tower(GhostScene::kCell));
  ghost.clear();
  EXPECT_EQ(ghost.key(), "");
  EXPECT_FALSE(ghost.picture().has_value());
  s.plan(ghost, "k", tower(GhostScene::kCell));
  // Two drawings for each plan. A count of 2 would mean that the key had outlived the clear and
  // the second plan was skipped.
  EXPECT_EQ(s.paints, 4);
  EXPECT_TRUE(ghost.picture().has_value());
}

TEST(EditorGhost, RefusedOrEmptyCommandsLeaveNoPicture) {
  struct Case {
    std::string name;
    editor::Command command;
    bool run_first;  // the document already holds the command's result
  };
  // Three ways to end without a picture. The third command is run on the document first, so
  // planning it once more finds nothing left to change.
  const std::vector<Case> cases{
      {"refused", editor::SetTower{200, 40, 0x98, 2, 2, 0, 0}, false},
      {"no dry run", editor::SetEconomyIndex{120}, false},
      {"unchanged", tower(GhostScene::kCell), true},
  };
  for (const Case& c : cases) {
    // A new scene and ghost for each case, so that no key, count or canvas carries over from the
    // case before.
    GhostScene s;
    if (c.run_first) {
      ASSERT_EQ(s.doc->execute(c.command).refusal, editor::Refusal::none);
      s.draw_canvas();
    }
    EditorGhost ghost(nullptr);
    s.plan(ghost, c.name, c.command);
    EXPECT_FALSE(ghost.picture().has_value()) << c.name;
    EXPECT_EQ(s.paints, 0) << c.name;
    // The key is kept although there is no picture; that is what makes the later call with the
    // same key return without work.
    EXPECT_EQ(ghost.key(), c.name);
    const Framebuffer8 before = s.canvas;
    ghost.paint(s.canvas);
    EXPECT_TRUE(differing(before, s.canvas).empty()) << c.name;
    EXPECT_FALSE(ghost.painted()) << c.name;
    // The same key does not try again, even with a command that would show.
    s.plan(ghost, c.name, tower({GhostScene::kCell.x + 3, GhostScene::kCell.y}));
    EXPECT_FALSE(ghost.picture().has_value()) << c.name;
    EXPECT_EQ(s.paints, 0) << c.name;
  }
}

TEST(EditorGhost, PaintOnceAndLiftRestoresTheCanvasExactly) {
  GhostScene s;
  // The ghost takes the palette by pointer. Declared before the ghost, the palette is destroyed
  // after it.
  const formats::Palette palette = render::fixtures::palette();
  EditorGhost ghost(&palette);
  s.plan(ghost, "tower", tower(GhostScene::kCell));
  ASSERT_TRUE(ghost.picture().has_value());
  const Framebuffer8 original = s.canvas;

  ghost.paint(s.canvas);
  EXPECT_TRUE(ghost.painted());
  const Framebuffer8 painted = s.canvas;
  // Without this check a paint that does nothing would pass the comparisons after the lift as
  // well.
  EXPECT_FALSE(differing(original, painted).empty());
  // A second paint without a lift would mix the ghost into itself; it paints nothing.
  ghost.paint(s.canvas);
  EXPECT_TRUE(differing(painted, s.canvas).empty());

  ghost.lift(s.canvas);
  EXPECT_FALSE(ghost.painted());
  EXPECT_TRUE(differing(original, s.canvas).empty());
  ghost.lift(s.canvas);  // nothing painted: nothing to do
  EXPECT_TRUE(differing(original, s.canvas).empty());

  // After the lift the next frame paints again.
  ghost.paint(s.canvas);
  // The same pixels as after the first paint: a lift takes the ghost off the canvas but keeps the
  // planned picture.
  EXPECT_TRUE(differing(painted, s.canvas).empty());
}

TEST(EditorGhost, WithAPaletteMixesHalfAndHalf) {
  GhostScene s;
  const formats::Palette palette = render::fixtures::palette();
  EditorGhost ghost(&palette);
  s.plan(ghost, "tower", tower(GhostScene::kCell));
  ASSERT_TRUE(ghost.picture().has_value());
  const render::GhostPicture& pic = *ghost.picture();
  const Framebuffer8 original = s.canvas;
  ghost.paint(s.canvas);
  render::PaletteMixer mixer(palette);
  std::size_t checked = 0;
  // Pixels where the mix happens to equal the map's own colour are not in this list and go
  // unchecked.
  for (const Point p : differing(original, s.canvas)) {
    const Point in{p.x - pic.area.x, p.y - pic.area.y};
    // The changed map's pixel is the first colour of the mix and the canvas pixel from before the
    // paint the second.
    EXPECT_EQ(s.canvas.at(p), mixer.half(pic.after.at(in), original.at(p)));
    ++checked;
  }
  // With no differing pixel the loop would check nothing and the test would pass on an empty list.
  EXPECT_GT(checked, 0u);
}

TEST(EditorGhost, WithoutAPaletteDithers) {
  struct Case {
    bool remove;
    render::GhostStyle style;
  };
  // Both cases plan the same tower; only the remove flag differs, and it alone selects the style.
  for (const Case c : {Case{false, render::GhostStyle::place}, Case{true, render::GhostStyle::remove}}) {
    GhostScene s;
    EditorGhost ghost(nullptr);
    s.plan(ghost, "tower", tower(GhostScene::kCell), c.remove);
    EXPECT_EQ(ghost.style(), c.style);
    ASSERT_TRUE(ghost.picture().has_value());
    const render::GhostPicture& pic = *ghost.picture();
    const Framebuffer8 original = s.canvas;
    ghost.paint(s.canvas);
    const std::vector<Point> changed = differing(original, s.canvas);
    ASSERT_FALSE(changed.empty()) << c.remove;
    for (const Point p : changed) {
      // The pattern follows canvas coordinates, not the picture's. Pixel (10, 4) has the even sum
      // 14 and can show a placed tower; pixel (11, 4) has the odd sum 15 and can show the removal
      // colour.
      const bool odd = ((p.x + p.y) & 1) != 0;
      if (c.remove) {
        // Amber on every other pixel, the map's own pixel on the rest.
        ASSERT_TRUE(odd) << p.x << "," << p.y;
        ASSERT_EQ(s.canvas.at(p), 183);
      } else {
        // The changed map's pixel on every other pixel.
        ASSERT_FALSE(odd) << p.x << "," << p.y;
        ASSERT_EQ(s.canvas.at(p), pic.after.at({p.x - pic.area.x, p.y - pic.area.y}));
      }
    }
  }
}

TEST(EditorGhost, PaintsOnlyInsideTheClip) {
  GhostScene s;
  EditorGhost ghost(nullptr);
  // A clip over the left half of the changed area.
  EditorGhost full(nullptr);
  // Planned only to learn the full changed area, from which the narrower clip is cut.
  s.plan(full, "full", tower(GhostScene::kCell));
  ASSERT_TRUE(full.picture().has_value());
  const Rect area = full.picture()->area;
  // Integer division rounds down: an area 65 wide gives a clip 32 wide.
  const Rect clip{area.x, area.y, area.w / 2, area.h};
  // Calls the ghost directly, as the scene's helper would pass the whole view area as the clip.
  ghost.plan("half", *s.doc, tower(GhostScene::kCell), false, s.vp, clip, s.painter.paint());
  ASSERT_TRUE(ghost.picture().has_value());
  const Framebuffer8 original = s.canvas;
  ghost.paint(s.canvas);
  const std::vector<Point> changed = differing(original, s.canvas);
  ASSERT_FALSE(changed.empty());
  for (const Point p : changed) ASSERT_TRUE(clip.contains(p)) << p.x << "," << p.y;
}

TEST(EditorGhost, FailingPreviewIsLoggedAndLeavesNoPicture) {
  GhostScene s;
  EditorGhost ghost(nullptr);
  testing::LogCapture log;
  // Throws at the first drawing. The exception has to end inside plan, or it would fail the test
  // before the checks are reached.
  const render::MapPaint failing = [](Framebuffer8&, const world::MapData&, const render::MapViewport&) {
    throw std::runtime_error("no graphics");
  };
  ghost.plan("boom", *s.doc, tower(GhostScene::kCell), false, s.vp, s.view.area(), failing);
  EXPECT_FALSE(ghost.picture().has_value());
  EXPECT_EQ(ghost.key(), "boom");
  // The message spells out the command's fields in decimal, so the tower's 0x98 appears as
  // sprite=152, and it ends with the text of the exception.
  EXPECT_EQ(log.count("ghost preview of set_tower x=60 y=40 sprite=152 built=2 target=2 growing=0 protect=0 not drawn: "
                      "no graphics"),
            1u);
}

// ---- map data with other layers ----

TEST(GhostMapData, TakesTheLayersInTheFilesLayout) {
  const std::unique_ptr<editor::Document> doc = testkit::blank_document("LAYERS");
  // A copy of the document's layers, so the edits below leave the document as it was and the
  // result can be told apart from it.
  sim::transport::MapLayers layers = doc->map();
  layers.mb[7] = 0x21;
  layers.mr[5] = 0x1234;
  layers.mh[9] = 17;
  layers.ma[11] = 0x44;
  layers.dc[3] = 0xABCD;
  layers.dr[13] = 0x66;
  // Row 3, entry 4 of a catalogue with 16 bytes a row: index 52.
  layers.db[16 * 3 + 4] = 0x77;
  const world::MapData map = map_data(*doc, layers);
  const world::MapFiles& f = map.files();
  EXPECT_EQ(f.mb[7], 0x21);
  // Words are stored low byte first: word 5 takes bytes 10 and 11, so 0x1234 becomes 0x34 and then
  // 0x12. The word 0xABCD at index 3 likewise becomes bytes 6 and 7.
  EXPECT_EQ(f.mr[10], 0x34);
  EXPECT_EQ(f.mr[11], 0x12);
  EXPECT_EQ(f.mh[9], 17);
  EXPECT_EQ(f.ma[11], 0x44);
  EXPECT_EQ(f.dc[6], 0xCD);
  EXPECT_EQ(f.dc[7], 0xAB);
  EXPECT_EQ(f.dr[13], 0x66);
  EXPECT_EQ(f.db, layers.db);
  EXPECT_EQ(f.pieces, layers.pieces);
  // Game state, vehicles and name stay the document's.
  const world::MapData own = map_data(*doc);
  EXPECT_EQ(f.av, own.files().av);
  EXPECT_EQ(f.at, own.files().at);
  EXPECT_EQ(map.info().name, "LAYERS");
}

TEST(GhostMapData, ExtendedCatalogueComesWholeOtherwiseCutToTheDocument) {
  const std::unique_ptr<editor::Document> doc = testkit::blank_document("ROWS");
  struct Case {
    std::string name;
    std::size_t db_bytes;
    bool dcx;
    std::size_t expected_db;
    bool with_mx;
  };
  // A row has 16 bytes, so 8192 bytes are 512 rows and 8208 are 513. 8207 bytes hold 512 full rows
  // and 15 bytes over, and are cut back to 8192. A catalogue counts as extended with a whole row
  // more or with counters in `dcx`, and only then does `mx` come along.
  const std::vector<Case> cases{
      {"one row more", 8208, false, 8208, true},
      {"game size", 8192, false, 8192, false},
      {"short of a row", 8207, false, 8192, false},
      {"counters of its own", 8192, true, 8192, true},
  };
  for (const Case& c : cases) {
    sim::transport::MapLayers layers = doc->map();
    // Bytes that the resize adds hold 0x5A, so the comparison below also covers the content of an
    // added row.
    layers.db.resize(c.db_bytes, 0x5A);
    if (c.dcx) layers.dcx.assign(4, 1);
    // A value set by hand, so that comparing `mx` tests the copied content and not just its size.
    layers.mx[100] = 2;
    const world::MapData map = map_data(*doc, layers);
    EXPECT_EQ(map.files().db.size(), c.expected_db) << c.name;
    EXPECT_TRUE(std::equal(map.files().db.begin(), map.files().db.end(), layers.db.begin())) << c.name;
    EXPECT_EQ(map.files().mx.empty(), !c.with_mx) << c.name;
    if (c.with_mx) {
      EXPECT_EQ(map.files().mx, layers.mx) << c.name;
    }
  }
}

}  // namespace
}  // namespace vlk::editor_ui
