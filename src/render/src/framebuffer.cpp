/*
 * Keeps a picture of one-byte palette indexes and turns it into RGBA bytes, either whole or just
 * where it changed. A whole conversion sizes the output, runs each index through a 256-entry table
 * and then repaints regions that have palettes of their own. The two converters remember the last
 * frame and palettes; when those still fit, they compare rows with the remembered frame, rewrite
 * the differing spans in the caller's image and report the touched bands. That shortcut relies on
 * the caller passing the same image again with its bytes left as the previous call wrote them.
 */
#include <vlk/render/framebuffer.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/changed_parts.hpp>

namespace vlk::render {
namespace {

using ColourTable = std::array<std::uint32_t, 256>;

// Words whose bytes in memory are red, green, blue, alpha.
ColourTable colour_table(const formats::Palette& palette) {
  ColourTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const formats::Rgb& c = palette.colors[i];
    const std::array<std::uint8_t, 4> rgba{c.r, c.g, c.b, 255};
    // Copying bytes rather than shifting them into a word keeps the red, green, blue, alpha order
    // in memory on little and big endian machines alike.
    std::memcpy(&table[i], rgba.data(), rgba.size());
  }
  return table;
}

// The part of `r` inside a w x h area, sums formed in 64 bits.
Rect clip(const Rect& r, std::int32_t w, std::int32_t h) noexcept {
  // For x = -5 and r.w = 20 in an area 100 wide, left is 0 and right is 15, so the result is 15
  // wide rather than 20.
  const std::int64_t left = std::max<std::int64_t>(r.x, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{r.x} + r.w, w);
  const std::int64_t top = std::max<std::int64_t>(r.y, 0);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{r.y} + r.h, h);
  if (left >= right || top >= bottom) return {};
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
          static_cast<std::int32_t>(bottom - top)};
}

// Checks no bounds: `area` must lie inside the source, and `out` must already be sized for the
// whole frame with rows of width * 4 bytes.
void convert_rows(const Framebuffer8& source, const ColourTable& table, const Rect& area, Rgba32Image& out) {
  const auto width = static_cast<std::size_t>(source.width());
  for (std::int32_t y = area.y; y < area.y + area.h; ++y) {
    const std::uint8_t* in = source.pixels().data() + static_cast<std::size_t>(y) * width;
    std::uint8_t* dst = out.bytes.data() + (static_cast<std::size_t>(y) * width) * 4;
    std::int32_t x = area.x;
    // Four pixels a store, then the rest one by one.
    for (; x + 4 <= area.x + area.w; x += 4) {
      // With area.x = 3 and area.w = 10, two stores cover columns 3 to 6 and 7 to 10, and the loop
      // below finishes 11 and 12.
      const std::array<std::uint32_t, 4> words{table[in[x]], table[in[x + 1]], table[in[x + 2]], table[in[x + 3]]};
      std::memcpy(dst + static_cast<std::size_t>(x) * 4, words.data(), sizeof words);
    }
    for (; x < area.x + area.w; ++x) std::memcpy(dst + static_cast<std::size_t>(x) * 4, &table[in[x]], 4);
  }
}

}  // namespace

// Rectangles that merely touch share nothing: spans 0..4 and 4..8 give left = right = 4 and hence
// the empty result.
Rect intersect(const Rect& a, const Rect& b) noexcept {
  const std::int64_t left = std::max(a.x, b.x);
  const std::int64_t top = std::max(a.y, b.y);
  const std::int64_t right = std::min(std::int64_t{a.x} + a.w, std::int64_t{b.x} + b.w);
  const std::int64_t bottom = std::min(std::int64_t{a.y} + a.h, std::int64_t{b.y} + b.h);
  if (left < right && top < bottom) {
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
            static_cast<std::int32_t>(bottom - top)};
  }
  return {};
}

Framebuffer8::Framebuffer8(Size size, std::uint8_t fill) { resize(size, fill); }

// The span points into the pixel storage, so a later resize can leave it dangling.
std::span<const std::uint8_t> Framebuffer8::row(std::int32_t y) const {
  if (y < 0 || y >= size_.h) {
    throw std::out_of_range(fmt::format("framebuffer row {} outside 0..{}", y, size_.h - 1));
  }
  return std::span<const std::uint8_t>(pixels_).subspan(offset(0, y), static_cast<std::size_t>(size_.w));
}

std::span<std::uint8_t> Framebuffer8::row(std::int32_t y) {
  if (y < 0 || y >= size_.h) {
    throw std::out_of_range(fmt::format("framebuffer row {} outside 0..{}", y, size_.h - 1));
  }
  return std::span<std::uint8_t>(pixels_).subspan(offset(0, y), static_cast<std::size_t>(size_.w));
}

