#pragma once
// Little-endian numbers in byte buffers, for the readers of the formats module. The caller has
// checked that the bytes lie inside its buffer.
#include <cstdint>

namespace vlk::formats::detail {

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

inline std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace vlk::formats::detail
