#pragma once
// FLI and FLC animations: the file read whole into an index of records and chunks, and a
// decoder that applies the records one by one to an 8-bit frame and a 6-bit DAC palette.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <vlk/formats/byte_source.hpp>

namespace vlk::formats {

struct FlicChunk {
  std::uint16_t type = 0;
  std::size_t offset = 0;  // offset of the chunk's data (after its 6-byte header) in Flic::data
  std::size_t size = 0;    // bytes of chunk data
};

// One record: a frame (0xF1FA) or a prefix record (0xF100, no chunks).
struct FlicFrame {
  std::size_t offset = 0;  // offset of the 16-byte record header
  std::uint16_t magic = 0;
  std::vector<FlicChunk> chunks;
};

struct Flic {
  static constexpr std::size_t kHeaderSize = 128;
  static constexpr std::uint16_t kMagicFli = 0xAF11;
  static constexpr std::uint16_t kMagicFlc = 0xAF12;
  static constexpr std::uint16_t kFrameMagic = 0xF1FA;
  static constexpr std::uint16_t kPrefixMagic = 0xF100;
  static constexpr std::uint16_t kMaxSide = 4096;

  std::string name;
  std::uint16_t magic = 0;
  std::uint16_t frame_count = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t depth = 0;
  std::uint32_t speed = 0;  // as stored: 1/70 s for FLI, milliseconds for FLC
  std::uint32_t first_frame = 0;
  std::vector<FlicFrame> frames;   // every record in file order
  std::vector<std::uint8_t> data;  // the whole file
  bool is_flc = false;
};

Flic read_flic(std::vector<std::uint8_t> bytes, std::string name);
Flic read_flic(const ByteSource& source);

// Which chunks count: `all` follows the published format; `brannoc` is the chunk set of the
// DOS game's own animations (colour and byte-run chunks only, colours always 8-bit, byte runs
// through a line buffer that carries over from row to row).
enum class FlicChunkSet : std::uint8_t { all = 0, brannoc = 1 };

class FlicDecoder {
 public:
  struct Changes {
    bool pixels = false;
    bool palette = false;
  };

  // The Flic must outlive the decoder.
  FlicDecoder(const Flic& flic, FlicChunkSet set);

  // Applies record `index` on top of what was applied before.
  Changes apply(std::size_t index);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::span<const std::uint8_t> pixels() const { return pixels_; }
  // The palette in the 6-bit DAC form: red, green, blue (0..63) per entry.
  const std::array<std::uint8_t, 768>& dac() const { return dac_; }

 private:
  class Reader;
  void colour_chunk(Reader& in, bool six_bit);
  void byte_run(Reader& in);
  void byte_run_line_buffer(Reader& in);
  void delta_fli(Reader& in);
  void delta_flc(Reader& in);
  void copy_frame(Reader& in);
  void put(std::size_t x, std::size_t y, std::uint8_t value);
  // The pixels of row y that a run of `count` from x reaches: cut at the row's end, empty for
  // a run that starts right of the frame or a row below it.
  std::span<std::uint8_t> run_at(std::size_t x, std::size_t y, std::size_t count);

  const Flic& flic_;
  FlicChunkSet set_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> pixels_;
  std::array<std::uint8_t, 768> dac_{};
  std::vector<std::uint8_t> line_;
  std::size_t current_frame_ = 0;
};

}  // namespace vlk::formats
