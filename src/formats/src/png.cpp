/*
 * Writes PNG files without compressing: pixel rows become stored deflate blocks, which are wrapped
 * in IDAT chunks and collected in a buffer before they reach a sink. A public function builds a
 * checked Picture, and encode pushes its rows through StoredStream, IdatWriter and Buffered in
 * turn. Lengths precede their data in the output, so the stream size is computed up front and must
 * match what is later fed in. The same encoder serves both memory and file output; the sink is the
 * difference.
 */
#include <vlk/formats/png.hpp>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>

#include <vlk/core/log.hpp>

#include "detail.hpp"

namespace vlk::formats {

namespace {

// A PNG chunk's data may not exceed 2^31 - 1 bytes.
constexpr std::size_t kMaxChunkData = 0x7fffffff;
constexpr std::size_t kMaxStoredBlock = 65535;
// zlib counts in 32 bits: the checksums take longer data in pieces of this size.
constexpr std::size_t kChecksumPiece = std::size_t{1} << 30;
// The encoded file goes to its sink in pieces of this size.
constexpr std::size_t kOutBuffer = std::size_t{1} << 20;

using Sink = std::function<void(std::span<const std::uint8_t>)>;

// Collects small writes into pieces of kOutBuffer bytes for the sink.
class Buffered {
 public:
  // The sink is held by reference and must outlive this object.
  explicit Buffered(const Sink& sink) : sink_(sink) { buffer_.reserve(kOutBuffer); }

  void put(std::span<const std::uint8_t> bytes) {
    // Flushing first keeps the bytes in order and the buffer within its reserved capacity.
    if (buffer_.size() + bytes.size() > kOutBuffer) flush();
    // A piece this large skips the buffer, which is empty by now: had it held anything, the line
    // above would have flushed it.
    if (bytes.size() >= kOutBuffer) {
      sink_(bytes);
    } else {
      buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
  }
  // PNG stores its integers with the most significant byte first.
  void put_be32(std::uint32_t v) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                   static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    put(bytes);
  }
  // Must be called once after the last put, because nothing else hands the final partial buffer to
  // the sink.
  void flush() {
    if (!buffer_.empty()) sink_(buffer_);
    buffer_.clear();
  }

 private:
  const Sink& sink_;
  std::vector<std::uint8_t> buffer_;
};

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

constexpr std::uint8_t kIdat[4] = {'I', 'D', 'A', 'T'};

// Writes length, type, data and checksum. The type is a four-letter literal whose closing NUL is
// left out.
void put_chunk(Buffered& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  const std::span<const std::uint8_t> name(reinterpret_cast<const std::uint8_t*>(type), 4);
  out.put_be32(static_cast<std::uint32_t>(data.size()));
  out.put(name);
  out.put(data);
  // The checksum covers the type and the data but not the length, so it starts from the checksum
  // of the name.
  out.put_be32(crc32(data, crc32(name)));
}

// The zlib stream as the data of IDAT chunks: a stream too long for one chunk continues in
// further chunks of kMaxChunkData bytes. `size` is the whole stream's length.
class IdatWriter {
 public:
  // The size must be the exact number of bytes later passed to put, because each chunk's length is
  // written before its data.
  IdatWriter(Buffered& out, std::uint64_t size) : out_(out), left_(size) {}

  void put(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      // A chunk is opened when its first byte arrives, so no empty chunk is written and a boundary
      // may fall anywhere within a put.
      if (chunk_left_ == 0) {
        chunk_left_ = static_cast<std::size_t>(std::min<std::uint64_t>(kMaxChunkData, left_));
        left_ -= chunk_left_;
        out_.put_be32(static_cast<std::uint32_t>(chunk_left_));
        out_.put(kIdat);
        crc_ = crc32(kIdat);
      }
      const std::span<const std::uint8_t> piece = bytes.first(std::min(bytes.size(), chunk_left_));
      crc_ = crc32(piece, crc_);
      out_.put(piece);
      chunk_left_ -= piece.size();
      // The checksum closes a chunk as soon as it is full. The last chunk is exactly as long as
      // the remaining stream, so it closes itself and the class needs no finish call.
      if (chunk_left_ == 0) out_.put_be32(crc_);
      bytes = bytes.subspan(piece.size());
    }
  }

