// libFuzzer target: PAK archives with every entry unpacked, and bare implode streams with the
// options taken from the first byte.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/formats/pak.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  if (size == 0) return 0;
  try {
    if ((data[0] & 0x80) != 0) {
      const std::uint32_t out = (std::uint32_t{data[0]} & 0x0F) << 12;
      (void)explode(std::span<const std::uint8_t>(data + 1, size - 1), out, (data[0] & 0x20) != 0, (data[0] & 0x40) != 0, "fuzz");
      return 0;
    }
    const Pak pak = Pak::parse(std::vector<std::uint8_t>(data, data + size), "fuzz.pak");
    for (const PakEntry& e : pak.entries()) {
      try {
        (void)pak.extract(e);
      } catch (const FormatError&) {
      }
    }
  } catch (const FormatError&) {
  }
  return 0;
}
