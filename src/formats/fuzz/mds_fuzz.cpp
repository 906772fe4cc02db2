// libFuzzer target: MDS descriptors over a zero-filled .mdf; the first sector of every track is
// read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <vlk/formats/disc_image.hpp>

#include "read_tracks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  static const auto mdf = std::make_shared<MemorySource>("fuzz.mdf", std::vector<std::uint8_t>(64 * 2448));
  try {
    const DiscImage image = read_mds(MemorySource("fuzz.mds", std::vector<std::uint8_t>(data, data + size)), mdf);
    vlk::formats::fuzz::read_first_sectors(image);
  } catch (const FormatError&) {
  }
  return 0;
}
