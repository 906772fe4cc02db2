#include <vlk/platform/present_plan.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlk::platform {
namespace {

using render::Rect;

// A 320x200 canvas shown twice as large at 10,10 in a 660x420 window.
ShownFrame frame_of(const render::Rgba32Image& canvas) {
  return {&canvas, canvas.size, {canvas.size, {10, 10, 640, 400}, 2, false}, {660, 420}, nullptr, 0, nullptr, 0, {}, 7};
}

// More changed parts than the bound: a hundred in the 20x20 pixels at the top left of the
// 320x200 canvas and one in its bottom right corner (blocks of 32x20).
std::vector<Rect> many_parts() {
  std::vector<Rect> parts;
  for (std::int32_t i = 0; i < 100; ++i) parts.push_back({i % 10 * 2, i / 10 * 2, 1, 1});
  parts.push_back({310, 190, 10, 10});
  return parts;
}

struct PlanCase {
  std::string name;
  bool shown = true;                   // a frame was drawn before
  void (*change)(ShownFrame&) = nullptr;  // what differs from the frame drawn before
  bool change_both = false;               // the change holds for the frame before as well
  bool list = true;                    // a list of changes comes
  std::vector<Rect> dirty{};
  bool output_known = true;
  bool ui_known = true;
  bool ui_empty = true;
  bool held = true;
  bool keeps = true;
  bool grab = false;
  Redraw redraw = Redraw::none;
  bool whole_canvas = false;
  std::vector<Rect> parts{};
};

TEST(PresentPlan, EachRoadFromTheTable) {
  const render::Rgba32Image canvas{{320, 200}, std::vector<std::uint8_t>(320 * 200 * 4), 320 * 4};
  static const render::Rgba32Image other{{320, 200}, {}, 0};
  const std::vector<PlanCase> cases{
      {.name = "unchanged"},
      {.name = "parts outside the canvas only", .dirty = {{-20, 0, 10, 10}, {320, 0, 5, 5}, {0, 0, 0, 9}}},
      {.name = "a frame to grab on a kept picture", .grab = true},
      {.name = "a frame to grab without a kept picture", .keeps = false, .grab = true, .redraw = Redraw::whole},
      {.name = "changed parts over the kept picture",
       .dirty = {{-10, -10, 30, 30}, {100, 50, 8, 8}},
       .redraw = Redraw::parts,
       .parts = {{0, 0, 20, 20}, {100, 50, 8, 8}}},
      {.name = "many changed parts over the kept picture",
       .dirty = many_parts(),
       .redraw = Redraw::parts,
       .parts = {{0, 0, 32, 20}, {288, 180, 32, 20}}},
      {.name = "changed parts without a kept picture",
       .dirty = {{100, 50, 8, 8}},
       .keeps = false,
       .redraw = Redraw::whole,
       .parts = {{100, 50, 8, 8}}},
      {.name = "changed parts under an ImGui layer",
       .dirty = {{100, 50, 8, 8}},
       .ui_empty = false,
       .redraw = Redraw::whole,
       .parts = {{100, 50, 8, 8}}},
      {.name = "no frame drawn yet", .shown = false, .redraw = Redraw::whole},
      {.name = "no list of changes", .list = false, .redraw = Redraw::whole, .whole_canvas = true},
      {.name = "canvas not held", .held = false, .redraw = Redraw::whole, .whole_canvas = true},
      {.name = "output size unknown", .output_known = false, .redraw = Redraw::whole},
      {.name = "ImGui layer unknown", .ui_known = false, .redraw = Redraw::whole},
      {.name = "another canvas object",
       .change = [](ShownFrame& f) { f.canvas = &other; },
       .redraw = Redraw::whole},
      {.name = "canvas moved", .change = [](ShownFrame& f) { f.where.dest.x = 0; }, .redraw = Redraw::whole},
      {.name = "window resized", .change = [](ShownFrame& f) { f.output = {800, 600}; }, .redraw = Redraw::whole},
      {.name = "backdrop changed", .change = [](ShownFrame& f) { f.backdrop_generation = 1; }, .redraw = Redraw::whole},
      {.name = "pointer moved", .change = [](ShownFrame& f) { f.pointer_pos = {3, 4}; }, .redraw = Redraw::whole},
      {.name = "ImGui layer changed", .change = [](ShownFrame& f) { f.ui = 8; }, .redraw = Redraw::whole},
      {.name = "stretched canvas with changed parts",
       .change = [](ShownFrame& f) { f.where = {f.canvas_size, {0, 0, 650, 400}, 0, true}; },
       .change_both = true,
       .dirty = {{100, 50, 8, 8}},
       .redraw = Redraw::whole,
       .parts = {{100, 50, 8, 8}}},
      {.name = "stretched canvas unchanged",
       .change = [](ShownFrame& f) { f.where = {f.canvas_size, {0, 0, 650, 400}, 0, true}; },
       .change_both = true},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    ShownFrame before = frame_of(canvas);
    if (c.change != nullptr && c.change_both) c.change(before);
    FrameRequest request{before, c.list ? &c.dirty : nullptr, c.output_known, c.ui_known, c.ui_empty,
                         c.held,  c.keeps,                    c.grab};
    if (c.change != nullptr) c.change(request.frame);
    const std::optional<ShownFrame> shown = c.shown ? std::optional<ShownFrame>(before) : std::nullopt;
    const PresentPlan plan = plan_present(shown, request);
    EXPECT_EQ(plan.redraw, c.redraw);
    EXPECT_EQ(plan.whole_canvas, c.whole_canvas);
    EXPECT_EQ(plan.parts, c.parts);
  }
}

TEST(PresentPlan, EmptyCanvasNeedsNoHeldPicture) {
  const render::Rgba32Image empty{};
  ShownFrame frame{&empty, {}, {}, {640, 480}, nullptr, 0, nullptr, 0, {}, 0};
  const std::vector<Rect> none;
  FrameRequest request{frame, &none, true, true, true, false, false, false};
  EXPECT_EQ(plan_present(frame, request).redraw, Redraw::none);
  EXPECT_EQ(plan_present(std::nullopt, request).redraw, Redraw::whole);
}

TEST(CanvasParts, ManyPartsBecomeTheGridBlocksTheyTouch) {
  const render::Size size{640, 480};
  std::vector<Rect> dirty{};
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(kMaxCanvasParts); ++i) {
    dirty.push_back({i % 10 * 3, i / 10 * 3, 2, 2});
  }
  // At the bound the parts stay as they came, cut to the canvas.
  std::vector<Rect> at_bound = dirty;
  at_bound.push_back({-5, -5, 6, 6});
  at_bound.erase(at_bound.begin());
  std::vector<Rect> expected(at_bound.begin(), at_bound.end() - 1);
  expected.push_back({0, 0, 1, 1});
  EXPECT_EQ(canvas_parts(at_bound, size), expected);
  // Empty ones and ones outside the canvas do not count.
  dirty.push_back({0, 0, 0, 0});
  dirty.push_back({700, 0, 5, 5});
  EXPECT_EQ(canvas_parts(dirty, size), std::vector<Rect>(dirty.begin(), dirty.end() - 2));
  // One more and they become the blocks they touch of a 10x10 grid over the rectangle around
  // them (here the canvas): the two far corners, not the whole canvas between them.
  dirty.push_back({630, 470, 20, 20});
  EXPECT_EQ(canvas_parts(dirty, size), (std::vector<Rect>{{0, 0, 64, 48}, {576, 432, 64, 48}}));
}

}  // namespace
}  // namespace vlk::platform
