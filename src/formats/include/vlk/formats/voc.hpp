#pragma once
// Decoded PCM sound and the reader of Creative Voice Files (.VOC).
#include <cstdint>
#include <string>
#include <vector>

#include <vlk/formats/byte_source.hpp>

namespace vlk::formats {

// A decoded sound: signed 16-bit samples, frames interleaved (left, right, left, ... for stereo).
struct PcmSound {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 1;
  std::vector<std::int16_t> samples;

  bool operator==(const PcmSound&) const = default;
};

// One block of a Creative Voice File as found in the file.
struct VocBlock {
  std::uint8_t type = 0;
  std::uint64_t offset = 0;  // file offset of the block's type byte
  std::uint32_t size = 0;    // payload length; 0 for the terminator

  bool operator==(const VocBlock&) const = default;
};

// A read Creative Voice File.
struct Voc {
  std::uint16_t version = 0;     // major version in the high byte, minor in the low byte
  std::vector<VocBlock> blocks;  // every block in file order, the terminator included when present
  std::string text;              // the payloads of all text blocks, joined as they are played
  PcmSound sound;
};

// Reads and decodes a Creative Voice File; throws FormatError for anything it cannot use.
Voc read_voc(const ByteSource& source);

}  // namespace vlk::formats
