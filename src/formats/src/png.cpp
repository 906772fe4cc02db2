#include <vlk/formats/png.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "detail.hpp"

namespace vlk::formats {

namespace {

constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = make_crc_table();

// A PNG chunk's data may not exceed 2^31 - 1 bytes.
constexpr std::size_t kMaxChunkData = 0x7fffffff;
constexpr std::size_t kMaxStoredBlock = 65535;

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc32(std::span(out).subspan(type_at)));
}

// The raw image data (each row behind its filter byte 0) as a zlib stream of stored blocks.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out;
  const std::size_t blocks = std::max<std::size_t>(1, (raw.size() + kMaxStoredBlock - 1) / kMaxStoredBlock);
  out.reserve(raw.size() + blocks * 5 + 6);
  out.insert(out.end(), {0x78, 0x01});
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min(kMaxStoredBlock, raw.size() - pos);
    const bool last = pos + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.insert(out.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  put_be32(out, adler32(raw));
  return out;
}

// Row bytes times height, or nothing when the product does not fit 64 bits.
std::optional<std::uint64_t> product(std::uint64_t row_bytes, std::uint64_t height) {
  if (row_bytes != 0 && height > std::numeric_limits<std::uint64_t>::max() / row_bytes) return std::nullopt;
  return row_bytes * height;
}

void check_pixel_count(std::uint32_t width, std::uint32_t height, std::size_t count) {
  const auto expected = product(width, height);
  if (!expected || *expected != count) {
    detail::fail("PNG: ", width, "x", height, " needs ", expected.value_or(0), " pixels, got ", count);
  }
}

std::vector<std::uint8_t> encode(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type,
                                 std::uint8_t bit_depth, std::uint64_t row_bytes, std::span<const std::uint8_t> pixels,
                                 const Palette* palette) {
  if (width == 0 || height == 0) detail::fail("PNG: image size ", width, "x", height, " is empty");
  const auto expected = product(row_bytes, height);
  if (!expected || *expected != pixels.size()) {
    detail::fail("PNG: ", width, "x", height, " needs ", expected.value_or(0), " pixel bytes, got ", pixels.size());
  }
  const auto row = static_cast<std::size_t>(row_bytes);
  std::vector<std::uint8_t> raw;
  raw.reserve(pixels.size() + height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto first = pixels.begin() + static_cast<std::ptrdiff_t>(y * row);
    raw.insert(raw.end(), first, first + static_cast<std::ptrdiff_t>(row));
  }
  const std::vector<std::uint8_t> stream = zlib_stored(raw);
  raw = {};

  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.reserve(stream.size() + 1024);
  std::vector<std::uint8_t> ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr.insert(ihdr.end(), {bit_depth, colour_type, 0, 0, 0});
  put_chunk(out, "IHDR", ihdr);
  if (palette != nullptr) {
    std::vector<std::uint8_t> plte;
    plte.reserve(Palette::kBytes);
    for (const Rgb& c : palette->colors) plte.insert(plte.end(), {c.r, c.g, c.b});
    put_chunk(out, "PLTE", plte);
  }
  // One IDAT in practice; a stream too long for one chunk continues in further IDAT chunks.
  const std::span<const std::uint8_t> all(stream);
  for (std::size_t pos = 0; pos < all.size(); pos += kMaxChunkData) {
    put_chunk(out, "IDAT", all.subspan(pos, std::min(kMaxChunkData, all.size() - pos)));
  }
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
  std::uint32_t c = ~crc;
  for (std::uint8_t b : data) c = kCrcTable[(c ^ b) & 0xff] ^ (c >> 8);
  return ~c;
}

std::uint32_t adler32(std::span<const std::uint8_t> data) {
  constexpr std::uint32_t kMod = 65521;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  // 5552 bytes is the longest run whose sums cannot overflow 32 bits before the reduction.
  while (!data.empty()) {
    const std::size_t n = std::min<std::size_t>(data.size(), 5552);
    for (std::size_t i = 0; i < n; ++i) {
      a += data[i];
      b += a;
    }
    a %= kMod;
    b %= kMod;
    data = data.subspan(n);
  }
  return b << 16 | a;
}

std::vector<std::uint8_t> to_rgba(const IndexedImage& image, const Palette& palette) {
  check_pixel_count(image.width, image.height, image.pixels.size());
  std::vector<std::uint8_t> out;
  out.reserve(image.pixels.size() * 4);
  for (std::uint8_t i : image.pixels) {
    const Rgb& c = palette.colors[i];
    out.insert(out.end(), {c.r, c.g, c.b, 255});
  }
  return out;
}

std::vector<std::uint8_t> encode_png_indexed(const IndexedImage& image, const Palette& palette) {
  return encode(image.width, image.height, 3, 8, image.width, image.pixels, &palette);
}

std::vector<std::uint8_t> encode_png_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  return encode(width, height, 6, 8, std::uint64_t{width} * 4, rgba, nullptr);
}

std::vector<std::uint8_t> encode_png_gray1(const IndexedImage& image) {
  if (image.width == 0 || image.height == 0) detail::fail("PNG: image size ", image.width, "x", image.height, " is empty");
  check_pixel_count(image.width, image.height, image.pixels.size());
  const std::size_t row_bytes = (std::size_t{image.width} + 7) / 8;
  std::vector<std::uint8_t> bits(row_bytes * image.height, 0);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.pixels.data() + std::size_t{y} * image.width;
    std::uint8_t* out = bits.data() + std::size_t{y} * row_bytes;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (in[x] != 0) out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | 0x80u >> (x % 8));
    }
  }
  return encode(image.width, image.height, 0, 1, row_bytes, bits, nullptr);
}

void write_png_indexed(const std::filesystem::path& path, const IndexedImage& image, const Palette& palette) {
  write_file(path, encode_png_indexed(image, palette));
}

void write_png_rgba(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                    std::span<const std::uint8_t> rgba) {
  write_file(path, encode_png_rgba(width, height, rgba));
}

}  // namespace vlk::formats
