#pragma once
// How the canvas is placed in the window (logical size, integer scale or smooth stretch, where it
// lands), pointer mapping between window and canvas pixels, and the window overlay of the 16 x 16
// mouse pointer when the canvas edge would cut it off.

#include <cstdint>
#include <span>
#include <string_view>

#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::render {

inline constexpr Size kClassicSize{640, 480};

enum class AspectMode : std::uint8_t {
  native = 0,  // logical size follows the window, divided by an integer zoom
  ratio = 1,   // like native, keeping the aspect ratio_w : ratio_h
  fixed = 2,   // fixed logical size at the largest integer scale that fits (or a smaller zoom)
  fit = 3,     // fixed logical size stretched smoothly to fill the window, keeping its aspect
};

struct ScalingSettings {
  AspectMode mode = AspectMode::native;
  std::int32_t zoom = 0;  // 0 or less: automatic
  std::int32_t ratio_w = 0;
  std::int32_t ratio_h = 0;
  Size fixed_size = kClassicSize;  // a side of 0 or less means kClassicSize
  Size min_logical = kClassicSize;  // sides below 1 count as 1
};

struct Presentation {
  Size logical{};
  Rect dest{};             // in window pixels; may overhang the window
  std::int32_t scale = 0;  // window pixels per canvas pixel; 0 when not an integer
  bool smooth = false;     // stretched by a non-integer factor
  bool operator==(const Presentation&) const = default;
};

Presentation compute_presentation(Size output, const ScalingSettings& settings);
std::int32_t auto_zoom(std::int32_t output_height);
std::string_view to_string(AspectMode mode) noexcept;

// The canvas point under a window point; may lie outside the canvas.
Point window_to_logical(const Presentation& p, Point window);
Point clamp_to_logical(const Presentation& p, Point canvas);
// The smallest window point that window_to_logical maps to `canvas` or beyond.
Point logical_to_window(const Presentation& p, Point canvas);

// The 16 x 16 pointer as an RGBA sprite at `scale`: mask byte 0 shows palette[colour], any other
// mask byte is transparent. Empty for scale <= 0 or spans that are not 256 bytes.
Rgba32Image pointer_sprite(std::span<const std::uint8_t> mask, std::span<const std::uint8_t> colours,
                           const formats::Palette& palette, std::int32_t scale);
// The window position of the sprite's top-left corner, one canvas pixel up and left of the pointer.
Point pointer_window_pos(const Presentation& p, Point canvas);
// Whether the 16 x 16 pointer at `canvas` would not lie wholly inside the canvas.
bool pointer_leaves_canvas(const Presentation& p, Point canvas);

}  // namespace vlk::render