 private:
  Buffered& out_;
  // Bytes of the stream not yet assigned to a chunk.
  std::uint64_t left_;
  std::size_t chunk_left_ = 0;
  std::uint32_t crc_ = 0;
};

// The raw image data (each row behind its filter byte 0) as a zlib stream of stored blocks of
// kMaxStoredBlock bytes (the last one shorter), fed row by row. `raw_size` is the whole raw size.
class StoredStream {
 public:
  StoredStream(IdatWriter& out, std::uint64_t raw_size) : out_(out), left_(raw_size) {
    // The zlib header. Read as one big-endian number it must be divisible by 31, and 0x7801 =
    // 30721 = 31 * 991. Writing it here opens the first IDAT chunk.
    out_.put(std::array<std::uint8_t, 2>{0x78, 0x01});
  }

  // Two header bytes, five bytes ahead of each block, the data and a four-byte checksum. For 65536
  // raw bytes there are two blocks, so the result is 2 + 10 + 65536 + 4 = 65552. This must agree
  // byte for byte with what put and finish emit.
  static std::uint64_t size(std::uint64_t raw_size) {
    const std::uint64_t blocks = std::max<std::uint64_t>(1, (raw_size + kMaxStoredBlock - 1) / kMaxStoredBlock);
    return 2 + blocks * 5 + raw_size + 4;
  }

  void put(std::span<const std::uint8_t> raw) {
    // The Adler checksum covers the raw data alone, not the block headers written between its
    // pieces.
    adler_ = adler32(raw, adler_);
    while (!raw.empty()) {
      if (block_left_ == 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kMaxStoredBlock, left_));
        // Compared before left_ is reduced: the block is the last one when it takes everything
        // that remains. With 70000 raw bytes the first block holds 65535 and is not last; the
        // second holds 4465 and is.
        const bool last = n == left_;
        // A stored block starts with the last-block flag, then its length and the complement of
        // the length, both low byte first. A last block of 4465 (0x1171) bytes gives 01 71 11 8e
        // ee.
        out_.put(std::array<std::uint8_t, 5>{static_cast<std::uint8_t>(last ? 1 : 0), static_cast<std::uint8_t>(n),
                                              static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(~n),
                                              static_cast<std::uint8_t>(~n >> 8)});
        block_left_ = n;
        left_ -= n;
      }
      const std::span<const std::uint8_t> piece = raw.first(std::min(raw.size(), block_left_));
      out_.put(piece);
      block_left_ -= piece.size();
      raw = raw.subspan(piece.size());
    }
  }

  // Call once after the last raw byte. The checksum is big-endian, unlike the block lengths, and
  // its four bytes are part of the announced size, so they also complete the last IDAT chunk.
  void finish() {
    const std::array<std::uint8_t, 4> adler = {static_cast<std::uint8_t>(adler_ >> 24), static_cast<std::uint8_t>(adler_ >> 16),
                                               static_cast<std::uint8_t>(adler_ >> 8), static_cast<std::uint8_t>(adler_)};
    out_.put(adler);
  }

 private:
  IdatWriter& out_;
  std::uint64_t left_;
  std::size_t block_left_ = 0;
  // Adler-32 starts from 1, not 0.
  std::uint32_t adler_ = 1;
};

// Row bytes times height, or nothing when the product does not fit 64 bits.
std::optional<std::uint64_t> product(std::uint64_t row_bytes, std::uint64_t height) {
  // Dividing the limit instead of multiplying detects the overflow before it happens; a zero row
  // size is tested first to avoid dividing by zero.
  if (row_bytes != 0 && height > std::numeric_limits<std::uint64_t>::max() / row_bytes) return std::nullopt;
  return row_bytes * height;
}

