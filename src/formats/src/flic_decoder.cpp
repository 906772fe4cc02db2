/*
 * Decodes the chunks indexed in a Flic into a picture of one palette index per byte and a palette
 * of 6-bit colour values. FlicDecoder::apply walks the chunks of one record, wraps each in a
 * Reader and passes it to the method for its type. Delta chunks change only parts of pixels_, so
 * records have to be applied in order for the picture to be right. Input is bounded by Reader,
 * which fails at the chunk end, while runs that leave the picture are clipped but still consumed.
 * The chunk set chosen at construction decides which types draw and how two of them are read.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <vlk/formats/flic.hpp>

#include "detail.hpp"
#include "le_bytes.hpp"

namespace vlk::formats {

namespace {

enum ChunkType : std::uint16_t {
  kColor256 = 4,
  kDeltaFlc = 7,
  kColor64 = 11,
  kDeltaFli = 12,
  kBlack = 13,
  kByteRun = 15,
  kFliCopy = 16,
};

}  // namespace

// Reads one chunk's data; every read is checked against the chunk's end.
class FlicDecoder::Reader {
 public:
  // Positions are absolute offsets into flic.data, and the range is taken as given: read_flic has
  // checked that the chunk lies inside the data. Flic and chunk are held by reference and must
  // outlive the Reader.
  Reader(const Flic& flic, std::size_t frame, const FlicChunk& chunk)
      : flic_(flic), frame_(frame), chunk_(chunk), pos_(chunk.offset), end_(chunk.offset + chunk.size) {}

  // chunk_.offset points at the data, so going back 6 bytes reports where the chunk header starts.
  [[noreturn]] void fail_here(const std::string& what) const {
    detail::fail(flic_.name, ": frame ", frame_, ", chunk type ", chunk_.type, " at offset ",
                 detail::hex(chunk_.offset - 6), ": ", what);
  }

  // The k bytes at the current position, which then moves past them.
  const std::uint8_t* take(std::size_t k) {
    // Comparing with the remaining length instead of adding k to pos_ avoids overflow; pos_ never
    // passes end_, so the difference cannot wrap.
    if (end_ - pos_ < k) fail_short(k);
    const std::uint8_t* p = flic_.data.data() + pos_;
    pos_ += k;
    return p;
  }
  std::uint8_t byte() { return *take(1); }
  std::int8_t signed_byte() { return static_cast<std::int8_t>(*take(1)); }
  std::uint16_t word() { return detail::le16(take(2)); }

 private:
  // Out of line, so that take() stays small enough to inline.
  [[noreturn]] void fail_short(std::size_t k) const {
    fail_here("data ends at " + detail::hex(end_) + " but " + std::to_string(k) + " more bytes are needed at " +
              detail::hex(pos_));
  }

  const Flic& flic_;
  std::size_t frame_;
  const FlicChunk& chunk_;
  std::size_t pos_;
  std::size_t end_;
};

FlicDecoder::FlicDecoder(const Flic& flic, FlicChunkSet set)
    : flic_(flic),
      set_(set),
      width_(flic.width),
      height_(flic.height),
      pixels_(static_cast<std::size_t>(flic.width) * flic.height, 0) {}

// Coordinates outside the picture are ignored, as delta_flc may move y below the last row.
void FlicDecoder::put(std::size_t x, std::size_t y, std::uint8_t value) {
  if (x < width_ && y < height_) pixels_[y * width_ + x] = value;
}

// Returns the part of a run that lies inside the row, empty when it starts outside the picture.
// Callers write only run.size() pixels but advance x by the full count, so a clipped run never
// spills into the next row. At width 320, a run of 10 from x 315 yields 5 pixels.
std::span<std::uint8_t> FlicDecoder::run_at(std::size_t x, std::size_t y, std::size_t count) {
  if (x >= width_ || y >= height_) return {};
  return {pixels_.data() + y * width_ + x, std::min(count, width_ - x)};
}

// Draws on top of what earlier calls left in pixels_ and dac_. The returned flags say that a chunk
// of that kind was decoded, not that a value really differs. When a chunk fails, the effects of
// the chunks before it remain.
FlicDecoder::Changes FlicDecoder::apply(std::size_t index) {
  if (index >= flic_.frames.size()) {
    detail::fail(flic_.name, ": frame ", index, " requested but the file has ", flic_.frames.size(), " records");
  }
  current_frame_ = index;
  const bool published = set_ == FlicChunkSet::all;
  Changes changes;
  for (const FlicChunk& chunk : flic_.frames[index].chunks) {
    Reader in(flic_, index, chunk);
    switch (chunk.type) {
      case kColor256:
        colour_chunk(in, false);
        changes.palette = true;
        break;
      case kColor64:
        // With the full chunk set the values of this type are already 6-bit; with the other set
        // they are scaled down like those of kColor256.
        colour_chunk(in, published);
        changes.palette = true;
        break;
      case kByteRun:
        if (published) {
          byte_run(in);
        } else {
          byte_run_line_buffer(in);
        }
        changes.pixels = true;
        break;
      case kDeltaFlc:
        // Outside the full set this type is skipped and leaves the pixels flag alone, as do the
        // three types below.
        if (!published) break;
        delta_flc(in);
        changes.pixels = true;
        break;
      case kDeltaFli:
        if (!published) break;
        delta_fli(in);
        changes.pixels = true;
        break;
      case kBlack:
        if (!published) break;
        std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
        changes.pixels = true;
        break;
      case kFliCopy:
        if (!published) break;
        copy_frame(in);
        changes.pixels = true;
        break;
      default: break;  // other chunk types (thumbnails, labels ...) draw nothing
    }
  }
  return changes;
}

// Each packet skips some entries, then sets a run of them. Skip 10 and count 2 set entries 10 and
// 11 and leave index at 12, so a following skip of 3 continues at 15.
void FlicDecoder::colour_chunk(Reader& in, bool six_bit) {
  const std::uint16_t packets = in.word();
  std::size_t index = 0;
  for (std::uint16_t p = 0; p < packets; ++p) {
    index += in.byte();
    const std::uint8_t stored = in.byte();
    // The count is one byte, so 0 stands for a full palette of 256 entries, or 768 bytes.
    const std::size_t count = stored == 0 ? 256 : stored;
    const std::uint8_t* rgb = in.take(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t entry = index + i;
      // Entries past 255 are dropped, but take() has already consumed their bytes, so the next
      // packet is still read from the right place.
      if (entry > 255) continue;
      for (std::size_t c = 0; c < 3; ++c) {
        const std::uint8_t v = rgb[3 * i + c];
        // Both branches leave 0..63 in dac_: an 8-bit 255 becomes 63.
        dac_[entry * 3 + c] = six_bit ? (v & 63) : static_cast<std::uint8_t>(v >> 2);
      }
    }
    index += count;
  }
}

// Rows end when x reaches the width, whatever the packet count says. A positive count repeats one
// byte and a negative one copies literal bytes: at width 4, the bytes 3, 7, -1, 9 give 7 7 7 9.
void FlicDecoder::byte_run(Reader& in) {
  for (std::size_t y = 0; y < height_; ++y) {
    (void)in.byte();  // the packet count of the published format, not needed to decode
    std::size_t x = 0;
    while (x < width_) {
      const int n = in.signed_byte();
      // A zero run would not move x.
      if (n == 0) in.fail_here("line " + std::to_string(y) + " has a zero-length run at x " + std::to_string(x));
      if (n > 0) {
        const std::uint8_t value = in.byte();
        std::ranges::fill(run_at(x, y, static_cast<std::size_t>(n)), value);
        x += static_cast<std::size_t>(n);
      } else {
        const auto count = static_cast<std::size_t>(-n);
        const std::uint8_t* bytes = in.take(count);
        const auto run = run_at(x, y, count);
        std::copy_n(bytes, run.size(), run.begin());
        x += count;
      }
    }
  }
}

// Unlike byte_run, this trusts the packet count of each row: a row may stop short of the width,
// and a zero count consumes its value byte and draws nothing.
void FlicDecoder::byte_run_line_buffer(Reader& in) {
  // The line buffer keeps its content from row to row, chunk to chunk and record to record:
  // the parts of a row that its packets do not reach repeat what the buffer held before.
  line_.resize(width_, 0);
  // The part of the line buffer that a run of `count` from x reaches.
  const auto line_run = [&](std::size_t x, std::size_t count) {
    // subspan must not start past the end of the buffer, hence the test of x first.
    return x < width_ ? std::span(line_).subspan(x, std::min(count, width_ - x)) : std::span<std::uint8_t>();
  };
  for (std::size_t y = 0; y < height_; ++y) {
    const std::uint8_t packets = in.byte();
    std::size_t x = 0;
    for (std::uint8_t p = 0; p < packets; ++p) {
      const int n = in.signed_byte();
      if (n < 0) {
        const auto count = static_cast<std::size_t>(-n);
        const std::uint8_t* bytes = in.take(count);
        const auto run = line_run(x, count);
        std::copy_n(bytes, run.size(), run.begin());
        x += count;
      } else {
        const std::uint8_t value = in.byte();
        std::ranges::fill(line_run(x, static_cast<std::size_t>(n)), value);
        x += static_cast<std::size_t>(n);
      }
    }
    std::memcpy(&pixels_[y * width_], line_.data(), width_);
  }
}

// The signs are the reverse of byte_run: negative repeats a byte, positive copies literals. Rows
// below the picture are still parsed, with run_at discarding their pixels.
void FlicDecoder::delta_fli(Reader& in) {
  const std::size_t first = in.word();
  const std::size_t rows = in.word();
  for (std::size_t y = first; y < first + rows; ++y) {
    const std::uint8_t packets = in.byte();
    std::size_t x = 0;
    for (std::uint8_t p = 0; p < packets; ++p) {
      // The skip counts from the end of the previous packet, not from the row start.
      x += in.byte();
      const int n = in.signed_byte();
      if (n < 0) {
        const std::uint8_t value = in.byte();
        std::ranges::fill(run_at(x, y, static_cast<std::size_t>(-n)), value);
        x += static_cast<std::size_t>(-n);
      } else {
        const auto count = static_cast<std::size_t>(n);
        const std::uint8_t* bytes = in.take(count);
        const auto run = run_at(x, y, count);
        std::copy_n(bytes, run.size(), run.begin());
        x += count;
      }
    }
  }
}

// Counts in pixel pairs, so -3 repeats a pair over 6 pixels and 3 copies 6 bytes. `lines` counts
// only rows that carry packets data; rows passed over by a skip word are not part of it.
void FlicDecoder::delta_flc(Reader& in) {
  const std::uint16_t lines = in.word();
  std::size_t y = 0;
  for (std::uint16_t line = 0; line < lines; ++line) {
    std::uint16_t word = 0;
    // Reads opcode words until one with both top bits clear, which is the packet count of the row.
    // Any number of skips and last-pixel words may come before it.
    for (;;) {
      word = in.word();
      const unsigned top = word >> 14;
      if (top == 0) break;
      if (top == 3) {
        // The word is a negative 16-bit number: 0xFFFE moves down 65536 - 65534 = 2 rows.
        y += 65536u - word;
      } else if (top == 2) {
        // Sets the last pixel of the row, which pairs alone cannot reach when the width is odd:
        // 0x8005 stores 5 there.
        put(width_ - 1, y, static_cast<std::uint8_t>(word & 0xFF));
      } else {
        char text[64];
        std::snprintf(text, sizeof text, "line opcode %#06x (bits 15..14 = 01) is undefined", word);
        in.fail_here(text);
      }
    }
    std::size_t x = 0;
    for (std::uint16_t p = 0; p < word; ++p) {
      x += in.byte();
      const int n = in.signed_byte();
      if (n < 0) {
        const std::uint8_t* pair = in.take(2);
        const auto count = 2 * static_cast<std::size_t>(-n);
        const auto run = run_at(x, y, count);
        // Clipping cuts only the right end, so i & 1 keeps the pair in phase.
        for (std::size_t i = 0; i < run.size(); ++i) run[i] = pair[i & 1];
        x += count;
      } else {
        const auto count = 2 * static_cast<std::size_t>(n);
        const std::uint8_t* bytes = in.take(count);
        const auto run = run_at(x, y, count);
        std::copy_n(bytes, run.size(), run.begin());
        x += count;
      }
    }
    ++y;
  }
}

void FlicDecoder::copy_frame(Reader& in) {
  // Needs a byte for every pixel; a shorter chunk fails here before anything is overwritten, and
  // surplus bytes are ignored.
  const std::uint8_t* bytes = in.take(pixels_.size());
  std::memcpy(pixels_.data(), bytes, pixels_.size());
}

}  // namespace vlk::formats
