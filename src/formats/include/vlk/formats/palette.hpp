#pragma once
// Colour tables of the game's 8-bit pictures: the 8-bit palette, the VGA DAC's 6-bit form, and the
// palette files .PAL (one palette, 8 bits per channel) and .COL (banks in the 6-bit form).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <vlk/formats/byte_source.hpp>

namespace vlk::formats {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

// 256 colours; a default-constructed palette is all black.
struct Palette {
  static constexpr std::size_t kColors = 256;
  static constexpr std::size_t kBytes = kColors * 3;
  std::array<Rgb, kColors> colors{};
  bool operator==(const Palette&) const = default;
};

// The banks of one .COL file in file order.
class ColBanks {
 public:
  explicit ColBanks(std::vector<Palette> banks) : banks_(std::move(banks)) {}
  std::size_t bank_count() const { return banks_.size(); }
  // Throws FormatError when `index` is not below the bank count.
  const Palette& bank(std::size_t index) const;

 private:
  std::vector<Palette> banks_;
};

// Entry i is (i, i, i): stands in where no palette is known.
Palette greyscale_palette();
// 768 bytes of 6-bit channels (0..63) to 8 bits as (v * 255 + 31) / 63; `what` names the data in
// error messages.
Palette palette_from_vga_dac(std::span<const std::uint8_t> dac, std::string_view what);
// The palette as the VGA DAC shows it: each channel cut to its top 6 bits and scaled back.
Palette dac_view(const Palette& palette);
// A .PAL file: exactly 768 bytes, taken as they are.
Palette read_pal(const ByteSource& source);
// A .COL file: a non-zero multiple of 768 bytes, each a palette in the 6-bit form.
ColBanks read_col(const ByteSource& source);

}  // namespace vlk::formats