void check_pixel_count(std::uint32_t width, std::uint32_t height, std::size_t count) {
  const auto expected = product(width, height);
  // When the product overflows there is no number to show, and the message gives 0 as the needed
  // count.
  if (!expected || *expected != count) {
    detail::fail("PNG: ", width, "x", height, " needs ", expected.value_or(0), " pixels, got ", count);
  }
}

// What encode needs of a picture: its size, format and rows.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t colour_type = 0;
  std::uint8_t bit_depth = 0;
  std::uint64_t row_bytes = 0;
  // Pixels and palette are borrowed, so their owners must live until encoding ends.
  std::span<const std::uint8_t> pixels;
  // Null means that no PLTE chunk is written.
  const Palette* palette = nullptr;
};

// Every Picture passes through here before encode, which slices the pixels row by row without
// testing their length again.
Picture checked(Picture picture) {
  if (picture.width == 0 || picture.height == 0) {
    detail::fail("PNG: image size ", picture.width, "x", picture.height, " is empty");
  }
  const auto expected = product(picture.row_bytes, picture.height);
  if (!expected || *expected != picture.pixels.size()) {
    detail::fail("PNG: ", picture.width, "x", picture.height, " needs ", expected.value_or(0), " pixel bytes, got ",
                 picture.pixels.size());
  }
  return picture;
}

// The extra byte in each row is its filter type.
std::uint64_t raw_size(const Picture& picture) { return (picture.row_bytes + 1) * picture.height; }

// The size of the whole file: signature, IHDR, PLTE, the IDAT chunks and IEND.
std::uint64_t file_size(const Picture& picture) {
  const std::uint64_t stream = StoredStream::size(raw_size(picture));
  const std::uint64_t idat_chunks = (stream + kMaxChunkData - 1) / kMaxChunkData;
  // Each chunk costs 12 bytes for length, type and checksum, and IHDR adds 13 of data, hence 25. A
  // 1x1 RGBA picture has 5 raw bytes and a stream of 16, so the file takes 8 + 25 + 12 + 16 + 12 =
  // 73 bytes.
  return 8 + 25 + (picture.palette != nullptr ? 12 + Palette::kBytes : 0) + idat_chunks * 12 + stream + 12;
}

// Hands the PNG file to `sink` in pieces, the rows streamed through the checksums as they go.
void encode(const Picture& picture, const Sink& sink) {
  Buffered out(sink);
  out.put(std::array<std::uint8_t, 8>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
  std::vector<std::uint8_t> ihdr;
  put_be32(ihdr, picture.width);
  put_be32(ihdr, picture.height);
  // The three zeros select deflate compression, the standard filter set and no interlacing.
  ihdr.insert(ihdr.end(), {picture.bit_depth, picture.colour_type, 0, 0, 0});
  put_chunk(out, "IHDR", ihdr);
  if (picture.palette != nullptr) {
    std::vector<std::uint8_t> plte;
    plte.reserve(Palette::kBytes);
    for (const Rgb& c : picture.palette->colors) plte.insert(plte.end(), {c.r, c.g, c.b});
    put_chunk(out, "PLTE", plte);
  }
  const std::uint64_t raw = raw_size(picture);
  IdatWriter idat(out, StoredStream::size(raw));
  // Constructing the stream already writes to idat, so this has to follow the IHDR and PLTE
  // chunks.
  StoredStream stream(idat, raw);
  const auto row = static_cast<std::size_t>(picture.row_bytes);
  constexpr std::array<std::uint8_t, 1> kFilterNone = {0};
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    stream.put(kFilterNone);
    stream.put(picture.pixels.subspan(std::size_t{y} * row, row));
  }
  stream.finish();
  put_chunk(out, "IEND", {});
  out.flush();
}

