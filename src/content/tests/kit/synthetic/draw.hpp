/*
 * Rasterises shapes and bitmap-font text into one row-major buffer of colour indices, which
 * callers read back as raw pixels or as an indexed image. Each drawing method ends in put, which
 * drops pixels outside the surface, so shapes may hang over an edge. Nothing is blended: a later
 * call overwrites an earlier one, so call order is stacking order.
 */
#pragma once
// A small 8-bit drawing surface for the synthetic edition's pictures and sprites: filled
// rectangles and polygons, lines and text in the edition's own fonts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/formats/font.hpp>
#include <vlk/formats/indexed_image.hpp>

namespace vlk::content::fixtures::art {

struct Pt {
  double x = 0;
  double y = 0;
};

class Canvas {
 public:
  // Both sizes must be non-negative, since the casts would turn a negative one into a huge count.
  Canvas(int w, int h, std::uint8_t fill = 0)
      : w_(w), h_(h), px_(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

  int w() const { return w_; }
  int h() const { return h_; }
  // Unlike put, this does no range test: x must be in 0..w-1 and y in 0..h-1.
  std::uint8_t at(int x, int y) const {
    return px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)];
  }
  void put(int x, int y, std::uint8_t c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_)
      px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)] = c;
  }
  // Clips the loop bounds first, so off-surface parts cost no iterations; a zero or negative size
  // draws nothing.
  void fill_rect(int x, int y, int w, int h, std::uint8_t c) {
    for (int yy = std::max(0, y); yy < std::min(h_, y + h); ++yy) {
      for (int xx = std::max(0, x); xx < std::min(w_, x + w); ++xx) put(xx, yy, c);
    }
  }
  void frame_rect(int x, int y, int w, int h, std::uint8_t c, int thick = 1) {
    fill_rect(x, y, w, thick, c);
    fill_rect(x, y + h - thick, w, thick, c);
    fill_rect(x, y, thick, h, c);
    fill_rect(x + w - thick, y, thick, h, c);
  }
  // Fills the pixels whose centres lie inside the polygon (even-odd rule).
  void fill_poly(const std::vector<Pt>& poly, std::uint8_t c) {
    // Reversed start values leave an empty polygon with no rows to visit.
    double y0 = 1e9, y1 = -1e9;
    for (const Pt& p : poly) {
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
    for (int y = std::max(0, static_cast<int>(std::floor(y0))); y < std::min(h_, static_cast<int>(std::ceil(y1)) + 1);
         ++y) {
      const double cy = y + 0.5;
      std::vector<double> xs;
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const Pt& a = poly[i];
        const Pt& b = poly[(i + 1) % poly.size()];
        // The half-open test counts a vertex lying on the scanline once and skips horizontal
        // edges, which keeps crossings paired and the divisor non-zero.
        if ((a.y <= cy) != (b.y <= cy)) xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
        // Crossings at 2.0 and 5.0 fill pixels 2, 3 and 4, so polygons sharing an edge do not
        // overlap.
        for (int x = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5)));
             x < std::min(w_, static_cast<int>(std::ceil(xs[i + 1] - 0.5))); ++x) {
          put(x, y, c);
        }
      }
    }
  }
  // A line of pixels from a to b.
  void line(Pt a, Pt b, std::uint8_t c) {
    // The + 1 keeps n at least 1, so a line whose ends coincide still divides safely and draws its
    // pixel.
    const int n = static_cast<int>(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y))) + 1;
    for (int i = 0; i <= n; ++i) {
      const double t = static_cast<double>(i) / n;
      put(static_cast<int>(std::floor(a.x + (b.x - a.x) * t)), static_cast<int>(std::floor(a.y + (b.y - a.y) * t)), c);
    }
  }
  void outline_poly(const std::vector<Pt>& poly, std::uint8_t c) {
    for (std::size_t i = 0; i < poly.size(); ++i) line(poly[i], poly[(i + 1) % poly.size()], c);
  }
  void fill_circle(double cx, double cy, double r, std::uint8_t c) {
    for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y) {
      for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x) {
        // Tests pixel centres: radius 1 around (1, 1) fills a 2 by 2 block.
        if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r) put(x, y, c);
      }
    }
  }

  // Game text in a font, ink only; `scale` repeats every pixel. Returns the width drawn.
  int text(const formats::BitmapFont& font, int x, int y, std::string_view game_text, std::uint8_t c, int scale = 1) {
    int pen = 0;
    for (const char ch : game_text) {
      const auto code = static_cast<std::uint8_t>(ch);
      const std::size_t index = code - formats::BitmapFont::kFirstCode;
      // Codes below kFirstCode give no usable index, hence the first test.
      if (code >= formats::BitmapFont::kFirstCode && index < font.glyph_count()) {
        const auto rows = font.glyph(index);
        for (std::uint32_t r = 0; r < font.cell_height(); ++r) {
          for (int b = 0; b < 8; ++b) {
            // Bit 7 is the leftmost column.
            if ((rows[r] >> (7 - b) & 1) != 0)
              fill_rect(x + (pen + b) * scale, y + static_cast<int>(r) * scale, scale, scale, c);
          }
        }
      }
      // Advances even when no glyph was drawn, so the result agrees with text_width.
      pen += static_cast<int>(formats::text_advance(font, code));
    }
    return pen * scale;
  }
  static int text_width(const formats::BitmapFont& font, std::string_view game_text, int scale = 1) {
    int pen = 0;
    for (const char ch : game_text) pen += static_cast<int>(formats::text_advance(font, static_cast<std::uint8_t>(ch)));
    return pen * scale;
  }

  formats::IndexedImage image() const {
    return formats::IndexedImage{static_cast<std::uint32_t>(w_), static_cast<std::uint32_t>(h_), px_};
  }
  // The reference shows later drawing and lasts only as long as the canvas.
  const std::vector<std::uint8_t>& pixels() const { return px_; }

 private:
  int w_;
  int h_;
  std::vector<std::uint8_t> px_;
};

}  // namespace vlk::content::fixtures::art
