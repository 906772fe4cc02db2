/*
 * Turns raw palette bytes into Palette values and rejects input of the wrong length before
 * decoding. Two encodings occur: one stores 8-bit channels that are copied as they stand, the
 * other 6-bit channels that are scaled up to 8 bits. The bank reader slices its input into
 * palette-sized pieces and sends each through the 6-bit decoder, so the range checks and error
 * texts come from one place.
 */
#include <vlk/formats/palette.hpp>

#include <string>

#include <vlk/core/log.hpp>
#include <vlk/formats/entry_name.hpp>

#include "detail.hpp"

namespace vlk::formats {

namespace {

// Scales 0..63 to 0..255, where adding 31 before dividing by 63 rounds to the nearest value: 63
// gives 16096 / 63 = 255, and 32 gives 8191 / 63 = 130.
constexpr std::uint8_t six_to_eight(unsigned v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }

}  // namespace

const Palette& ColBanks::bank(std::size_t index) const {
  if (index >= banks_.size()) {
    detail::fail("palette bank ", index, " requested but the file has ", banks_.size(), " banks");
  }
  return banks_[index];
}

Palette greyscale_palette() {
  Palette palette;
  for (std::size_t i = 0; i < Palette::kColors; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    palette.colors[i] = Rgb{v, v, v};
  }
  return palette;
}

Palette palette_from_vga_dac(std::span<const std::uint8_t> dac, std::string_view what) {
  if (dac.size() != Palette::kBytes) {
    detail::fail(what, ": a 6-bit palette needs ", Palette::kBytes, " bytes, got ", dac.size());
  }
  Palette palette;
  for (std::size_t i = 0; i < Palette::kColors; ++i) {
    std::uint8_t channels[3];
    for (unsigned c = 0; c < 3; ++c) {
      const unsigned v = dac[i * 3 + c];
      // A larger value would scale past 255 and wrap in the cast to 8 bits.
      if (v > 63) {
        detail::fail(what, ": entry ", i, " channel ", c, " is ", v, ", not a 6-bit value (0..63)");
      }
      channels[c] = six_to_eight(v);
    }
    palette.colors[i] = Rgb{channels[0], channels[1], channels[2]};
  }
  return palette;
}

// Drops the low two bits of each channel and scales back, giving the colour as 6-bit hardware
// would show it: 200 becomes 50, then 202, while 0 and 255 stay unchanged.
Palette dac_view(const Palette& palette) {
  Palette out;
  for (std::size_t i = 0; i < Palette::kColors; ++i) {
    const Rgb& c = palette.colors[i];
    out.colors[i] = Rgb{six_to_eight(c.r >> 2), six_to_eight(c.g >> 2), six_to_eight(c.b >> 2)};
  }
  return out;
}

Palette read_pal(const ByteSource& source) {
  VLK_LOG_SCOPE("read_pal", "file={} size={}", printable_name(source.name()), source.size());
  if (source.size() != Palette::kBytes) {
    detail::fail(source.name(), ": a .PAL file must be ", Palette::kBytes, " bytes, size is ", source.size());
  }
  const auto bytes = source.read_vector(0, Palette::kBytes);
  Palette palette;
  for (std::size_t i = 0; i < Palette::kColors; ++i) {
    palette.colors[i] = Rgb{bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]};
  }
  return palette;
}

ColBanks read_col(const ByteSource& source) {
  VLK_LOG_SCOPE("read_col", "file={} size={}", printable_name(source.name()), source.size());
  const std::uint64_t size = source.size();
  if (size == 0 || size % Palette::kBytes != 0) {
    detail::fail(source.name(), ": a .COL file must be a non-zero multiple of ", Palette::kBytes,
                 " bytes, size is ", size);
  }
  const auto count = static_cast<std::size_t>(size / Palette::kBytes);
  std::vector<Palette> banks;
  banks.reserve(count);
  for (std::size_t j = 0; j < count; ++j) {
    const auto bytes = source.read_vector(j * Palette::kBytes, Palette::kBytes);
    // The bank number goes into the name so that a bad channel value is reported with its bank.
    banks.push_back(palette_from_vga_dac(bytes, source.name() + " bank " + std::to_string(j)));
  }
  return ColBanks(std::move(banks));
}

}  // namespace vlk::formats
