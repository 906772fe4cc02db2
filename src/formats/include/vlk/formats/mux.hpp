#pragma once
// MUX videos: a header, a table of blocks, and inside the blocks a stream of chunks carrying
// 8-bit indexed frames, 6-bit DAC palettes and 8-bit unsigned mono sound.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/formats/voc.hpp>

namespace vlk::formats {

struct MuxHeader {
  std::uint16_t header_size = 0;    // where the blocks may start; covers the block table
  std::uint16_t block_entries = 0;  // entries of the block table
  std::uint32_t user_id = 0;
  std::uint16_t timer = 0;       // frame time in units of 12 periods of a 1193180 Hz clock
  std::uint16_t audio_rate = 0;  // Hz; 0 for no sound
  std::uint16_t audio_max_chunk = 0;
  std::uint32_t stream_buffer = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  // The frame time in microseconds.
  std::int64_t frame_us() const { return std::int64_t{timer} * 12000000 / 1193180; }
};

struct MuxChunk {
  std::uint8_t type = 0;
  std::uint8_t param = 0;
  std::uint32_t offset = 0;  // file offset of the payload
  std::uint32_t size = 0;    // payload bytes
  std::uint32_t block = 0;   // index of the block that holds it
};

struct MuxFile {
  static constexpr std::size_t kHeaderBytes = 32;
  static constexpr std::uint16_t kMaxSide = 2048;
  static constexpr std::size_t kMaxFileBytes = 67108864;
  static constexpr std::size_t kFrameRecord = 13;
  static constexpr std::size_t kPaletteBytes = 768;

  std::string name;
  MuxHeader header;
  std::vector<std::uint8_t> bytes;  // the whole file
  std::vector<MuxChunk> chunks;     // in file order, without the end chunk
  std::size_t frame_count = 0;

  static constexpr bool is_frame(std::uint8_t type) { return type == 0x64 || type == 0x6F; }
  static constexpr bool is_palette(std::uint8_t type) { return type == 0x65 || type == 0x70; }
  static constexpr bool is_sound(std::uint8_t type) { return type == 0x06 || type == 0x07; }

  std::span<const std::uint8_t> payload(const MuxChunk& chunk) const {
    return std::span(bytes).subspan(chunk.offset, chunk.size);
  }
};

MuxFile read_mux(const ByteSource& source);
MuxFile read_mux(std::vector<std::uint8_t> bytes, std::string name);

// The video's sound: 8-bit unsigned mono at the header's audio rate (no samples without one).
PcmSound mux_audio(const MuxFile& file);

// A palette chunk's 768 bytes (256 colours of red, green, blue in the VGA DAC's 6-bit form) as
// the DAC shows them in 8 bits.
Palette mux_palette(std::span<const std::uint8_t> bytes, const std::string& name);

// Draws one frame record onto the screen; `scratch` holds unpacked streams between calls.
void apply_mux_frame(std::span<const std::uint8_t> record, std::span<std::uint8_t> screen,
                     std::vector<std::uint8_t>& scratch, const std::string& name);

// Decodes a video's frames one after another onto an 8-bit screen, applying the palettes met
// on the way. The file must outlive the decoder.
class MuxDecoder {
 public:
  explicit MuxDecoder(const MuxFile& file);

  // Applies the palettes up to the next frame and draws it; false when no frame is left.
  bool next_frame();

  std::span<const std::uint8_t> pixels() const { return screen_; }
  const Palette& palette() const { return palette_; }
  // The index of the last decoded frame, -1 before the first.
  long long frame() const { return frame_; }
  const MuxFile& file() const { return file_; }

 private:
  const MuxFile& file_;
  std::vector<std::uint8_t> screen_;
  std::vector<std::uint8_t> scratch_;
  Palette palette_;
  std::size_t next_chunk_ = 0;
  long long frame_ = -1;
};

}  // namespace vlk::formats
