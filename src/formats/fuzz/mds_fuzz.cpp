// libFuzzer target: MDS descriptors over a zero-filled .mdf; the first sector of every track is
// read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <vlk/formats/disc_image.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  static const auto mdf = std::make_shared<MemorySource>("fuzz.mdf", std::vector<std::uint8_t>(64 * 2448));
  try {
    const DiscImage image = read_mds(MemorySource("fuzz.mds", std::vector<std::uint8_t>(data, data + size)), mdf);
    for (const Track& t : image.tracks()) {
      if (t.is_audio()) {
        (void)image.read_audio(t.number, 0, 1);
      } else {
        (void)image.read_data_sector(t.start_lba);
      }
    }
  } catch (const FormatError&) {
  }
  return 0;
}
