/*
 * Decides how little of a frame must be drawn, by comparing the wanted frame with the one last
 * shown. The answer is nothing, some canvas parts over the kept picture, or the plan's default.
 */
#include <vlk/platform/present_plan.hpp>

#include <vlk/render/changed_parts.hpp>

namespace vlk::platform {

using render::Rect;

std::vector<Rect> canvas_parts(const std::vector<Rect>& dirty, render::Size size) {
  const Rect whole{0, 0, size.w, size.h};
  std::vector<Rect> parts;
  parts.reserve(dirty.size());
  for (const Rect& r : dirty) parts.push_back(render::intersect(r, whole));
  render::bound_parts(parts, kMaxCanvasParts, whole);
  return parts;
}

bool whole_number_scale(render::Size canvas, const render::Presentation& p) {
  // Widened to 64 bits so the products cannot overflow; a 320x240 canvas at scale 3 needs exactly
  // 960x720.
  return !p.smooth && p.scale >= 1 && p.dest.w == std::int64_t{canvas.w} * p.scale &&
         p.dest.h == std::int64_t{canvas.h} * p.scale;
}

PresentPlan plan_present(const std::optional<ShownFrame>& shown, const FrameRequest& request) {
  const ShownFrame& frame = request.frame;
  const bool drawable =
      frame.canvas_size.w > 0 && frame.canvas_size.h > 0 && frame.where.dest.w > 0 && frame.where.dest.h > 0;
  PresentPlan plan;
  const bool held = !drawable || request.canvas_held;
  if (held && request.dirty != nullptr) {
    plan.whole_canvas = false;
    if (drawable) plan.parts = canvas_parts(*request.dirty, frame.canvas_size);
  }
  const bool same = request.output_known && request.ui_known && !plan.whole_canvas && shown && *shown == frame;
  // A grab reads the picture back, so drawing can be skipped for it only when the renderer keeps
  // that picture.
  if (same && plan.parts.empty() && (!request.grab || request.keeps_picture)) {
    plan.redraw = Redraw::none;
  } else if (same && drawable && request.keeps_picture && request.ui_empty &&
             whole_number_scale(frame.canvas_size, frame.where)) {
    // Needs an empty ImGui layer, since canvas parts would cover it.
    plan.redraw = Redraw::parts;
  }
  return plan;
}

}  // namespace vlk::platform
