#pragma once
// Test fixtures of the asset layer: the bytes of the game's file formats made up here (palettes,
// pictures, fonts, the sprite directory and sheets) and a helper that lays them out as an
// imported data folder. Nothing here comes from the game.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::viewer_fixtures {

using Bytes = std::vector<std::uint8_t>;

// `banks` banks of 6-bit values; colour i of bank b is (i % 64, b % 64, 63 - i % 64).
Bytes col_file(unsigned banks);
// An 8-bit palette whose colour i is (i, 255 - i, i / 2).
Bytes pal_file();
// A .256 picture: a 32-byte header (name, flags 0x1234 at 24, height at 26, width at 28) and
// pixels (seed + x + 3y) mod 256.
Bytes image256_file(std::uint32_t width, std::uint32_t height, std::uint8_t seed = 0);
// An uncompressed IFF picture of form type "PBM " (one byte a pixel, even `width`), pixels
// (seed + x + 2y) mod 256, with a 256-entry colour map whose colour i is (i, i / 2, 255 - i).
Bytes pbm_file(std::uint16_t width, std::uint16_t height, std::uint8_t seed = 0);
// A font file of `glyphs` glyphs (an even number for 16-pixel fonts); every glyph has bits set.
Bytes font_file(std::uint32_t cell_height, std::uint32_t glyphs = 96);
// TILE.DAT (4096 bytes): sprite id i of sheet 0 with 0 < i < `sprites` is `height` rows at offset
// 32 * height * (i - 1) with y offset i; every other id is empty.
Bytes tile_dat_file(std::uint32_t sprites, std::uint16_t height);
// A sheet of `rows` rows of 32 pixels; pixel k is k mod 251.
Bytes sheet_file(std::uint32_t rows);

// Writes `bytes` to <root>/editions/<edition>/files/<name> and a manifest with the priority and
// language when the edition has none yet; returns the file's path.
std::filesystem::path add_edition_file(const std::filesystem::path& root, std::string_view edition,
                                       std::string_view name, const Bytes& bytes, int priority = 1,
                                       std::string_view language = "de");

}  // namespace vlk::viewer_fixtures
