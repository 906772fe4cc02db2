#pragma once
// The player's display choices: fullscreen or a window, the canvas's aspect ratio (the display
// format) and the resolution, with their keys for the settings file, their labels for the options
// window, and the lists of sizes to offer for a desktop or a display.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/render/framebuffer.hpp>
#include <vlk/render/presentation.hpp>

namespace vlk::app {

enum class DisplayFormat : std::uint8_t { automatic = 0, r4_3 = 1, r16_9 = 2, r16_10 = 3, r21_9 = 4, r32_9 = 5 };

inline constexpr std::array<DisplayFormat, 6> kDisplayFormats{DisplayFormat::automatic, DisplayFormat::r4_3,
                                                               DisplayFormat::r16_9,     DisplayFormat::r16_10,
                                                               DisplayFormat::r21_9,     DisplayFormat::r32_9};

struct AspectRatio {
  std::int32_t w = 0;
  std::int32_t h = 0;
  bool operator==(const AspectRatio&) const = default;
};

// What is applied, confirmed and reverted as one display choice.
struct DisplaySettings {
  bool fullscreen = false;
  DisplayFormat format = DisplayFormat::automatic;
  render::Size resolution{};  // 0 x 0: automatic
  bool operator==(const DisplaySettings&) const = default;
};

// The window sizes offered for windowed mode, grouped by ratio (4:3, 16:10, 16:9, 21:9, 32:9).
inline constexpr std::array<render::Size, 26> kWindowSizes{{
    {640, 480},   {800, 600},   {1024, 768},  {1280, 960},  {1400, 1050}, {1600, 1200}, {1920, 1440},
    {2048, 1536}, {1280, 800},  {1440, 900},  {1680, 1050}, {1920, 1200}, {2560, 1600}, {1280, 720},
    {1366, 768},  {1600, 900},  {1920, 1080}, {2560, 1440}, {3200, 1800}, {3840, 2160}, {2560, 1080},
    {3440, 1440}, {3840, 1600}, {5120, 2160}, {3840, 1080}, {5120, 1440},
}};

// How far a size may stray from a format's ratio and still have its shape, in thousandths.
inline constexpr std::int64_t kToleranceMille = 35;

// 0:0 for `automatic` and for values outside the list.
AspectRatio format_ratio(DisplayFormat format) noexcept;
// "AUTO", "4:3", "16:9", ...; "AUTO" outside the list.
std::string_view format_label(DisplayFormat format) noexcept;
// "auto", "4:3", "16:9", ...; "AUTO" outside the list (which no reader accepts).
std::string_view format_key(DisplayFormat format) noexcept;
// The format whose key equals `key` exactly; none for anything else (also "AUTO").
std::optional<DisplayFormat> parse_display_format(std::string_view key) noexcept;

// Whether the size has the format's shape within the tolerance. A side of 0 or less never fits;
// `automatic` fits every other size.
bool fits_format(render::Size size, DisplayFormat format) noexcept;
// `size` when the list holds it, else 0 x 0.
render::Size listed_resolution(render::Size size, std::span<const render::Size> list) noexcept;
// The presentation's scaling for a format: the window's own shape for `automatic`, the format's
// ratio otherwise; at least 640 x 480.
render::ScalingSettings format_scaling(DisplayFormat format, std::int32_t zoom) noexcept;

// The window sizes that fit within the usable desktop area, in table order; all of them when the
// area is unknown (a side of 0 or less).
std::vector<render::Size> window_sizes(render::Size usable);
// The sizes of `available` that have the format's shape, without repeats and sides of 0 or less,
// from the largest to the smallest (width first, then height).
std::vector<render::Size> resolution_choices(std::span<const render::Size> available, DisplayFormat format);

// "{w}x{h}" split at the first lower-case x, each side a decimal integer that fills its part, from
// `least` up to 16384 (a window size, a resolution, a script step's canvas); nothing for anything
// else.
std::optional<render::Size> parse_size(std::string_view text, render::Size least) noexcept;
// A resolution: parse_size with the width 640 .. 16384 and the height 480 .. 16384; 0 x 0 for
// anything else.
render::Size parse_resolution(std::string_view text) noexcept;
// "1920 X 1080", or "AUTO" when a side is 0 or less.
std::string resolution_label(render::Size size);
// "1920x1080", or "auto" when a side is 0 or less.
std::string resolution_key(render::Size size);

}  // namespace vlk::app