void Framebuffer8::resize(Size size, std::uint8_t fill) {
  constexpr auto kMax = static_cast<std::uint32_t>(kMaxFramebufferSide);
  // The cast turns a negative side into a huge number, -1 into 4294967295, so one comparison
  // rejects both negative and oversized sides. Zero is allowed.
  if (static_cast<std::uint32_t>(size.w) > kMax || static_cast<std::uint32_t>(size.h) > kMax) {
    std::string message =
        fmt::format("invalid framebuffer size {}x{} (allowed 0..{} per side)", size.w, size.h, kMaxFramebufferSide);
    VLK_LOG_ERROR("render", "{}", message);
    throw std::invalid_argument(message);
  }
  // Old contents are not kept; every pixel becomes `fill`. The size is stored afterwards, so it
  // stays as it was if the allocation throws.
  pixels_.assign(static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h), fill);
  size_ = size;
}

void Framebuffer8::fill(std::uint8_t index) noexcept { std::fill(pixels_.begin(), pixels_.end(), index); }

// Points outside the frame are dropped silently, so callers may draw across the edges; at() throws
// for the same points.
void Framebuffer8::put(Point p, std::uint8_t index) noexcept {
  if (p.x < 0 || p.y < 0 || p.x >= size_.w || p.y >= size_.h) return;
  pixels_[offset(p.x, p.y)] = index;
}

void Framebuffer8::fill_rect(Rect r, std::uint8_t index) noexcept {
  const Rect c = clip(r, size_.w, size_.h);
  if (c.empty()) return;
  for (std::int32_t y = c.y; y < c.y + c.h; ++y) {
    std::uint8_t* start = pixels_.data() + offset(c.x, y);
    std::memset(start, index, static_cast<std::size_t>(c.w));
  }
}

std::uint8_t Framebuffer8::at(Point p) const {
  if (p.x < 0 || p.y < 0 || p.x >= size_.w || p.y >= size_.h) {
    throw std::out_of_range(
        fmt::format("framebuffer pixel ({}, {}) outside {}x{}", p.x, p.y, size_.w, size_.h));
  }
  return pixels_[offset(p.x, p.y)];
}

// Rows are packed without padding: a frame 640 wide gets a pitch of 2560 bytes. Whatever `out`
// held before is overwritten.
void to_rgba32(const Framebuffer8& source, const formats::Palette& palette, Rgba32Image& out) {
  const ColourTable table = colour_table(palette);
  out.size = source.size();
  out.pitch = source.width() * 4;
  out.bytes.resize(source.pixels().size() * 4);
  const std::uint8_t* in = source.pixels().data();
  std::uint8_t* dst = out.bytes.data();
  const std::size_t count = source.pixels().size();
  for (std::size_t i = 0; i < count; ++i) std::memcpy(dst + i * 4, &table[in[i]], 4);
}

void to_rgba32(const Framebuffer8& source, const formats::Palette& base, std::span<const PaletteRegion> regions,
               Rgba32Image& out) {
  to_rgba32(source, base, out);
  // Regions are applied in order and read indexes from the source, not colours from `out`, so
  // where two overlap the later one wins outright. A region without a palette keeps the base
  // colours.
  for (const PaletteRegion& region : regions) {
    if (region.palette == nullptr) continue;
    const Rect area = clip(region.rect, source.width(), source.height());
    if (area.empty()) continue;
    convert_rows(source, colour_table(*region.palette), area, out);
  }
}

