/*
 * Computes how a logical canvas is placed and scaled in an output window, and converts points
 * between the two. compute_presentation picks the canvas size, scale and destination rectangle for
 * the scaling mode; the conversion and pointer functions work only from that result. Arithmetic is
 * mostly done in 64 bits and clamped back to 32.
 */
#include <vlk/render/presentation.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

namespace vlk::render {
namespace {

// Rounds towards minus infinity, where plain division rounds towards zero: -3 / 2 gives -2. Points
// just left of or above the canvas therefore map to -1 and not to 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t ceil_div(std::int64_t a, std::int64_t b) noexcept { return -floor_div(-a, b); }

std::int32_t to_i32(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// An inner size larger than the outer one gives a negative offset, so the excess is cut on both
// sides: 100 around 201 starts at -51.
Rect centre(Size outer, Size inner) noexcept {
  return {to_i32(floor_div(std::int64_t{outer.w} - inner.w, 2)), to_i32(floor_div(std::int64_t{outer.h} - inner.h, 2)),
          inner.w, inner.h};
}

Size valid_fixed(Size s) noexcept { return (s.w <= 0 || s.h <= 0) ? kClassicSize : s; }

Size valid_min(Size s) noexcept { return {std::max(s.w, 1), std::max(s.h, 1)}; }

Size scaled(Size s, std::int64_t k) noexcept { return {to_i32(s.w * k), to_i32(s.h * k)}; }

struct Ratio {
  std::int64_t w = 0;
  std::int64_t h = 0;
  bool used = false;
};

Size canvas_at(Size output, std::int64_t k, const Ratio& ratio) noexcept {
  std::int64_t w = output.w / k;
  std::int64_t h = output.h / k;
  // Trims whichever side is too long for the ratio. An output of 1920x1080 at k = 2 gives 960x540;
  // with 4:3, wide is 720 and the canvas becomes 720x540.
  if (ratio.used) {
    const std::int64_t wide = h * ratio.w / ratio.h;
    if (w < wide) {
      h = w * ratio.h / ratio.w;
    } else {
      w = wide;
    }
  }
  return {to_i32(w), to_i32(h)};
}

Presentation native_or_ratio(Size output, const ScalingSettings& s) {
  Ratio ratio;
  if (s.mode == AspectMode::ratio && s.ratio_w > 0 && s.ratio_h > 0) ratio = {s.ratio_w, s.ratio_h, true};
  const Size min = valid_min(s.min_logical);
  std::int64_t k = s.zoom > 0 ? s.zoom : auto_zoom(output.h);
  Size canvas = canvas_at(output, k, ratio);
  // Lowers even an explicitly set zoom until the minimum size fits. At k = 1 the canvas may still
  // be too small; it is then raised to the minimum and overhangs the output.
  while (k > 1 && (canvas.w < min.w || canvas.h < min.h)) {
    --k;
    canvas = canvas_at(output, k, ratio);
  }
  Presentation p;
  p.logical = {std::max(canvas.w, min.w), std::max(canvas.h, min.h)};
  p.scale = to_i32(k);
  p.dest = centre(output, scaled(p.logical, k));
  p.smooth = false;
  return p;
}

}  // namespace

// 1079 gives 1, 1080 gives 2 and 1620 gives 3.
std::int32_t auto_zoom(std::int32_t output_height) { return output_height >= 1080 ? output_height / 540 : 1; }

std::string_view to_string(AspectMode mode) noexcept {
  switch (mode) {
    case AspectMode::native: return "native";
    case AspectMode::ratio: return "ratio";
    case AspectMode::fixed: return "fixed";
    case AspectMode::fit: return "fit";
  }
  return "?";
}

Presentation compute_presentation(Size output, const ScalingSettings& s) {
  Presentation p;
  const bool fixed_kind = s.mode == AspectMode::fixed || s.mode == AspectMode::fit;
  // Handled first, so that later code can rely on a positive output; the empty dest makes
  // window_to_logical return {0, 0}.
  if (output.w <= 0 || output.h <= 0) {
    p.logical = fixed_kind ? valid_fixed(s.fixed_size) : valid_min(s.min_logical);
    p.dest = {0, 0, 0, 0};
    p.scale = 1;
    p.smooth = false;
    return p;
  }
  if (s.mode == AspectMode::fixed) {
    const Size size = valid_fixed(s.fixed_size);
    std::int32_t k = std::min(output.w / size.w, output.h / size.h);
    // The output is smaller than the canvas: keep scale 1 and let centre() crop it.
    if (k == 0) k = 1;
    p.scale = (s.zoom > 0 && s.zoom <= k) ? s.zoom : k;
    p.logical = size;
    p.dest = centre(output, scaled(size, p.scale));
    p.smooth = false;
    return p;
  }
  if (s.mode == AspectMode::fit) {
    const Size size = valid_fixed(s.fixed_size);
    // Compares the aspect ratios by cross-multiplying, without rounding. For 640x480 in 1920x1080,
    // 691200 < 921600, so the full height is used, with w = 1440 and x = 240.
    if (std::int64_t{output.h} * size.w < std::int64_t{size.h} * output.w) {
      const std::int32_t w = to_i32(std::int64_t{output.h} * size.w / size.h);
      p.dest = {to_i32(floor_div(std::int64_t{output.w} - w, 2)), 0, w, output.h};
    } else {
      const std::int32_t h = to_i32(std::int64_t{size.h} * output.w / size.w);
      p.dest = {0, to_i32(floor_div(std::int64_t{output.h} - h, 2)), output.w, h};
    }
    p.logical = size;
    // Scale 0 says that there is no whole-number factor; pointer_window_pos checks for it.
    p.scale = 0;
    p.smooth = true;
    return p;
  }
  return native_or_ratio(output, s);
}

// Points outside dest give coordinates outside the canvas; clamp_to_logical brings them back in.
Point window_to_logical(const Presentation& p, Point q) {
  if (p.dest.w <= 0 || p.dest.h <= 0) return {0, 0};
  return {to_i32(floor_div((std::int64_t{q.x} - p.dest.x) * p.logical.w, p.dest.w)),
          to_i32(floor_div((std::int64_t{q.y} - p.dest.y) * p.logical.h, p.dest.h))};
}

Point clamp_to_logical(const Presentation& p, Point q) {
  return {std::clamp(q.x, 0, std::max(p.logical.w - 1, 0)), std::clamp(q.y, 0, std::max(p.logical.h - 1, 0))};
}

// Rounds up to match the rounding down in window_to_logical. With 3 logical columns on 10 window
// pixels, column 1 starts at pixel 4, which maps back to 1, while pixel 3 maps to 0.
Point logical_to_window(const Presentation& p, Point q) {
  if (p.logical.w <= 0 || p.logical.h <= 0) return {p.dest.x, p.dest.y};
  return {to_i32(p.dest.x + ceil_div(std::int64_t{q.x} * p.dest.w, p.logical.w)),
          to_i32(p.dest.y + ceil_div(std::int64_t{q.y} * p.dest.h, p.logical.h))};
}

Rgba32Image pointer_sprite(std::span<const std::uint8_t> mask, std::span<const std::uint8_t> colours,
                           const formats::Palette& palette, std::int32_t scale) {
  Rgba32Image image;
  if (scale <= 0 || mask.size() != 256 || colours.size() != 256 || scale > kMaxFramebufferSide / 16) return image;
  const std::int32_t side = 16 * scale;
  image.size = {side, side};
  image.pitch = side * 4;
  image.bytes.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4, 0);
  for (std::int32_t y = 0; y < side; ++y) {
    for (std::int32_t x = 0; x < side; ++x) {
      const auto i = static_cast<std::size_t>((y / scale) * 16 + x / scale);
      // A non-zero mask entry leaves the pixel at the zeroes from assign, so it stays transparent.
      if (mask[i] != 0) continue;
      const formats::Rgb& c = palette.colors[colours[i]];
      std::uint8_t* px = image.bytes.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(side) +
                                               static_cast<std::size_t>(x)) * 4;
      px[0] = c.r;
      px[1] = c.g;
      px[2] = c.b;
      px[3] = 255;
    }
  }
  return image;
}

// The sprite starts one logical pixel above and to the left of q, so q lies on its pixel (1, 1).
Point pointer_window_pos(const Presentation& p, Point q) {
  if (p.scale <= 0 || p.smooth) return {0, 0};
  return {to_i32(p.dest.x + (std::int64_t{q.x} - 1) * p.scale), to_i32(p.dest.y + (std::int64_t{q.y} - 1) * p.scale)};
}

// The 16-pixel sprite covers q - 1 to q + 14. On a canvas 640 wide, x = 625 still fits and 626
// does not.
bool pointer_leaves_canvas(const Presentation& p, Point q) {
  return q.x <= 0 || q.y <= 0 || std::int64_t{q.x} + 14 >= p.logical.w || std::int64_t{q.y} + 14 >= p.logical.h;
}

}  // namespace vlk::render
