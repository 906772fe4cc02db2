// Bench report and last-frame pictures.
#include "shell/bench_log.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <exception>

#include <vlk/core/format.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/render/edge_fill.hpp>

namespace vlk::app {

namespace {

constexpr std::size_t kBuckets = 65536;  // microseconds 0 .. 65535

// Row labels by part index. The order must match the values array in add, since parts_report pairs
// them by position.
constexpr std::array<const char*, 6> kNames{"sim", "map", "ui", "convert", "present", "total"};

}  // namespace

// Allocates every histogram up front, so that add only has to grow memory for values too long for
// a bucket.
BenchLog::BenchLog() {
  for (Part& p : parts_) p.by_us.assign(kBuckets, 0);
}

// Takes times in milliseconds and updates sum, maximum and histogram of each part.
void BenchLog::add(const Frame& frame) {
  const std::array<double, kParts> values{frame.sim, frame.map, frame.ui, frame.convert, frame.present, frame.total};
  for (std::size_t i = 0; i < kParts; ++i) {
    Part& p = parts_[i];
    const double v = values[i];
    p.sum += v;
    // The first frame sets the maximum directly instead of comparing it with an initial value.
    p.max = count_ == 0 ? v : std::max(p.max, v);
    // Rounds to whole microseconds: 16.6667 ms goes to bucket 16667. A negative time counts in
    // bucket 0.
    const double us = std::round(std::max(v, 0.0) * 1000);
    if (us < static_cast<double>(kBuckets)) {
      ++p.by_us[static_cast<std::size_t>(us)];
    } else {
      // Kept unrounded and in milliseconds: 70 ms would need bucket 70000, beyond the last one.
      p.longer.push_back(v);
    }
  }
  ++count_;
}

// Kept apart from the totals and from count_; report prints it on its own line.
void BenchLog::add_first(const Frame& frame) { first_ = frame; }

std::string BenchLog::report(const render::Presentation& where, int speed) const {
  std::string out = fmt::format("bench: {} frames, canvas {}x{} at zoom {} -> {}x{} pixels, game speed {}\n", size(),
                                where.logical.w, where.logical.h, where.scale, where.dest.w, where.dest.h, speed);
  out += "part         avg ms    p95 ms    max ms\n";
  // parts_report divides by count_ and subtracts 1 from it, so it must not run without frames.
  if (count_ > 0) parts_report(out);
  if (first_) {
    out += fmt::format("first      {:>8.3f}  (convert {:.3f}, present {:.3f}; not in the figures above)\n",
                       first_->total, first_->convert, first_->present);
  }
  return out;
}

// The rank rounds up: 20 frames give 1999 / 100 = 19, less 1 is rank 18, the second largest value.
void BenchLog::parts_report(std::string& out) const {
  // The 95th percentile is the value of this rank (0 the smallest) among the sorted values.
  const std::size_t rank = std::min(count_ - 1, (95 * count_ + 99) / 100 - 1);
  for (std::size_t i = 0; i < kParts; ++i) {
    const Part& p = parts_[i];
    double p95 = 0;
    // Number of values in the buckets already passed. With 3 values at 100 us, 2 at 200 us and
    // rank 4, the walk passes the first bucket and stops at 200 us, giving 0.200 ms.
    std::size_t seen = 0;
    std::size_t us = 0;
    while (us < kBuckets && seen + p.by_us[us] <= rank) seen += p.by_us[us++];
    if (us < kBuckets) {
      p95 = static_cast<double>(us) / 1000;
    } else {
      // The rank lies beyond the histogram, so the rest of it, rank - seen, is the index among the
      // sorted long values.
      std::vector<double> longer = p.longer;
      std::ranges::sort(longer);
      p95 = longer.at(rank - seen);
    }
    out += fmt::format("{:<10} {:>8.3f}  {:>8.3f}  {:>8.3f}\n", kNames[i], p.sum / static_cast<double>(count_), p95,
                       p.max);
  }
}

// Returns an empty string on success and otherwise the path with the error text.
std::string write_opaque_png(const std::filesystem::path& path, const render::Rgba32Image& picture) {
  try {
    const auto w = static_cast<std::size_t>(std::max(picture.size.w, 0));
    const auto h = static_cast<std::size_t>(std::max(picture.size.h, 0));
    // A pitch of 0 or less means rows without padding, 4 bytes per pixel.
    const std::size_t pitch = picture.pitch > 0 ? static_cast<std::size_t>(picture.pitch) : 4 * w;
    std::vector<std::uint8_t> bytes(4 * w * h);
    for (std::size_t y = 0; y < h; ++y) {
      const auto from = picture.bytes.begin() + static_cast<std::ptrdiff_t>(y * pitch);
      // Copies only the pixels of a row: with width 3 and pitch 16, 12 bytes are taken and 4
      // skipped.
      std::copy(from, from + static_cast<std::ptrdiff_t>(4 * w), bytes.begin() + static_cast<std::ptrdiff_t>(4 * w * y));
    }
    // Byte 3 of each pixel is its alpha value, set to fully opaque.
    for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
    formats::write_png_rgba(path, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), bytes);
    return {};
  } catch (const std::exception& e) {
    return fmt::format("{}: {}", path.string(), e.what());
  }
}

render::Rgba32Image window_picture(const render::Backdrop* backdrop, const render::Rgba32Image& picture,
                                   render::Size window, const render::Presentation& where) {
  render::Rgba32Image out;
  render::compose_window(backdrop, picture, window, where, out);
  return out;
}

}  // namespace vlk::app
