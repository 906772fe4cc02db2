#include <vlk/platform/present_plan.hpp>

#include <algorithm>

namespace vlk::platform {

using render::Rect;

std::vector<Rect> canvas_parts(const std::vector<Rect>& dirty, render::Size size) {
  const Rect whole{0, 0, size.w, size.h};
  std::vector<Rect> parts;
  parts.reserve(std::min(dirty.size(), kMaxCanvasParts + 1));
  std::int32_t x0 = size.w;
  std::int32_t y0 = size.h;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  for (const Rect& r : dirty) {
    const Rect part = render::intersect(r, whole);
    if (part.empty()) continue;
    x0 = std::min(x0, part.x);
    y0 = std::min(y0, part.y);
    x1 = std::max(x1, part.x + part.w);
    y1 = std::max(y1, part.y + part.h);
    if (parts.size() <= kMaxCanvasParts) parts.push_back(part);
  }
  if (parts.size() > kMaxCanvasParts) parts.assign(1, Rect{x0, y0, x1 - x0, y1 - y0});
  return parts;
}

bool whole_number_scale(render::Size canvas, const render::Presentation& p) {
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
  if (same && plan.parts.empty() && (!request.grab || request.keeps_picture)) {
    plan.redraw = Redraw::none;
  } else if (same && drawable && request.keeps_picture && request.ui_empty &&
             whole_number_scale(frame.canvas_size, frame.where)) {
    plan.redraw = Redraw::parts;
  }
  return plan;
}

}  // namespace vlk::platform
