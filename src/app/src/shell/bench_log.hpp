#pragma once
// Artefacts of automated runs: the timing records of a bench run with their report, and the PNG
// pictures of the last frame (the canvas, and the whole window as the player sees it).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <vlk/render/edge_fill.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/presentation.hpp>

namespace vlk::app {

class BenchLog {
 public:
  // Milliseconds of one frame's parts.
  struct Frame {
    double sim = 0;
    double map = 0;
    double ui = 0;
    double convert = 0;
    double present = 0;
    double total = 0;
  };

  BenchLog();
  void add(const Frame& frame);
  // The first frame of a run, which makes the buffers and textures of its screen: reported on a
  // line of its own and kept out of the parts' figures.
  void add_first(const Frame& frame);
  std::size_t size() const noexcept { return count_ + (first_ ? 1 : 0); }
  // The header, the column header and, with records, one line per part: average, 95th
  // percentile and largest value; then, with a first frame, its total.
  std::string report(const render::Presentation& where, int speed) const;

 private:
  // One part's figures. A run of many game years records millions of frames, so the values are
  // counted by the microsecond (to 65.535 ms) rather than kept; longer ones are kept as they are.
  struct Part {
    double sum = 0;
    double max = 0;
    std::vector<std::uint32_t> by_us;
    std::vector<double> longer;
  };
  static constexpr std::size_t kParts = 6;
  void parts_report(std::string& out) const;
  std::size_t count_ = 0;
  std::array<Part, kParts> parts_;
  std::optional<Frame> first_;
};

// Writes the picture fully opaque (the picture itself is not changed); returns "<path>: <reason>"
// on failure, empty on success.
std::string write_opaque_png(const std::filesystem::path& path, const render::Rgba32Image& picture);

// The window as the player sees it: the canvas picture scaled into `where` on a window of
// `window` pixels, the bars filled from `backdrop` (may be null).
render::Rgba32Image window_picture(const render::Backdrop* backdrop, const render::Rgba32Image& picture,
                                   render::Size window, const render::Presentation& where);

}  // namespace vlk::app
