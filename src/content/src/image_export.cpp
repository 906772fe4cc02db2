/*
 * Turns a tightly packed RGBA picture into BMP, PNG or JPG bytes, either in memory or in a file.
 * Both public entry points wrap their destination in a sink and pass it to one shared encoding
 * step, which checks the dimensions first and then picks the encoder. BMP is written by hand, row
 * by row, while PNG and JPG go through stb with a buffering adapter in front of the sink. A
 * refusal by the sink travels back as false, and the file version then leaves its replacement
 * uncommitted.
 */
#include <vlk/content/image_export.hpp>

#include <stb_image_write.h>

#include <climits>
#include <functional>
#include <optional>
#include <system_error>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/write_file.hpp>

namespace vlk::content {

namespace {

namespace fs = std::filesystem;

// Receives the next piece of the encoded file; false stops the encoder.
using Sink = std::function<bool(const std::uint8_t*, std::size_t)>;

// With both sides within this bound, width * height * 4 is at most 2^50, so the 64-bit sums below
// cannot wrap.
constexpr std::uint64_t kMaxSide = 16777216;
constexpr std::uint64_t kMaxJpgSide = 65535;
constexpr int kJpgQuality = 92;

// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12. Bits above the low 16 are
// dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

bool write_bmp24(const Sink& sink, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  // Each BMP row is padded to a multiple of 4 bytes: width 5 gives 15 bytes of pixels, (15 + 3) /
  // 4 * 4 = 16.
  const std::uint64_t row = (std::uint64_t{width} * 3 + 3) / 4 * 4;
  const std::uint64_t size = 54 + row * height;
  // The header stores the file size in 32 bits, so this must precede the casts below. A
  // 40000x40000 picture needs about 4.8 billion bytes and is refused before the sink gets
  // anything.
  if (size > 0xFFFFFFFFull) {
    VLK_LOG_WARN("content", "BMP: {}x{} does not fit the format (4 GiB)", width, height);
    return false;
  }
  std::vector<std::uint8_t> header;
  header.reserve(54);
  header.push_back('B');
  header.push_back('M');
  put32(header, static_cast<std::uint32_t>(size));
  put32(header, 0);
  put32(header, 54);
  put32(header, 40);
  put32(header, width);
  // A positive height declares the rows as stored bottom-up, which the loop below must match.
  put32(header, height);
  put16(header, 1);
  put16(header, 24);
  put32(header, 0);
  put32(header, static_cast<std::uint32_t>(row * height));
  for (int i = 0; i < 4; ++i) put32(header, 0);
  if (!sink(header.data(), header.size())) return false;
  // Reused for every row. The pixel loop never touches the padding at its end, so that stays zero.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(row), 0);
  // Testing before the decrement lets the unsigned counter reach row 0 without wrapping: height 2
  // visits 1, then 0.
  for (std::uint32_t y = height; y-- > 0;) {
    const std::uint8_t* in = rgba.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x, in += 4) {
      // BMP wants blue, green, red, so the channels are swapped; alpha is dropped.
      line[std::size_t{x} * 3] = in[2];
      line[std::size_t{x} * 3 + 1] = in[1];
      line[std::size_t{x} * 3 + 2] = in[0];
    }
    if (!sink(line.data(), line.size())) return false;
  }
  return true;
}

// The context of the stb encoders' callback: the sink, a buffer in front of it (the JPG encoder
// hands over its output a byte at a time), and whether the sink has accepted everything.
class StbSink {
 public:
  // Keeps a reference, so the sink must outlive this object.
  explicit StbSink(const Sink& sink) : sink_(sink) { buffer_.reserve(kBuffer); }

  // Static because stb takes a plain function pointer plus a context. The callback returns
  // nothing, so a refusal is kept in ok_ and later pieces are dropped.
  static void write(void* context, void* data, int size) {
    auto& s = *static_cast<StbSink*>(context);
    if (size <= 0 || !s.ok_) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const auto n = static_cast<std::size_t>(size);
    // Older bytes must leave first, or a large piece sent directly below would overtake them. It
    // also keeps the buffer within its reserved size.
    if (s.buffer_.size() + n > kBuffer) s.flush();
    if (n >= kBuffer) {
      s.ok_ = s.ok_ && s.sink_(bytes, n);
    } else {
      s.buffer_.insert(s.buffer_.end(), bytes, bytes + n);
    }
  }

