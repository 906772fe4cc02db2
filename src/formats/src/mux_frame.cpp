/*
 * Decodes frame records into an 8-bit screen that persists from frame to frame.
 * MuxDecoder::next_frame walks the file's chunks in order, taking palettes as they come, and hands
 * a frame record to apply_mux_frame. That function uses the record's flags to find or unpack two
 * streams, control and pixels, with scratch as the buffer for unpacked bytes. draw then reads run
 * lengths and skips from the control stream and colours from the pixel stream. Pixels that are
 * skipped or never reached keep the value of an earlier frame, so frames have to be applied in
 * file order.
 */
#include <algorithm>
#include <cstring>

#include <vlk/core/format.hpp>
#include <vlk/formats/mux.hpp>

#include "detail.hpp"
#include "le_bytes.hpp"

namespace vlk::formats {

namespace {

constexpr std::uint8_t kPackedPixels = 0x01;
constexpr std::uint8_t kSkipCodes = 0x02;
constexpr std::uint8_t kPackedFrame = 0x04;
constexpr std::uint8_t kUnchanged = 0x08;

// Reads one stream of a frame record; running out of bytes names the stream.
class ByteReader {
 public:
  // Name and stream are held by reference and by pointer, so both must outlive the reader.
  ByteReader(std::span<const std::uint8_t> data, const std::string& name, const char* stream)
      : data_(data), name_(name), stream_(stream) {}

  void need(std::size_t k) const {
    // pos_ never passes data_.size(), so the subtraction cannot wrap. Comparing k with the
    // remainder also avoids the overflow that pos_ + k could have.
    if (data_.size() - pos_ < k) {
      detail::fail(name_, ": the ", stream_, " ends after ", data_.size(), " bytes but ", k,
                   " more are needed at byte ", pos_);
    }
  }
  std::uint8_t byte() {
    need(1);
    return data_[pos_++];
  }
  std::uint32_t word() {
    need(4);
    const std::uint32_t w = detail::le32(&data_[pos_]);
    pos_ += 4;
    return w;
  }
  std::span<const std::uint8_t> take(std::size_t k) {
    need(k);
    const auto bytes = data_.subspan(pos_, k);
    pos_ += k;
    return bytes;
  }
  [[noreturn]] void fail_back_reference(std::size_t distance, std::size_t at) const {
    detail::fail(name_, ": back reference before the start of the output (", distance, ") at byte ", at, " of the ",
                 stream_);
  }
  std::size_t pos() const { return pos_; }

 private:
  std::span<const std::uint8_t> data_;
  const std::string& name_;
  const char* stream_;
  std::size_t pos_ = 0;
};

// Four-bit values: the high half of a freshly read byte, then its low half.
class Nibbles {
 public:
  // The low half stays held while other bytes are read from the same stream. A byte 0x3A gives 3
  // now and 10 on the next call, however far the reader has moved in between.
  std::uint8_t next(ByteReader& in) {
    if (have_low_) {
      have_low_ = false;
      return held_ & 0x0F;
    }
    held_ = in.byte();
    have_low_ = true;
    return held_ >> 4;
  }

 private:
  std::uint8_t held_ = 0;
  bool have_low_ = false;
};

// The control stream: 32-bit words whose bits are taken from the top, with single bytes and
// nibbles read at the current position whenever a code needs one.
class ControlReader {
 public:
  explicit ControlReader(ByteReader& in) : in_(in) {}

  // A word is loaded only when a bit is asked for and none is left. Loading it earlier would move
  // the stream position, and byte() and run_length() would then read from the wrong place.
  unsigned bit() {
    if (bits_left_ == 0) {
      word_ = in_.word();
      bits_left_ = 32;
    }
    const unsigned b = word_ >> 31;
    word_ <<= 1;
    --bits_left_;
    return b;
  }
  std::uint8_t byte() { return in_.byte(); }
  // A nibble of 1..15 means a run of 5..19. Nibble 0 is an escape to a whole byte and gives
  // 20..275, so nibble 0 followed by byte 7 is a run of 27. Runs of 1 to 4 have control codes of
  // their own in draw.
  std::size_t run_length() {
    const std::uint8_t n = nibbles_.next(in_);
    return n != 0 ? std::size_t{n} + 4 : std::size_t{in_.byte()} + 20;
  }

