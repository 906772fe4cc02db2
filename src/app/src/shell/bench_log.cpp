// Bench report and last-frame pictures.
#include "shell/bench_log.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>

#include <vlk/core/format.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/render/edge_fill.hpp>

namespace vlk::app {

std::string BenchLog::report(const render::Presentation& where, int speed) const {
  std::string out = fmt::format("bench: {} frames, canvas {}x{} at zoom {} -> {}x{} pixels, game speed {}\n",
                                frames_.size(), where.logical.w, where.logical.h, where.scale, where.dest.w,
                                where.dest.h, speed);
  out += "part         avg ms    p95 ms    max ms\n";
  if (frames_.empty()) return out;
  using Field = double Frame::*;
  static constexpr std::array<std::pair<const char*, Field>, 6> kParts{{{"sim", &Frame::sim},
                                                                          {"map", &Frame::map},
                                                                          {"ui", &Frame::ui},
                                                                          {"convert", &Frame::convert},
                                                                          {"present", &Frame::present},
                                                                          {"total", &Frame::total}}};
  const std::size_t n = frames_.size();
  const std::size_t p95 = std::min(n - 1, (95 * n + 99) / 100 - 1);
  std::vector<double> values(n);
  for (const auto& [name, field] : kParts) {
    for (std::size_t i = 0; i < n; ++i) values[i] = frames_[i].*field;
    std::ranges::sort(values);
    double sum = 0;
    for (const double v : values) sum += v;
    out += fmt::format("{:<10} {:>8.3f}  {:>8.3f}  {:>8.3f}\n", name, sum / static_cast<double>(n), values[p95],
                       values.back());
  }
  return out;
}

std::string write_opaque_png(const std::filesystem::path& path, const render::Rgba32Image& picture) {
  try {
    const auto w = static_cast<std::size_t>(std::max(picture.size.w, 0));
    const auto h = static_cast<std::size_t>(std::max(picture.size.h, 0));
    const std::size_t pitch = picture.pitch > 0 ? static_cast<std::size_t>(picture.pitch) : 4 * w;
    std::vector<std::uint8_t> bytes(4 * w * h);
    for (std::size_t y = 0; y < h; ++y) {
      const auto from = picture.bytes.begin() + static_cast<std::ptrdiff_t>(y * pitch);
      std::copy(from, from + static_cast<std::ptrdiff_t>(4 * w), bytes.begin() + static_cast<std::ptrdiff_t>(4 * w * y));
    }
    for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
    formats::write_png_rgba(path, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), bytes);
    return {};
  } catch (const std::exception& e) {
    return fmt::format("{}: {}", path.string(), e.what());
  }
}

render::Rgba32Image window_picture(const render::Rgba32Image* backdrop, const render::Rgba32Image& picture,
                                   render::Size window, const render::Presentation& where) {
  render::Rgba32Image out;
  render::compose_window(backdrop, picture, window, where, out);
  return out;
}

}  // namespace vlk::app
