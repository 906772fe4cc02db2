#pragma once
#include <cstdint>
#include <vector>

namespace vlk::formats {

// An 8-bit picture: palette indices row after row from the top, `width` bytes per row. Images made
// by the readers hold exactly width * height pixels; consumers refuse images that do not.
struct IndexedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const IndexedImage&) const = default;
};

}  // namespace vlk::formats
