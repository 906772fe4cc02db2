// libFuzzer target: bytes through the strict PNG reader, with and without a size expectation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include <vlk/content/png_decode.hpp>
#include <vlk/formats/error.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // Zero sides accept any shape up to 1048576 pixels; the second pass accepts only 8 x 8, exactly
  // its 64-pixel budget.
  for (const vlk::content::PngExpect expect : {vlk::content::PngExpect{0, 0, 1u << 20}, vlk::content::PngExpect{8, 8, 64}}) {
    // A FormatError ends only this pass, so the other expectation still runs.
    try {
      const auto png = vlk::content::decode_png(bytes, "fuzz", expect);
      const std::uint64_t pixels = std::uint64_t{png.image.width} * png.image.height;
      if (pixels > expect.max_pixels) std::abort();
      // Samples are unpacked even at 1 bit: 8 x 8 needs 64 entries, or 256 RGBA bytes.
      if (png.true_colour() ? png.rgba.size() != pixels * 4 : png.image.pixels.size() != pixels) std::abort();
    } catch (const vlk::formats::FormatError&) {
    }
  }
  return 0;
}
