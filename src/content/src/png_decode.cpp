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
  const int pa = std::abs(int{b} - int{c});          // |p - a| with p = a + b - c
  const int pb = std::abs(int{a} - int{c});          // |p - b|
  const int pc = std::abs(int{a} + int{b} - 2 * c);  // |p - c|
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The image data of the IDAT chunks (in file order, without copying them together) inflated as
// one zlib stream, a piece at a time. The output never goes beyond what the caller asks for, so
// a stream that would unpack further than the picture holds is stopped there.
class Inflater {
 public:
  Inflater(const std::vector<std::span<const std::uint8_t>>& parts, const std::string& name)
      : parts_(parts), name_(name) {
    if (inflateInit(&z_) != Z_OK) fail(name, "zlib init failed");
  }
  ~Inflater() { inflateEnd(&z_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Fills `out` completely, or fails with the stream's status and the bytes it gave in all.
  void fill(std::uint8_t* out, std::size_t size, std::uint64_t expected) {
    if (pump(out, size) < size) damaged(expected);
  }

  // After `expected` bytes the stream must end there.
  void finish(std::uint64_t expected) {
    if (status_ == Z_STREAM_END) return;
    std::uint8_t extra = 0;
    if (pump(&extra, 1) > 0) {
      status_ = Z_OK;  // full after more than the picture holds
      damaged(expected);
    }
    if (status_ != Z_STREAM_END) damaged(expected);
  }

 private:
  // Inflates into out[0, size) until it is full, the stream ends or zlib stops; returns the
  // bytes given.
  std::size_t pump(std::uint8_t* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
      // zlib counts in 32 bits: the input is handed over in pieces it can count.
      while (z_.avail_in == 0 && part_ < parts_.size()) {
        const std::span<const std::uint8_t> part = parts_[part_];
        const std::size_t piece = std::min<std::size_t>(part.size() - fed_, UINT_MAX);
        z_.next_in = const_cast<Bytef*>(part.data() + fed_);  // zlib never writes its input
        z_.avail_in = static_cast<uInt>(piece);
        fed_ += piece;
        if (fed_ == part.size()) {
          ++part_;
          fed_ = 0;
        }
      }
      const std::size_t room = std::min<std::size_t>(size - got, UINT_MAX);
      z_.next_out = out + got;
      z_.avail_out = static_cast<uInt>(room);
      status_ = inflate(&z_, Z_NO_FLUSH);
      got += room - z_.avail_out;
      if (status_ != Z_OK) break;
    }
    produced_ += got;
    return got;
  }

  [[noreturn]] void damaged(std::uint64_t expected) const {
    const bool over = produced_ > expected;
    fail(name_, "image data is damaged (zlib status {}, {}{} bytes, expected {})", status_, over ? "more than " : "",
         over ? expected : produced_, expected);
  }

  const std::vector<std::span<const std::uint8_t>>& parts_;
  const std::string& name_;
  z_stream z_{};
  std::size_t part_ = 0;
  std::size_t fed_ = 0;  // bytes of parts_[part_] handed to zlib
  std::uint64_t produced_ = 0;
  int status_ = Z_OK;
};

// Undoes one row's filter in place; `previous` is the row above (zeros above the first row) and
// `distance` the bytes of one pixel (at least 1).
void unfilter(std::uint8_t filter, std::uint8_t* line, const std::uint8_t* previous, std::size_t size,
              std::size_t distance) {
  const std::size_t head = std::min(distance, size);
  switch (filter) {
    case 0:
      break;
    case 1:
      for (std::size_t i = distance; i < size; ++i) line[i] = static_cast<std::uint8_t>(line[i] + line[i - distance]);
      break;
    case 2:
      for (std::size_t i = 0; i < size; ++i) line[i] = static_cast<std::uint8_t>(line[i] + previous[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < head; ++i) line[i] = static_cast<std::uint8_t>(line[i] + previous[i] / 2);
      for (std::size_t i = distance; i < size; ++i) {
        line[i] = static_cast<std::uint8_t>(line[i] + (unsigned{line[i - distance]} + unsigned{previous[i]}) / 2);
      }
      break;
    case 4:
      // Left of the first pixel a and c are 0, where the predictor gives b.
      for (std::size_t i = 0; i < head; ++i) line[i] = static_cast<std::uint8_t>(line[i] + previous[i]);
      for (std::size_t i = distance; i < size; ++i) {
        line[i] = static_cast<std::uint8_t>(line[i] + paeth(line[i - distance], previous[i], previous[i - distance]));
      }
      break;
    default:
      break;  // refused by the caller before
  }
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

void decode_image(const std::vector<std::span<const std::uint8_t>>& compressed, const std::string& name,
                  const Header& header, DecodedPng& png) {
  if (compressed.empty()) fail(name, "truncated PNG ({})", "no image data");
  if (png.color_type == 3 && png.palette.empty()) fail(name, "indexed PNG without a PLTE chunk");
  const unsigned channels = png.color_type == 2 ? 3 : png.color_type == 6 ? 4 : 1;
  const unsigned bits_per_pixel = png.bit_depth * channels;
  const std::size_t row_bytes = (std::size_t{header.width} * bits_per_pixel + 7) / 8;
  const std::size_t distance = std::max(1u, bits_per_pixel / 8);
  const std::uint64_t expected = std::uint64_t{row_bytes + 1} * header.height;
  std::uint64_t compressed_bytes = 0;
  for (const auto& part : compressed) compressed_bytes += part.size();

  png.image.width = header.width;
  png.image.height = header.height;
  // The rows of RGBA and of 8-bit indexed or grey pictures are the picture's own bytes: they are
  // inflated and unfiltered in place. Others go through two rows of their own.
  const bool in_place = png.color_type == 6 || (!png.true_colour() && png.bit_depth == 8);
  const std::size_t out_row = png.true_colour() ? std::size_t{header.width} * 4 : header.width;
  std::vector<std::uint8_t>& out = png.true_colour() ? png.rgba : png.image.pixels;
  // The picture grows with the rows that arrive; it is reserved whole unless the data is too
  // short to give it (deflate unpacks at most 1032 times), so a forged size costs nothing.
  out.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(std::uint64_t{out_row} * header.height, compressed_bytes * 1032 + 65536)));
  std::vector<std::uint8_t> rows(in_place ? row_bytes : 2 * row_bytes, 0);  // zeros: the row above the first
  std::uint8_t* line = rows.data();
  std::uint8_t* above = in_place ? rows.data() : rows.data() + row_bytes;
  Inflater inflater(compressed, name);
  for (std::uint32_t y = 0; y < header.height; ++y) {
    std::uint8_t filter = 0;
    inflater.fill(&filter, 1, expected);
    if (filter > 4) fail(name, "row {} has filter type {}, expected 0..4", y, unsigned{filter});
    out.resize(out.size() + out_row);
    std::uint8_t* const target = out.data() + std::size_t{y} * out_row;
    if (in_place) {
      line = target;
      above = y == 0 ? rows.data() : target - out_row;
    }
    inflater.fill(line, row_bytes, expected);
    unfilter(filter, line, above, row_bytes, distance);
    if (in_place) continue;
    if (png.true_colour()) {  // RGB
      const std::uint8_t* in = line;
      std::uint8_t* to = target;
      for (std::uint32_t x = 0; x < header.width; ++x, in += 3, to += 4) {
        to[0] = in[0];
        to[1] = in[1];
        to[2] = in[2];
        to[3] = 255;
      }
    } else {
      const unsigned depth = png.bit_depth;
      const unsigned per_byte = 8 / depth;
      const unsigned mask = (1u << depth) - 1;
      for (std::uint32_t x = 0; x < header.width; ++x) {
        const unsigned shift = 8 - (x % per_byte + 1) * depth;
        target[x] = static_cast<std::uint8_t>((unsigned{line[x / per_byte]} >> shift) & mask);
      }
    }
    std::swap(line, above);
  }
  inflater.finish(expected);
}

}  // namespace

DecodedPng decode_png(std::span<const std::uint8_t> bytes, const std::string& name, const PngExpect& expect) {
  if (bytes.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) {
    fail(name, "not a PNG file");
  }
  if (bytes.size() < 20) fail(name, "truncated PNG ({})", "no IHDR");
  DecodedPng png;
  Header header;
  std::vector<std::span<const std::uint8_t>> compressed;  // the IDAT chunks' data, in order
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
      if (!data.empty()) compressed.push_back(data);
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