  // Hands over what is buffered; true when the sink has taken every byte.
  bool flush() {
    // Callers must flush once more after encoding, or the buffered tail is lost. After a refusal
    // the buffer is discarded unsent.
    if (!buffer_.empty() && ok_) ok_ = sink_(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok_;
  }

 private:
  static constexpr std::size_t kBuffer = 65536;
  const Sink& sink_;
  std::vector<std::uint8_t> buffer_;
  bool ok_ = true;
};

// The pixel span must match the dimensions exactly: 2x3 needs 24 bytes. The product can wrap for
// huge sides, but the side limits refuse those anyway.
bool valid(ImageFormat format, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  const std::uint64_t bytes = std::uint64_t{width} * height * 4;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || rgba.size() != bytes) return false;
  // The stb encoders count in int, and JPG describes each side in 16 bits.
  if (format != ImageFormat::bmp && bytes > static_cast<std::uint64_t>(INT_MAX)) return false;
  if (format == ImageFormat::jpg && (width > kMaxJpgSide || height > kMaxJpgSide)) return false;
  return true;
}

bool encode_to(const Sink& sink, ImageFormat format, std::uint32_t width, std::uint32_t height,
               std::span<const std::uint8_t> rgba) {
  if (!valid(format, width, height, rgba)) {
    VLK_LOG_WARN("content", "picture {}x{} with {} bytes of RGBA is not valid", width, height, rgba.size());
    return false;
  }
  // These casts, and w * 4 below, fit in int only because valid() has passed.
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  switch (format) {
    case ImageFormat::bmp:
      return write_bmp24(sink, width, height, rgba);
    case ImageFormat::png: {
      // The encoder builds the whole file in memory and hands it over in one piece.
      StbSink context(sink);
      const int done = stbi_write_png_to_func(&StbSink::write, &context, w, h, 4, rgba.data(), w * 4);
      // flush() comes first so that it runs even when the encoder reports failure.
      return context.flush() && done != 0;
    }
    case ImageFormat::jpg:
    default: {
      StbSink context(sink);
      const int done = stbi_write_jpg_to_func(&StbSink::write, &context, w, h, 4, rgba.data(), kJpgQuality);
      return context.flush() && done != 0;
    }
  }
}

}  // namespace

// Matches exact lower-case keys only, so "PNG" and "jpeg" are refused; `format` is then left
// unchanged.
bool parse_format(std::string_view text, ImageFormat& format) {
  if (text == "bmp") {
    format = ImageFormat::bmp;
  } else if (text == "png") {
    format = ImageFormat::png;
  } else if (text == "jpg") {
    format = ImageFormat::jpg;
  } else {
    return false;
  }
  return true;
}

std::string_view format_key(ImageFormat format) {
  return format == ImageFormat::bmp ? "bmp" : format == ImageFormat::png ? "png" : "jpg";
}

std::string_view format_label(ImageFormat format) {
  return format == ImageFormat::bmp ? "BMP" : format == ImageFormat::png ? "PNG" : "JPG";
}

// An empty result means failure; partial output is cleared so it can't pass for a picture.
std::vector<std::uint8_t> encode_picture(ImageFormat format, std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgba) {
  std::vector<std::uint8_t> out;
  const Sink append = [&](const std::uint8_t* data, std::size_t size) {
    out.insert(out.end(), data, data + size);
    return true;
  };
  if (!encode_to(append, format, width, height, rgba)) out.clear();
  return out;
}

bool write_picture(const fs::path& path, ImageFormat format, std::uint32_t width, std::uint32_t height,
                   std::span<const std::uint8_t> rgba) {
  bool written = false;
  // Stands when encoding fails without an exception, for instance on invalid dimensions.
  std::string why = "the encoder failed";
  try {
    // A bare file name has no parent, so there is no folder to make.
    if (path.has_parent_path()) files::make_folders(path.parent_path());
    // The picture goes to a temporary file that replaces `path` only once it is complete.
    std::optional<formats::FileReplacer> file(std::in_place, path);
    // A failed write stops the encoder by its sink's answer: no exception crosses the encoder.
    const Sink to_file = [&](const std::uint8_t* data, std::size_t size) {
      try {
        file->write(std::span<const std::uint8_t>(data, size));
        return true;
      } catch (const formats::FormatError& e) {
        why = e.what();
        return false;
      }
    };
    if (encode_to(to_file, format, width, height, rgba)) {
      // `written` is set only after commit returns, so an exception from it still reports failure.
      file->commit();
      written = true;
    }
  } catch (const formats::FormatError& e) {
    why = e.what();
    written = false;
  } catch (const files::FileError& e) {
    why = e.what();
    written = false;
  }
  if (written) {
    VLK_LOG_INFO("content", "picture export: {} written ({} {}x{})", log::path_str(path), format_label(format), width,
                 height);
  } else {
    VLK_LOG_WARN("content", "picture export: cannot write {} ({} {}x{}): {}", log::path_str(path), format_label(format),
                 width, height, log::untrusted(why, 512));
  }
  return written;
}

}  // namespace vlk::content
