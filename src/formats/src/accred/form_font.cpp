/*
 * Finds a bitmap font block inside a larger file, copies its glyphs into a FormFont and measures
 * text with them. read_accred_font loads the whole source, tries one fixed offset and then scans
 * byte by byte. On both paths try_font decides whether a candidate is a complete block, so a
 * header that matches by chance is passed over.
 */
#include <cstddef>
#include <optional>
#include <string>

#include <vlk/core/log.hpp>
#include <vlk/formats/accred.hpp>
#include <vlk/formats/entry_name.hpp>

#include "../detail.hpp"
#include "../le_bytes.hpp"

namespace vlk::formats {

namespace {

// The font block at `at`, or nothing when its header, record table or a glyph's pixels do not
// lie within the bytes.
std::optional<FormFont> try_font(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
  const std::uint64_t size = bytes.size();
  if (at > size || size - at < kFontHeaderSize) return std::nullopt;
  const std::uint8_t* h = bytes.data() + at;
  if (h[0] != 1 || h[1] != 0 || h[3] < h[2]) return std::nullopt;
  // The code range includes both ends: 32 to 255 gives 224 records.
  const std::uint64_t count = std::uint64_t{h[3]} - h[2] + 1;
  const std::uint64_t table_end = kFontHeaderSize + kGlyphRecordSize * count;
  if (size - at < table_end) return std::nullopt;

  FormFont font;
  font.first = h[2];
  font.last = h[3];
  font.glyphs.resize(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* r = h + kFontHeaderSize + kGlyphRecordSize * i;
    FormGlyph& g = font.glyphs[i];
    g.width = r[4];
    g.height = r[5];
    g.left = r[6];
    g.top = r[7];
    g.advance = r[8];
    const std::uint64_t offset = detail::le32(r);
    // Offset 0 means no pixels; the glyph keeps the sizes and advance read above, so it still
    // takes up room in a line.
    if (offset == 0) continue;
    const std::uint64_t area = std::uint64_t{g.width} * g.height;
    // Pixel offsets count from the start of the block and must lie past the record table. The
    // order matters: the last subtraction would wrap for an offset beyond the end.
    if (offset < table_end || offset > size - at || size - at - offset < area) return std::nullopt;
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(at + offset);
    g.pixels.assign(begin, begin + static_cast<std::ptrdiff_t>(area));
  }
  return font;
}

}  // namespace

const FormGlyph* FormFont::glyph(std::uint8_t code) const {
  if (code < first || code > last) return nullptr;
  const std::size_t index = std::size_t{code} - first;
  return index < glyphs.size() ? &glyphs[index] : nullptr;
}

int FormFont::text_width(std::string_view text) const {
  int width = 0;
  for (const char c : text) {
    if (const FormGlyph* g = glyph(static_cast<std::uint8_t>(c))) width += g->advance + kSpacing;
  }
  // Spacing belongs between glyphs only, so the last one's is taken off; text without any known
  // glyph measures 0.
  return width > 0 ? width - kSpacing : 0;
}

FormFont read_accred_font(const ByteSource& source) {
  const std::uint64_t size = source.size();
  const std::vector<std::uint8_t> bytes = source.read_vector(0, static_cast<std::size_t>(size));
  if (auto font = try_font(bytes, kFontExeOffset)) return std::move(*font);
  // Elsewhere the block is recognised by its header for the codes 32 to 255.
  for (std::uint64_t at = 0; at + 9 <= size; ++at) {
    const std::uint8_t* p = bytes.data() + at;
    if (p[0] != 0x01 || p[1] != 0x00 || p[2] != 0x20 || p[3] != 0xFF) continue;
    if (auto font = try_font(bytes, at)) {
      VLK_LOG_INFO("formats", "{}: text font found at {}", printable_name(source.name()), detail::hex(at));
      return std::move(*font);
    }
  }
  detail::fail(source.name(), ": no text font header (01 00 20 ff) with a valid glyph table found in ", size, " bytes");
}

}  // namespace vlk::formats
