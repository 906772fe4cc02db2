#pragma once
// Enlargements of parts of the canvas applied to the RGBA frame before it is presented: the
// dialog zoom (one canvas rectangle enlarged in place by an integer factor) and the focus view
// (one canvas area filling the window at a chosen display aspect), with the pointer mappings back
// to canvas pixels.

#include <cstdint>
#include <optional>

#include <vlk/render/framebuffer.hpp>
#include <vlk/render/presentation.hpp>

namespace vlk::render {

struct DialogZoom {
  Rect source{};  // the dialog's area on the canvas, clipped to it
  Rect dest{};    // where the enlarged copy lands: k times the source size
  std::int32_t k = 2;
  bool operator==(const DialogZoom&) const = default;
};

struct FocusView {
  Rect area{};     // the canvas area shown
  Size display{};  // the aspect it is shown with
};

struct FocusPresentation {
  Presentation image{};  // for drawing the pre-scaled crop
  Presentation mouse{};  // for mapping pointer positions; logical size = the area's size
  std::int32_t prescale = 1;
  bool operator==(const FocusPresentation&) const = default;
};

// Centred on the dialog and pushed back inside the canvas; none when k < 2, the dialog lies
// outside the canvas or its enlargement does not fit.
std::optional<DialogZoom> plan_dialog_zoom(Size canvas, Rect dialog, std::int32_t k);
// On an image of one pixel per canvas pixel; a plan that does not fit the image changes nothing.
void apply_dialog_zoom(Rgba32Image& image, const DialogZoom& zoom);
// A canvas point on the enlarged copy to the dialog's own pixel; other points unchanged.
Point dialog_zoom_to_source(const DialogZoom& zoom, Point canvas);

FocusPresentation focus_presentation(Size output, const FocusView& view);
// Pointer positions outside the shown area stick to its border.
Point focus_to_canvas(const FocusPresentation& fp, const FocusView& view, Point window);
// Cuts `area` (canvas pixels) out of an image of `source_scale` pixels per canvas pixel and
// resamples it to k pixels per canvas pixel; what lies outside the source is opaque black.
void crop_scaled(const Rgba32Image& source, std::int32_t source_scale, Rect area, std::int32_t k, Rgba32Image& out);

}  // namespace vlk::render