namespace {

// Holds a region's palette already expanded, so the table is built once per call and not again for
// each changed row.
struct RegionTable {
  Rect rect{};
  ColourTable table{};
};

// Converts the rows of `frame` that differ from `last` (copying them into `last`) through the
// table, then each region's part of them through its own table; lists the bands of changed rows,
// rows a few apart joined so that scattered changes give few parts.
void convert_changed(const Framebuffer8& frame, Framebuffer8& last, const ColourTable& table,
                     std::span<const RegionTable> regions, Rgba32Image& out, std::vector<Rect>& parts) {
  // Expects `last` to have the frame's size and `out` to hold the conversion of `last`. The gap
  // counts unchanged rows: after a change in row 10, band_end is 11, so a change in row 15 joins
  // the band and one in row 16 starts a new one.
  constexpr std::int32_t kJoinGap = 4;
  const Size size = frame.size();
  const auto width = static_cast<std::size_t>(size.w);
  Rect band{};
  std::int32_t band_end = -1;  // one past the band's last changed row
  const auto close_band = [&] {
    if (band_end >= 0) {
      band.h = band_end - band.y;
      parts.push_back(band);
    }
    band_end = -1;
  };
  for (std::int32_t y = 0; y < size.h; ++y) {
    const std::uint8_t* now = frame.pixels().data() + static_cast<std::size_t>(y) * width;
    std::uint8_t* was = last.pixels().data() + static_cast<std::size_t>(y) * width;
    if (std::memcmp(now, was, width) == 0) continue;
    // The rows are known to differ, so both scans stop without a bounds check. For 5 5 7 5 against
    // 5 5 9 5, first and end are both 2.
    std::size_t first = 0;
    while (now[first] == was[first]) ++first;
    std::size_t end = width - 1;
    while (now[end] == was[end]) --end;
    // Must follow the scans, as it removes the difference they look for; the next call then
    // compares against this frame.
    std::memcpy(was + first, now + first, end - first + 1);
    const Rect row{static_cast<std::int32_t>(first), y, static_cast<std::int32_t>(end - first + 1), 1};
    // Base colours go first and the regions follow in list order, which gives overlaps the same
    // result as a whole conversion.
    convert_rows(frame, table, row, out);
    for (const RegionTable& region : regions) {
      const Rect part = intersect(row, region.rect);
      if (!part.empty()) convert_rows(frame, region.table, part, out);
    }
    if (band_end >= 0 && y - band_end <= kJoinGap) {
      // The band grows to cover both spans: x 10..15 joined with 2..6 becomes x = 2, w = 13. Both
      // edges are taken before band.x changes, since the right edge needs the old value.
      const std::int32_t left = std::min(band.x, row.x);
      const std::int32_t right = std::max(band.x + band.w, row.x + row.w);
      band.x = left;
      band.w = right - left;
    } else {
      close_band();
      band = row;
    }
    band_end = y + 1;
  }
  // The loop closes a band only when a distant change follows, so the last one has to be closed
  // here.
  close_band();
}

}  // namespace

// The returned list belongs to the converter and is overwritten by the next call.
const std::vector<Rect>& ChangedPartConverter::convert(const Framebuffer8& frame, const formats::Palette& palette,
                                                       Rgba32Image& out) {
  parts_.clear();
  const Size size = frame.size();
  // A new palette recolours pixels whose indexes stayed the same, which comparing rows would miss,
  // so it forces a whole conversion, as do a first call and any mismatch in size.
  const bool whole = !valid_ || last_.size() != size || out.size != size || palette_ != palette ||
                     out.bytes.size() != frame.pixels().size() * 4;
  if (whole) {
    to_rgba32(frame, palette, out);
    last_ = frame;
    palette_ = palette;
    valid_ = true;
    if (!frame.pixels().empty()) parts_.push_back(Rect{0, 0, size.w, size.h});
    return parts_;
  }
  convert_changed(frame, last_, colour_table(palette), {}, out, parts_);
  return parts_;
}

const std::vector<Rect>& RegionPartConverter::convert(const Framebuffer8& frame, const formats::Palette& base,
                                                      std::span<const PaletteRegion> regions, Rgba32Image& out) {
  parts_.clear();
  const Size size = frame.size();
  wanted_.clear();
  for (const PaletteRegion& region : regions) {
    if (region.palette == nullptr) continue;
    const Rect area = clip(region.rect, size.w, size.h);
    // Regions are clipped before they are compared with the last call's, so a change that lies
    // wholly outside the frame does not force a whole conversion.
    if (!area.empty()) wanted_.push_back({area, *region.palette});
  }
  const bool whole = !valid_ || last_.size() != size || out.size != size || palette_ != base || regions_ != wanted_ ||
                     out.bytes.size() != frame.pixels().size() * 4;
  if (whole) {
    to_rgba32(frame, base, regions, out);
    last_ = frame;
    palette_ = base;
    // Swapping keeps the new list without copying it and leaves the old storage for `wanted_` to
    // reuse.
    regions_.swap(wanted_);
    valid_ = true;
    if (!frame.pixels().empty()) parts_.push_back(Rect{0, 0, size.w, size.h});
    return parts_;
  }
  std::vector<RegionTable> tables;
  tables.reserve(regions_.size());
  for (const Region& region : regions_) tables.push_back({region.rect, colour_table(region.palette)});
  convert_changed(frame, last_, colour_table(base), tables, out, parts_);
  return parts_;
}

formats::Palette dimmed_palette(const formats::Palette& palette, int percent) {
  const int p = std::clamp(percent, 0, 100);
  formats::Palette out;
  // Division rounds down: 255 at 50 percent gives 127. With p held to 0..100 the result always
  // fits a byte.
  const auto dim = [p](std::uint8_t v) { return static_cast<std::uint8_t>(v * p / 100); };
  for (std::size_t i = 0; i < out.colors.size(); ++i) {
    const formats::Rgb& c = palette.colors[i];
    out.colors[i] = {dim(c.r), dim(c.g), dim(c.b)};
  }
  return out;
}

}  // namespace vlk::render
