/*
 * Loads bitmap fonts with one byte per glyph row and draws a line of text with them into an
 * indexed image. read_m16 and read_m08 pass their record layout to read_font, which brings the
 * glyph bytes into consecutive order for BitmapFont. render_text first measures the line and then
 * draws it, and both passes take their steps from text_advance, so they must stay in agreement or
 * drawing would leave the image.
 */
#include <vlk/formats/font.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/formats/entry_name.hpp>

#include "detail.hpp"

namespace vlk::formats {

namespace {

// Also the lowest printable code: render_text ends the line at any byte below it.
constexpr std::uint8_t kBlank = 0x20;
// Ends a line in fonts whose cell height is not 8.
constexpr std::uint8_t kLineEnd16 = 0x70;

// Handles two layouts: one glyph per record when both sizes are equal, otherwise two interleaved
// glyphs, which requires record_size to be twice cell_height.
BitmapFont read_font(const ByteSource& source, FontVariant variant, std::uint32_t record_size,
                     std::uint32_t cell_height) {
  const std::uint64_t size = source.size();
  if (size == 0 || size % record_size != 0) {
    detail::fail(source.name(), ": a font file must be a non-zero multiple of ", record_size, " bytes, size is ", size);
  }
  const auto bytes = source.read_vector(0, static_cast<std::size_t>(size));
  if (record_size == cell_height) return BitmapFont(source.name(), variant, cell_height, bytes);

  // Two glyphs side by side in each record: glyph i takes every other byte of record i / 2,
  // starting at byte i mod 2.
  std::vector<std::uint8_t> rows(bytes.size());
  const std::size_t glyphs = bytes.size() / cell_height;
  for (std::size_t i = 0; i < glyphs; ++i) {
    // With 32-byte records and 16 rows, glyph 3 starts at 1 * 32 + 1 = 33 and takes bytes 33, 35
    // and so on up to 63.
    const std::size_t base = i / 2 * record_size + i % 2;
    for (std::uint32_t k = 0; k < cell_height; ++k) rows[i * cell_height + k] = bytes[base + 2 * k];
  }
  return BitmapFont(source.name(), variant, cell_height, std::move(rows));
}

}  // namespace

BitmapFont::BitmapFont(std::string name, FontVariant variant, std::uint32_t cell_height,
                       std::vector<std::uint8_t> rows)
    : name_(std::move(name)), variant_(variant), cell_height_(cell_height), rows_(std::move(rows)) {
  // Zero is tested first because the remainder would divide by it. The members are used here since
  // the parameters have been moved from.
  if (cell_height_ == 0 || rows_.size() % cell_height_ != 0) {
    detail::fail(name_, ": ", rows_.size(), " glyph bytes do not fit cell height ", cell_height_);
  }
}

// The span points into rows_, so it must not outlive the font.
std::span<const std::uint8_t> BitmapFont::glyph(std::size_t index) const {
  if (index >= glyph_count()) {
    detail::fail(name_, ": glyph ", index, " requested but the font has ", glyph_count(), " glyphs");
  }
  return std::span(rows_).subspan(index * cell_height_, cell_height_);
}

bool BitmapFont::glyph_empty(std::size_t index) const {
  const auto rows = glyph(index);
  return std::all_of(rows.begin(), rows.end(), [](std::uint8_t b) { return b == 0; });
}

// Looks at the character before the last dot: an S in either case means small. A name without a
// dot, or with its only dot in front, counts as large.
FontVariant font_variant_from_name(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return FontVariant::large;
  const auto c = static_cast<unsigned char>(file_name[dot - 1]);
  // Clearing bit 0x20 folds case: 's' is 0x73 and becomes 0x53, 'S'.
  return (c & ~0x20u) == 'S' ? FontVariant::small : FontVariant::large;
}

// The step to the next character, which can differ from the cell width: in small 8-row fonts it is
// 6, so neighbouring cells overlap.
std::uint32_t text_advance(const BitmapFont& font, std::uint8_t code) {
  if (font.cell_height() != 8) return 8;
  const bool small = font.variant() == FontVariant::small;
  if (code == kBlank) return small ? 3 : 4;
  return small ? 6 : 9;
}

BitmapFont read_m16(const ByteSource& source, FontVariant variant) {
  VLK_LOG_SCOPE("read_m16", "file={} size={}", printable_name(source.name()), source.size());
  return read_font(source, variant, 32, 16);
}

BitmapFont read_m08(const ByteSource& source, FontVariant variant) {
  VLK_LOG_SCOPE("read_m08", "file={} size={}", printable_name(source.name()), source.size());
  return read_font(source, variant, 8, 8);
}

// Control bytes end the line and are not drawn. Empty text gives an image of width 0 with the
// height of the font.
IndexedImage render_text(const BitmapFont& font, std::string_view text, TextColors colors) {
  const bool eight = font.cell_height() == 8;
  // Measure: the line ends at its first control byte (and at 0x70 in 16-row fonts).
  std::size_t length = 0;
  std::uint32_t pen = 0;
  std::uint32_t width = 0;
  for (; length < text.size(); ++length) {
    const auto code = static_cast<std::uint8_t>(text[length]);
    if (code < kBlank || (!eight && code == kLineEnd16)) break;
    // A glyph fills its whole cell even where the step is shorter. Two small 8-row letters start
    // at 0 and 6, so with 8-pixel cells the width is 14, although the pen stops at 12.
    if (eight && code != kBlank) width = std::max(width, pen + BitmapFont::kCellWidth);
    pen += text_advance(font, code);
    if (!eight || code == kBlank) width = std::max(width, pen);
  }
  IndexedImage image;
  image.width = std::max(width, pen);
  image.height = font.cell_height();
  image.pixels.assign(std::size_t{image.width} * image.height, colors.background);

  pen = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto code = static_cast<std::uint8_t>(text[i]);
    // A code without a glyph leaves background, but the pen still moves on below.
    const std::size_t index = code - BitmapFont::kFirstCode;
    if (index >= font.glyph_count()) {
      VLK_LOG_DEBUG("formats", "{}: code {:#04x} has no glyph (font has {}); drawn blank", printable_name(font.name()), code,
                    font.glyph_count());
    } else if (!(eight && code == kBlank)) {
      const auto rows = font.glyph(index);
      for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* out = image.pixels.data() + std::size_t{y} * image.width + pen;
        for (std::uint32_t x = 0; x < BitmapFont::kCellWidth; ++x) {
          // Bit 7 is the leftmost pixel. Clear bits write background too, so an overlapping cell
          // replaces the last columns of the one before it.
          out[x] = (rows[y] >> (7 - x) & 1) ? colors.foreground : colors.background;
        }
      }
    }
    pen += text_advance(font, code);
  }
  return image;
}

}  // namespace vlk::formats
