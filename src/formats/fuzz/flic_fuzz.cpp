// libFuzzer target: FLI and FLC animations; every record is applied with both chunk sets.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vlk/formats/flic.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  try {
    const Flic flic = read_flic(std::vector<std::uint8_t>(data, data + size), "fuzz.flc");
    for (const FlicChunkSet set : {FlicChunkSet::all, FlicChunkSet::brannoc}) {
      FlicDecoder decoder(flic, set);
      for (std::size_t i = 0; i < flic.frames.size(); ++i) {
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
