#pragma once
// Shared by the disc-image fuzz targets: reads the first sector of every track of an image that
// opened, so that the track layout the reader accepted is also used.
#include <vlk/formats/disc_image.hpp>

namespace vlk::formats::fuzz {

inline void read_first_sectors(const DiscImage& image) {
  for (const Track& t : image.tracks()) {
    if (t.is_audio()) {
      (void)image.read_audio(t.number, 0, 1);
    } else {
      (void)image.read_data_sector(t.start_lba);
    }
  }
}

}  // namespace vlk::formats::fuzz
