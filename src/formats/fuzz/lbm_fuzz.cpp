// libFuzzer target: the picture files, IFF (ILBM, PBM) when the first byte is even, .256
// otherwise. Every picture read holds width x height pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vlk/formats/lbm.hpp>

namespace {

void check(const vlk::formats::IndexedImage& image) {
  if (image.pixels.size() != std::size_t{image.width} * image.height) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  if (size == 0) return 0;
  const MemorySource source("fuzz.lbm", std::vector<std::uint8_t>(data + 1, data + size));
  try {
    if ((data[0] & 1) == 0) {
      check(read_lbm(source).image);
    } else {
      check(read_256(source).image);
    }
  } catch (const FormatError&) {
  }
  return 0;
}