std::vector<std::uint8_t> encode_to_memory(const Picture& picture) {
  std::vector<std::uint8_t> file;
  // The size is known exactly, so the vector does not reallocate while pieces are appended.
  file.reserve(static_cast<std::size_t>(file_size(picture)));
  encode(picture, [&](std::span<const std::uint8_t> piece) { file.insert(file.end(), piece.begin(), piece.end()); });
  return file;
}

void encode_to_file(const std::filesystem::path& path, const Picture& picture) {
  VLK_LOG_SCOPE("write_png", "file={} size={}x{}", log::path_str(path), picture.width, picture.height);
  FileReplacer file(path);
  encode(picture, [&](std::span<const std::uint8_t> piece) { file.write(piece); });
  // Reached only when encode returned normally; an exception on the way skips the commit.
  file.commit();
}

Picture rgba_picture(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  // Colour type 6 with 8 bits per channel is RGBA, four bytes per pixel.
  return checked({width, height, 6, 8, std::uint64_t{width} * 4, rgba, nullptr});
}

Picture indexed_picture(const IndexedImage& image, const Palette& palette) {
  // Colour type 3 is palette-indexed, one byte per pixel here.
  return checked({image.width, image.height, 3, 8, image.width, image.pixels, &palette});
}

}  // namespace

// Passing the result of one call as the start value of the next continues the checksum over
// adjoining data. Empty data returns the start value unchanged.
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
  uLong c = crc;
  for (std::size_t at = 0; at < data.size(); at += kChecksumPiece) {
    const std::size_t n = std::min(kChecksumPiece, data.size() - at);
    c = ::crc32(c, data.data() + at, static_cast<uInt>(n));
  }
  return static_cast<std::uint32_t>(c);
}

std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler) {
  uLong a = adler;
  for (std::size_t at = 0; at < data.size(); at += kChecksumPiece) {
    const std::size_t n = std::min(kChecksumPiece, data.size() - at);
    a = ::adler32(a, data.data() + at, static_cast<uInt>(n));
  }
  return static_cast<std::uint32_t>(a);
}

// Expands each index to its palette colour with alpha 255, so index 0 comes out opaque too.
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
  return encode_to_memory(indexed_picture(image, palette));
}

std::vector<std::uint8_t> encode_png_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  return encode_to_memory(rgba_picture(width, height, rgba));
}

// Packs one pixel per bit as greyscale: zero is black and any other index is white.
std::vector<std::uint8_t> encode_png_gray1(const IndexedImage& image) {
  // The pixel count check alone would accept an empty image with no pixels, since zero matches
  // zero.
  if (image.width == 0 || image.height == 0) detail::fail("PNG: image size ", image.width, "x", image.height, " is empty");
  check_pixel_count(image.width, image.height, image.pixels.size());
  // Rows start on a byte boundary: a width of 10 takes 17 / 8 = 2 bytes, and the unused low bits
  // of the last byte stay zero.
  const std::size_t row_bytes = (std::size_t{image.width} + 7) / 8;
  std::vector<std::uint8_t> bits(row_bytes * image.height, 0);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.pixels.data() + std::size_t{y} * image.width;
    std::uint8_t* out = bits.data() + std::size_t{y} * row_bytes;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // The leftmost pixel is the highest bit. For x = 9 this sets 0x80 >> 1 = 0x40 in byte 1.
      if (in[x] != 0) out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | 0x80u >> (x % 8));
    }
  }
  return encode_to_memory(checked({image.width, image.height, 0, 1, row_bytes, bits, nullptr}));
}

void write_png_indexed(const std::filesystem::path& path, const IndexedImage& image, const Palette& palette) {
  encode_to_file(path, indexed_picture(image, palette));
}

void write_png_rgba(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                    std::span<const std::uint8_t> rgba) {
  encode_to_file(path, rgba_picture(width, height, rgba));
}

}  // namespace vlk::formats
