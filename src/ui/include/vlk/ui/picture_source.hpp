#pragma once
// Pictures and data files of the game by file name, as the desktop draws them.

#include <cstdint>
#include <string_view>
#include <vector>

#include <vlk/formats/indexed_image.hpp>

namespace vlk::ui {

class PictureSource {
 public:
  virtual ~PictureSource() = default;
  // The picture of that file, or null when it is not available. The source keeps it alive.
  virtual const formats::IndexedImage* picture(std::string_view name) = 0;
  // The bytes of a data file; empty when the source has none.
  virtual std::vector<std::uint8_t> data_file(std::string_view name) {
    (void)name;
    return {};
  }
};

}  // namespace vlk::ui
