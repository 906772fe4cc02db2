#include <vlk/content/png_decode.hpp>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <fmt/format.h>

#include <vlk/formats/error.hpp>
#include <vlk/formats/png.hpp>

namespace vlk::content {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

template <typename... Args>
[[noreturn]] void fail(const std::string& name, fmt::format_string<Args...> format, Args&&... args) {
  throw formats::FormatError(name + ": " + fmt::format(format, std::forward<Args>(args)...));
}

std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         std::uint32_t{bytes[at + 3]};
}

std::string expected_side(std::uint32_t side) { return side == 0 ? std::string("any") : std::to_string(side); }

std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int p = int{a} + int{b} - int{c};
  const int pa = std::abs(p - int{a});
  const int pb = std::abs(p - int{b});
  const int pc = std::abs(p - int{c});
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Inflates one zlib stream into exactly `expected` bytes. The output grows on demand and never
// beyond expected + 1 bytes, so a stream that would unpack further is stopped there.
std::vector<std::uint8_t> inflate_exact(std::span<const std::uint8_t> data, std::uint64_t expected,
                                        const std::string& name) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) fail(name, "zlib init failed");
  const std::uint64_t cap = expected + 1;
  std::vector<std::uint8_t> out;
  std::size_t produced = 0;
  std::size_t fed = 0;
  int status = Z_OK;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() >= cap) {
        status = Z_OK;  // full after more than the picture holds
        break;
      }
      out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(2 * produced, 65536), cap)));
    }
    // zlib counts in 32 bits: the input is handed over in pieces it can count.
    if (z.avail_in == 0 && fed < data.size()) {
      const std::size_t piece = std::min<std::size_t>(data.size() - fed, UINT_MAX);
      z.next_in = const_cast<Bytef*>(data.data() + fed);  // zlib never writes its input
      z.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    const std::size_t room = std::min<std::size_t>(out.size() - produced, UINT_MAX);
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uInt>(room);
    status = inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    if (status != Z_OK) break;
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END || produced != expected) {
    const bool over = produced > expected;
    fail(name, "image data is damaged (zlib status {}, {}{} bytes, expected {})", status, over ? "more than " : "",
         over ? expected : std::uint64_t{produced}, expected);
  }
  out.resize(produced);
  return out;
}

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

void check_header(std::span<const std::uint8_t> data, const std::string& name, const PngExpect& expect,
                  DecodedPng& png, Header& header) {
  if (data.size() != 13) fail(name, "IHDR has {} bytes, expected 13", data.size());
  header.width = be32(data, 0);
  header.height = be32(data, 4);
  png.bit_depth = data[8];
  png.color_type = data[9];
  const unsigned depth = png.bit_depth;
  switch (png.color_type) {
    case 0:
    case 3:
      if (depth != 1 && depth != 2 && depth != 4 && depth != 8) fail(name, "bit depth {}, expected 1, 2, 4 or 8", depth);
      break;
    case 2:
    case 6:
      if (depth != 8) fail(name, "{} with {} bits per channel, expected 8", png.color_type == 2 ? "RGB" : "RGBA", depth);
      break;
    default:
      fail(name,
           "colour type {} ({}); mod art must be indexed (colour type 3), 1-bit to 8-bit greyscale, or 8-bit RGB / RGBA "
           "(HD art only)",
           unsigned{png.color_type}, png.color_type == 4 ? "grey + alpha" : "unknown");
  }
  if (data[10] != 0 || data[11] != 0 || data[12] != 0) {
    fail(name, "compression {}, filter {}, interlace {}; expected 0, 0, 0 (interlaced PNG files are not supported)",
         unsigned{data[10]}, unsigned{data[11]}, unsigned{data[12]});
  }
  if (header.width == 0 || header.width > kMaxPngSide || header.height == 0 || header.height > kMaxPngSide) {
    fail(name, "size {} x {}, allowed 1..{} per side", header.width, header.height, kMaxPngSide);
  }
  if ((expect.width != 0 && expect.width != header.width) || (expect.height != 0 && expect.height != header.height)) {
    fail(name, "size {} x {}, expected {} x {}", header.width, header.height, expected_side(expect.width),
         expected_side(expect.height));
  }
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (pixels > expect.max_pixels) {
    fail(name, "size {} x {} = {} pixels, at most {} allowed here", header.width, header.height, pixels,
         expect.max_pixels);
  }
}

