#pragma once
// Integer geometry shared by all drawing code, the 8-bit indexed frame buffer, the RGBA picture
// the window shows, and the palette conversion between them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/formats/palette.hpp>

namespace vlk::render {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  std::int32_t w = 0;
  std::int32_t h = 0;
  bool operator==(const Size&) const = default;
};

// The half-open area x <= px < x + w, y <= py < y + h.
struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  bool operator==(const Rect&) const = default;

  bool empty() const noexcept { return w <= 0 || h <= 0; }
  bool contains(Point p) const noexcept {
    return x <= p.x && y <= p.y && std::int64_t{p.x} - x < w && std::int64_t{p.y} - y < h;
  }
};

// The overlap of two rectangles; an empty rectangle when they do not overlap.
Rect intersect(const Rect& a, const Rect& b) noexcept;

inline constexpr std::int32_t kMaxFramebufferSide = 16384;

// One palette index per pixel, rows from the top, each row directly after the previous one.
class Framebuffer8 {
 public:
  Framebuffer8() = default;
  // Throws std::invalid_argument for a side outside 0..kMaxFramebufferSide.
  Framebuffer8(Size size, std::uint8_t fill);

  Size size() const noexcept { return size_; }
  std::int32_t width() const noexcept { return size_.w; }
  std::int32_t height() const noexcept { return size_.h; }
  std::int32_t w() const noexcept { return size_.w; }
  std::int32_t h() const noexcept { return size_.h; }

  std::span<const std::uint8_t> pixels() const noexcept { return pixels_; }
  std::span<std::uint8_t> pixels() noexcept { return pixels_; }
  // Throws std::out_of_range for a row outside the frame buffer.
  std::span<const std::uint8_t> row(std::int32_t y) const;
  std::span<std::uint8_t> row(std::int32_t y);

  // Sets the size and every pixel to `fill`; the old content is never kept. Throws
  // std::invalid_argument (and changes nothing) for a side outside 0..kMaxFramebufferSide.
  void resize(Size size, std::uint8_t fill);
  void fill(std::uint8_t index) noexcept;
  // Ignores a point outside.
  void put(Point p, std::uint8_t index) noexcept;
  // Sets the part of `r` inside the frame buffer.
  void fill_rect(Rect r, std::uint8_t index) noexcept;
  // Throws std::out_of_range for a point outside.
  std::uint8_t at(Point p) const;

 private:
  std::size_t offset(std::int32_t x, std::int32_t y) const noexcept {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(size_.w) + static_cast<std::size_t>(x);
  }
  Size size_{};
  std::vector<std::uint8_t> pixels_;
};

// 4 bytes per pixel (red, green, blue, alpha), rows from the top. A well-formed image holds
// exactly w * h * 4 bytes.
struct Rgba32Image {
  Size size{};
  std::vector<std::uint8_t> bytes;
  std::int32_t pitch = 0;
};

// A part of the frame shown with its own palette; a null palette skips the region.
struct PaletteRegion {
  Rect rect{};
  const formats::Palette* palette = nullptr;
};

// The whole frame through one palette; alpha is always 255. `out` is resized (and reused).
void to_rgba32(const Framebuffer8& source, const formats::Palette& palette, Rgba32Image& out);
// As above, then each region (in list order, later ones win) converted again with its palette.
void to_rgba32(const Framebuffer8& source, const formats::Palette& base, std::span<const PaletteRegion> regions,
               Rgba32Image& out);

// Converts an indexed frame through one palette like to_rgba32, but only where it differs from
// the frame this converter converted last into the same image; the whole frame after a change of
// size or palette, after reset(), or when `out` is not that image's size. Lists what it converted:
// bands of rows, each as wide as its changed pixels reach; empty when nothing changed.
class ChangedPartConverter {
 public:
  const std::vector<Rect>& convert(const Framebuffer8& frame, const formats::Palette& palette, Rgba32Image& out);
  // The next convert converts the whole frame (call it when `out` was written by anything else).
  void reset() noexcept { valid_ = false; }

 private:
  Framebuffer8 last_;
  formats::Palette palette_{};
  bool valid_ = false;
  std::vector<Rect> parts_;
};

// Every channel scaled by percent / 100 (percent clamped to 0..100, remainder dropped).
formats::Palette dimmed_palette(const formats::Palette& palette, int percent);

}  // namespace vlk::render
