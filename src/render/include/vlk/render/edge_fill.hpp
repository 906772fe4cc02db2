#pragma once
// Edge fill: the bars beside a centred canvas show the picture's outermost band mirrored outward,
// stretched so that the band just reaches the window border. Also the bar rectangles, the 8-bit
// counterpart at scale 1 and a software composition of the whole window picture.

#include <array>
#include <cstdint>
#include <vector>

#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/presentation.hpp>

namespace vlk::render {

// How many picture columns (x) and rows (y) at each edge are mirrored outward.
struct EdgeBand {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const EdgeBand&) const = default;
};

// num / den output pixels per picture pixel.
struct ScaleRatio {
  std::int32_t num = 1;
  std::int32_t den = 1;
};

// The source index of each of `output` pixels along one axis, the source (of `source` pixels)
// placed at `start` at the given scale, its outer `band` pixels mirrored into both margins.
std::vector<std::int32_t> edge_fill_axis(std::int32_t output, std::int32_t source, std::int32_t start,
                                         ScaleRatio ratio, std::int32_t band);
std::vector<std::int32_t> edge_fill_axis(std::int32_t output, std::int32_t source, std::int32_t start,
                                         std::int32_t scale, std::int32_t band);

// The parts of the window outside `dest`: top, bottom (full width), left, right (canvas rows).
std::vector<Rect> bar_rects(Size output, Rect dest);

// The edge fill of one window, painted on demand: the bars' pixels are written straight into what
// shows them (a texture, a window picture), so that no picture of the window's size is kept.
class Backdrop {
 public:
  Size output() const noexcept { return output_; }
  // The bars to paint: bar_rects of the output and the canvas's place.
  const std::vector<Rect>& bars() const noexcept { return bars_; }
  // Writes the window pixels of `part` (cut to the window) as RGBA rows of `pitch` bytes from
  // `dst`, which takes the part's top-left pixel. Under the canvas they show the picture at its
  // place; a backdrop never drawn writes nothing.
  void paint(Rect part, std::uint8_t* dst, std::size_t pitch) const;

 private:
  friend bool draw_edge_fill(const formats::IndexedImage& picture, const formats::Palette& palette, Size output,
                             const Presentation& p, EdgeBand band, Backdrop& out);
  Size output_{};
  std::vector<Rect> bars_;
  std::vector<std::int32_t> xs_;
  std::vector<std::int32_t> ys_;
  std::array<std::uint32_t, 256> colours_{};
  std::size_t width_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// Makes the backdrop of the window's bars; false (out untouched) when the inputs do not fit
// together or there are no bars.
bool draw_edge_fill(const formats::IndexedImage& picture, const formats::Palette& palette, Size output,
                    const Presentation& p, EdgeBand band, Backdrop& out);

// The cached backdrop: rebuilt only when an input changed, each rebuild with a new generation.
class EdgeFill {
 public:
  // The bars, or null when none apply. The pointer stays valid until the next update or clear.
  const Backdrop* update(const formats::IndexedImage& picture, const formats::Palette& palette, Size output,
                            const Presentation& p, EdgeBand band);
  void clear();
  std::uint64_t generation() const noexcept { return generation_; }

 private:
  bool valid_ = false;
  bool applies_ = false;
  Size output_{};
  Presentation where_{};
  EdgeBand band_{};
  formats::Palette palette_{};
  std::uint32_t picture_w_ = 0;
  std::uint32_t picture_h_ = 0;
  std::vector<std::uint8_t> picture_;
  Backdrop bars_;
  std::uint64_t generation_ = 0;
};

// Fills every canvas pixel outside `area` from the picture's mirrored band at scale 1, or with
// `black` when there is no picture. False (canvas untouched) when the area does not lie inside
// the canvas, or the picture does not have the area's size, or the band is not positive.
bool fill_canvas_outside(const formats::IndexedImage* picture, Framebuffer8& canvas, Rect area, EdgeBand band,
                         std::uint8_t black);

// The whole window picture: the backdrop's bars (or opaque black) with the canvas scaled (nearest
// neighbour, also when p.smooth) into p.dest. An output side above kMaxFramebufferSide gives an
// empty picture; a backdrop for another output size is left out.
void compose_window(const Backdrop* backdrop, const Rgba32Image& canvas, Size output, const Presentation& p,
                    Rgba32Image& out);

}  // namespace vlk::render
