// libFuzzer target: the palette files (.PAL when the first byte is even, .COL otherwise) and
// 6-bit DAC palettes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/formats/palette.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  if (size == 0) return 0;
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  const MemorySource source("fuzz.pal", std::vector<std::uint8_t>(file.begin(), file.end()));
  try {
    if ((data[0] & 1) == 0) {
      (void)dac_view(read_pal(source));
    } else {
      const ColBanks banks = read_col(source);
      for (std::size_t i = 0; i < banks.bank_count(); ++i) (void)dac_view(banks.bank(i));
    }
  } catch (const FormatError&) {
  }
  try {
    (void)palette_from_vga_dac(file.first(file.size() < Palette::kBytes ? file.size() : Palette::kBytes), "fuzz dac");
  } catch (const FormatError&) {
  }
  return 0;
}
