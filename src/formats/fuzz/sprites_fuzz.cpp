// libFuzzer target: TILE.DAT and a sprite sheet. The first byte picks the sheet (0..7), the next
// 4096 bytes are the directory and the rest the sheet file; every sprite of the sheet is cut out
// and halved both ways.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vlk/formats/sprites.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  if (size == 0) return 0;
  const std::uint32_t sheet_index = data[0] & 7;
  const std::size_t tile_end = size - 1 < TileDirectory::kFileSize ? size : 1 + TileDirectory::kFileSize;
  try {
    const TileDirectory directory = read_tile_dat(MemorySource("TILE.DAT", std::vector<std::uint8_t>(data + 1, data + tile_end)));
    const SpriteSheet sheet(sheet_index, MemorySource("SHEET.DAT", std::vector<std::uint8_t>(data + tile_end, data + size)));
    const std::uint32_t first = sheet_index * TileDirectory::kSpritesPerSheet;
    for (std::uint32_t id = first; id < first + TileDirectory::kSpritesPerSheet; ++id) {
      try {
        const Sprite sprite = sheet.sprite(directory, id);
        if (sprite.image.pixels.size() != std::size_t{sprite.image.width} * sprite.image.height) __builtin_trap();
        for (unsigned parity = 0; parity < 2; ++parity) {
          const Sprite half = shrink_half(sprite, parity);
          if (half.image.pixels.size() != std::size_t{half.image.width} * half.image.height) __builtin_trap();
        }
      } catch (const FormatError&) {
      }
    }
  } catch (const FormatError&) {
  }
  return 0;
}