void decode_image(std::span<const std::uint8_t> compressed, const std::string& name, const Header& header,
                  DecodedPng& png) {
  if (compressed.empty()) fail(name, "truncated PNG ({})", "no image data");
  if (png.color_type == 3 && png.palette.empty()) fail(name, "indexed PNG without a PLTE chunk");
  const unsigned channels = png.color_type == 2 ? 3 : png.color_type == 6 ? 4 : 1;
  const unsigned bits_per_pixel = png.bit_depth * channels;
  const std::size_t row_bytes = (std::size_t{header.width} * bits_per_pixel + 7) / 8;
  const std::size_t distance = std::max(1u, bits_per_pixel / 8);
  const std::uint64_t expected = std::uint64_t{row_bytes + 1} * header.height;
  std::vector<std::uint8_t> raw = inflate_exact(compressed, expected, name);

  png.image.width = header.width;
  png.image.height = header.height;
  const std::size_t pixel_count = std::size_t{header.width} * header.height;
  if (png.true_colour()) {
    png.rgba.resize(pixel_count * 4);
  } else {
    png.image.pixels.resize(pixel_count);
  }
  std::vector<std::uint8_t> previous(row_bytes, 0);
  for (std::uint32_t y = 0; y < header.height; ++y) {
    std::uint8_t* const row = raw.data() + std::size_t{y} * (row_bytes + 1);
    const std::uint8_t filter = row[0];
    std::uint8_t* const line = row + 1;
    for (std::size_t i = 0; i < row_bytes; ++i) {
      const std::uint8_t a = i >= distance ? line[i - distance] : 0;
      const std::uint8_t b = previous[i];
      const std::uint8_t c = i >= distance ? previous[i - distance] : 0;
      std::uint8_t add = 0;
      switch (filter) {
        case 0: break;
        case 1: add = a; break;
        case 2: add = b; break;
        case 3: add = static_cast<std::uint8_t>((unsigned{a} + unsigned{b}) / 2); break;
        case 4: add = paeth(a, b, c); break;
        default: fail(name, "row {} has filter type {}, expected 0..4", y, unsigned{filter});
      }
      line[i] = static_cast<std::uint8_t>(line[i] + add);
    }
    if (png.true_colour()) {
      std::uint8_t* out = png.rgba.data() + std::size_t{y} * header.width * 4;
      for (std::uint32_t x = 0; x < header.width; ++x, out += 4) {
        const std::uint8_t* in = line + std::size_t{x} * channels;
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = channels == 4 ? in[3] : 255;
      }
    } else {
      const unsigned depth = png.bit_depth;
      const unsigned per_byte = 8 / depth;
      const unsigned mask = (1u << depth) - 1;
      std::uint8_t* out = png.image.pixels.data() + std::size_t{y} * header.width;
      for (std::uint32_t x = 0; x < header.width; ++x) {
        const unsigned shift = 8 - (x % per_byte + 1) * depth;
        out[x] = static_cast<std::uint8_t>((unsigned{line[x / per_byte]} >> shift) & mask);
      }
    }
    std::copy(line, line + row_bytes, previous.begin());
  }
}

}  // namespace

DecodedPng decode_png(std::span<const std::uint8_t> bytes, const std::string& name, const PngExpect& expect) {
  if (bytes.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) {
    fail(name, "not a PNG file");
  }
  if (bytes.size() < 20) fail(name, "truncated PNG ({})", "no IHDR");
  DecodedPng png;
  Header header;
  std::vector<std::uint8_t> compressed;
  bool first = true;
  // Every chunk offset leaves at least 12 bytes (checked before moving on), so `left` never wraps.
  for (std::size_t offset = 8;;) {
    const std::uint64_t length = be32(bytes, offset);
    const std::uint64_t left = bytes.size() - 12 - offset;
    if (length > left) fail(name, "chunk at offset {} claims {} bytes, only {} left", offset, length, left);
    const auto size = static_cast<std::size_t>(length);
    const std::span<const std::uint8_t> type = bytes.subspan(offset + 4, 4);
    const std::span<const std::uint8_t> data = bytes.subspan(offset + 8, size);
    const std::string type_text(type.begin(), type.end());
    if (formats::crc32(bytes.subspan(offset + 4, size + 4)) != be32(bytes, offset + 8 + size)) {
      fail(name, "chunk {} at offset {} has a wrong CRC", type_text, offset);
    }
    if (first && type_text != "IHDR") fail(name, "first chunk is {}, expected IHDR", type_text);
    if (type_text == "IHDR") {
      if (!first) fail(name, "second IHDR chunk at offset {}", offset);
      check_header(data, name, expect, png, header);
    } else if (type_text == "PLTE") {
      if (!compressed.empty()) fail(name, "PLTE at offset {} {}", offset, "comes after the image data");
      if (!png.palette.empty()) fail(name, "PLTE at offset {} {}", offset, "is the second PLTE chunk");
      if (size < 3 || size > 768 || size % 3 != 0) {
        fail(name, "PLTE has {} bytes, expected 3..768 and a multiple of 3", size);
      }
      for (std::size_t i = 0; i < size; i += 3) png.palette.push_back(formats::Rgb{data[i], data[i + 1], data[i + 2]});
    } else if (type_text == "tRNS") {
      if (png.color_type == 3) {
        if (png.palette.size() < size) {
          fail(name, "tRNS has {} entries, the palette {} (tRNS must follow PLTE and may not be longer)", size,
               png.palette.size());
        }
        png.alpha.assign(data.begin(), data.end());
      } else {
        png.colour_key = true;
      }
    } else if (type_text == "IDAT") {
      compressed.insert(compressed.end(), data.begin(), data.end());
    } else if (type_text == "IEND") {
      decode_image(compressed, name, header, png);
      return png;
    }
    first = false;
    offset += size + 12;
    if (bytes.size() - offset < 12) fail(name, "truncated PNG ({})", compressed.empty() ? "no image data" : "no IEND");
  }
}

}  // namespace vlk::content