 private:
  ByteReader& in_;
  Nibbles nibbles_;
  std::uint32_t word_ = 0;
  int bits_left_ = 0;
};

// Copies `count` bytes from `distance` back, byte by byte (an overlap repeats a pattern), and
// stops at the end of the output.
void copy_back(std::vector<std::uint8_t>& out, std::size_t& at, std::size_t distance, std::size_t count) {
  // Callers have already checked that distance lies in 1..at, so the read index stays inside the
  // bytes written so far. With distance 1 the last byte is repeated n times.
  const std::size_t n = std::min(count, out.size() - at);
  for (std::size_t i = 0; i < n; ++i, ++at) out[at] = out[at - distance];
}

// The size of out decides when unpacking ends. A byte below 0x80 stands for itself; a higher one
// starts a copy from 1 to 128 bytes back. For example 0xFE with nibble 3 copies 5 bytes from 2
// back. Only every second copy reads a new nibble byte from the stream.
void unpack_pixels(ByteReader& in, std::vector<std::uint8_t>& out) {
  Nibbles nibbles;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t code_at = in.pos();
    const std::uint8_t b = in.byte();
    if (b < 0x80) {
      out[at++] = b;
      continue;
    }
    const std::size_t distance = 256u - b;
    const std::size_t count = std::size_t{nibbles.next(in)} + 2;
    if (distance > at) in.fail_back_reference(distance, code_at);
    copy_back(out, at, distance, count);
  }
}

void unpack_frame_data(ByteReader& in, std::vector<std::uint8_t>& out) {
  Nibbles nibbles;
  // Zero means that no data bits are left, so the first pass loads a word. The word 0xA0000000
  // holds the bits 1 and 0 and then the marker: after two shifts it is 0x80000000, which shifted
  // once more is zero, and the next word is read.
  std::uint32_t word = 0;
  std::size_t at = 0;
  while (at < out.size()) {
    // The lowest set bit of a word only marks the end of its data bits.
    while ((word << 1) == 0) word = in.word();
    const unsigned bit = word >> 31;
    word <<= 1;
    if (bit != 0) {
      const std::size_t count = std::size_t{nibbles.next(in)} + 1;
      // All count bytes must be present and are consumed, even when the output has room for fewer.
      const auto literal = in.take(count);
      const std::size_t n = std::min(count, out.size() - at);
      std::copy_n(literal.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
      at += n;
    } else {
      const std::size_t code_at = in.pos();
      const std::size_t distance = in.byte();
      const std::size_t count = std::size_t{nibbles.next(in)} + 2;
      // Here the distance is a plain byte and can be 0, which would copy a byte onto itself, so 0
      // is refused as well.
      if (distance == 0 || distance > at) in.fail_back_reference(distance, code_at);
      copy_back(out, at, distance, count);
    }
  }
}

void draw(std::span<const std::uint8_t> control, std::span<const std::uint8_t> pixels, std::span<std::uint8_t> screen,
          std::size_t cursor, bool skip_codes, const std::string& name) {
  if (pixels.empty()) return;
  ByteReader in(control, name, "control stream");
  ControlReader codes(in);
  std::size_t used = 0;
  // The pixel stream alone ends the loop. The codes are 0 for one pixel, 10 for a coded run
  // length, 110 for two and 1110 for three. Without skip codes 1111 means four; with them 11110
  // means four and 11111 skips as many pixels as the next byte says.
  while (used < pixels.size()) {
    std::size_t count = 0;
    if (codes.bit() == 0) {
      count = 1;
    } else if (codes.bit() == 0) {
      count = codes.run_length();
    } else if (codes.bit() == 0) {
      count = 2;
    } else if (codes.bit() == 0) {
      count = 3;
    } else if (!skip_codes || codes.bit() == 0) {
      count = 4;
    } else {
      const std::size_t skip = codes.byte();
      // The cursor starts at or before the end of the screen and each advance is checked first, so
      // screen.size() - cursor cannot wrap.
      if (skip > screen.size() - cursor) {
        detail::fail(name, ": skipping ", skip, " pixels at ", cursor, " runs past the ", screen.size(),
                     "-pixel frame");
      }
      cursor += skip;
      continue;
    }
    // A run takes one pixel byte whatever its length; a skip takes none.
    const std::uint8_t value = pixels[used++];
    if (count > screen.size() - cursor) {
      detail::fail(name, ": writing ", count, " pixels at ", cursor, " runs past the ", screen.size(),
                   "-pixel frame (pixel stream byte ", used, " of ", pixels.size(), ")");
    }
    std::fill_n(screen.begin() + static_cast<std::ptrdiff_t>(cursor), count, value);
    cursor += count;
  }
}

}  // namespace

void apply_mux_frame(std::span<const std::uint8_t> record, std::span<std::uint8_t> screen,
                     std::vector<std::uint8_t>& scratch, const std::string& name) {
  if (record.size() < MuxFile::kFrameRecord) {
    detail::fail(name, ": frame record has ", record.size(), " bytes, needs ", MuxFile::kFrameRecord);
  }
  const std::uint8_t flags = record[0];
  const std::uint32_t start = detail::le32(&record[1]);
  const std::uint32_t control_size = detail::le32(&record[5]);
  const std::uint32_t pixel_size = detail::le32(&record[9]);
  // An unchanged frame leaves the screen alone and returns before its offset and sizes are
  // checked.
  if ((flags & kUnchanged) != 0) return;
  // A start equal to the screen size passes, which suits a record without pixels; with pixels,
  // draw fails at the first one.
  if (start > screen.size())
    detail::fail(name, ": start offset ", start, " is outside the ", screen.size(), "-pixel frame");

  const auto body = record.subspan(MuxFile::kFrameRecord);
  std::span<const std::uint8_t> control;
  std::span<const std::uint8_t> pixels;
  if ((flags & kPackedPixels) != 0) {
    // Each pixel byte draws at least one pixel, so a stream longer than the screen could not be
    // drawn in full. Checking before the resize also bounds the memory that a damaged size can
    // claim.
    if (pixel_size > screen.size()) {
      detail::fail(name, ": packed pixel stream of ", pixel_size, " bytes is larger than the frame");
    }
    ByteReader in(body, name, "packed pixel stream");
    scratch.resize(pixel_size);
    unpack_pixels(in, scratch);
    pixels = std::span<const std::uint8_t>(scratch);
    // The control stream begins where the packed pixels stopped, a position known only after
    // unpack_pixels has run.
    control = body.subspan(in.pos());
  } else if ((flags & kPackedFrame) != 0) {
    // The sum is taken in 64 bits because two 32-bit sizes can overflow 32. A 64000-pixel screen
    // allows 132096 bytes.
    const std::uint64_t total = std::uint64_t{control_size} + pixel_size;
    if (total > 2 * std::uint64_t{screen.size()} + 4096) {
      detail::fail(name, ": packed streams of ", control_size, " + ", pixel_size, " bytes are too large for a ",
                   screen.size(), "-pixel frame");
    }
    ByteReader in(body, name, "packed frame data");
    scratch.resize(static_cast<std::size_t>(total));
    unpack_frame_data(in, scratch);
    // Both streams were unpacked as one block, control first. The spans point into scratch, so it
    // must not be resized until draw is done.
    control = std::span<const std::uint8_t>(scratch).first(control_size);
    pixels = std::span<const std::uint8_t>(scratch).subspan(control_size);
  } else {
    if (std::uint64_t{control_size} + pixel_size > body.size()) {
      detail::fail(name, ": control + pixel stream of ", control_size, " + ", pixel_size,
                   " bytes, but the record holds ", body.size());
    }
    control = body.first(control_size);
    pixels = body.subspan(control_size, pixel_size);
  }
  draw(control, pixels, screen, start, (flags & kSkipCodes) != 0, name);
}

Palette mux_palette(std::span<const std::uint8_t> bytes, const std::string& name) {
  if (bytes.size() != Palette::kBytes) {
    detail::fail(name, ": palette has ", bytes.size(), " bytes, expected ", Palette::kBytes);
  }
  // The DAC keeps the low six bits of what is written to it; scaled to 8 bits, 63 is full intensity.
  std::array<std::uint8_t, Palette::kBytes> dac{};
  std::transform(bytes.begin(), bytes.end(), dac.begin(), [](std::uint8_t v) { return std::uint8_t(v & 63); });
  return palette_from_vga_dac(dac, name);
}

MuxDecoder::MuxDecoder(const MuxFile& file)
    : file_(file), screen_(static_cast<std::size_t>(file.header.width) * file.header.height, 0) {}

// Returns true after one frame has been applied and false once the chunks run out. Chunks that are
// neither palette nor frame are passed over. A palette after the last frame is still taken by the
// call that returns false.
bool MuxDecoder::next_frame() {
  while (next_chunk_ < file_.chunks.size()) {
    const MuxChunk& chunk = file_.chunks[next_chunk_++];
    const auto payload = file_.payload(chunk);
    if (MuxFile::is_palette(chunk.type)) {
      palette_ = mux_palette(payload, file_.name);
    } else if (MuxFile::is_frame(chunk.type)) {
      const std::string name =
          fmt::format("{} frame {} (offset {})", file_.name, frame_ + 1, detail::hex(chunk.offset));
      apply_mux_frame(payload, screen_, scratch_, name);
      ++frame_;
      return true;
    }
  }
  return false;
}

}  // namespace vlk::formats
