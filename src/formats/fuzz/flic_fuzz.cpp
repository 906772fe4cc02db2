// libFuzzer target: FLI and FLC animations; the records are applied in order with both chunk
// sets. A player applies one record per frame time, and a six-byte chunk may clear a whole frame
// of up to 4096 x 4096 pixels, so only as many records are applied as a budget of frame areas
// allows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vlk/formats/flic.hpp>

namespace {

constexpr std::size_t kPixelBudget = std::size_t{1} << 26;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  try {
    const Flic flic = read_flic(std::vector<std::uint8_t>(data, data + size), "fuzz.flc");
    const std::size_t area = std::size_t{flic.width} * flic.height;
    const std::size_t records = std::min(flic.frames.size(), std::max<std::size_t>(1, kPixelBudget / area));
    for (const FlicChunkSet set : {FlicChunkSet::all, FlicChunkSet::brannoc}) {
      FlicDecoder decoder(flic, set);
      for (std::size_t i = 0; i < records; ++i) {
        try {
          (void)decoder.apply(i);
        } catch (const FormatError&) {
        }
      }
    }
  } catch (const FormatError&) {
  }
  return 0;
}
