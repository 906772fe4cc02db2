#pragma once
// What one present has to draw, worked out from what the window shows and what the frame asks
// for: nothing, the changed canvas parts over the picture that the window keeps, or the whole
// frame. Plain values only (no SDL), so that every road is tested from a table.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <vlk/render/framebuffer.hpp>
#include <vlk/render/presentation.hpp>

namespace vlk::render {
class Backdrop;
}  // namespace vlk::render

namespace vlk::platform {

// Everything a drawn frame showed that a later frame is compared with: the canvas (by address
// and size), its place, the window's output size, the backdrop, the pointer and a digest of the
// ImGui layer.
struct ShownFrame {
  const render::Rgba32Image* canvas = nullptr;
  render::Size canvas_size{};
  render::Presentation where{};
  render::Size output{};
  const render::Backdrop* backdrop = nullptr;
  std::uint64_t backdrop_generation = 0;
  const render::Rgba32Image* pointer = nullptr;
  std::uint64_t pointer_generation = 0;
  render::Point pointer_pos{};
  std::uint64_t ui = 0;
  bool operator==(const ShownFrame&) const = default;
};

// One present's frame and what the window knows about it.
struct FrameRequest {
  ShownFrame frame;
  // The canvas parts (canvas pixels) that changed since the canvas was last written; null: all.
  const std::vector<render::Rect>* dirty = nullptr;
  bool output_known = true;    // the renderer told its output size
  bool ui_known = true;        // the ImGui layer's digest is known (no texture of it waits)
  bool ui_empty = true;        // the ImGui layer draws nothing
  bool canvas_held = false;    // the canvas texture or the window's surface holds this canvas
  bool keeps_picture = false;  // the window keeps its picture between presents
  bool grab = false;           // a frame is to be grabbed
};

enum class Redraw : std::uint8_t {
  none = 0,   // the window shows this frame already
  parts = 1,  // only the changed canvas parts, over the kept picture
  whole = 2,  // background, canvas, pointer and ImGui layer
};

// More changed parts than this are written as the blocks of a grid that they touch
// (render::bound_parts): past it, the per-part cost (a copy call, a rectangle for the system)
// outgrows the pixels saved, while the blocks keep far-apart changes apart.
inline constexpr std::size_t kMaxCanvasParts = 100;

struct PresentPlan {
  Redraw redraw = Redraw::whole;
  // The changed parts cut to the canvas, without empty ones, at most kMaxCanvasParts; filled
  // whenever the canvas is held and a list of changes came (for `none` it is empty).
  std::vector<render::Rect> parts;
  // The canvas must be written whole (it is not held, or no list of changes came).
  bool whole_canvas = true;
};

// The parts cut to a canvas of `size`, without empty ones; more than kMaxCanvasParts become the
// blocks of a grid over the rectangle around them that they touch (at most half the grid's).
std::vector<render::Rect> canvas_parts(const std::vector<render::Rect>& dirty, render::Size size);

// Whether the presentation shows the canvas unsmoothed at a whole-number scale that fills its
// place exactly.
bool whole_number_scale(render::Size canvas, const render::Presentation& p);

// The present's plan. Nothing is drawn when the last drawn frame equals this one, the canvas is
// held and no part of it changed (a frame to grab needs a drawing unless the window keeps its
// picture, from which it is read). Only the parts are drawn when, in addition, the window keeps
// its picture, the canvas is shown at a whole-number scale and the ImGui layer is empty.
// Everything is drawn otherwise, and whenever the output size or the ImGui layer is not known.
PresentPlan plan_present(const std::optional<ShownFrame>& shown, const FrameRequest& request);

}  // namespace vlk::platform
