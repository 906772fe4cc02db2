#pragma once
// PNG files written without compressing: the image data goes into stored (uncompressed) deflate
// blocks. Also the CRC-32 and Adler-32 checksums (zlib's) and the palette-to-RGBA conversion.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/formats/write_file.hpp>

namespace vlk::formats {

// CRC-32 of PNG and zlib. `crc` is the result of a previous call (0 to begin), so data can be fed
// in pieces.
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);
// Adler-32 of zlib; `adler` is the result of a previous call (1 to begin).
std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler = 1);

// Red, green, blue of each pixel's palette entry and alpha 255.
std::vector<std::uint8_t> to_rgba(const IndexedImage& image, const Palette& palette);

// Colour type 3, bit depth 8, with all 256 palette entries.
std::vector<std::uint8_t> encode_png_indexed(const IndexedImage& image, const Palette& palette);
// Colour type 6 (red, green, blue, alpha), bit depth 8.
std::vector<std::uint8_t> encode_png_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
// Colour type 0, bit depth 1: a pixel that is not 0 is white, 0 is black.
std::vector<std::uint8_t> encode_png_gray1(const IndexedImage& image);

// The file is streamed to disk (through write_file's temporary file) as it is encoded, without a
// copy of the picture in memory.
void write_png_indexed(const std::filesystem::path& path, const IndexedImage& image, const Palette& palette);
void write_png_rgba(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                    std::span<const std::uint8_t> rgba);

}  // namespace vlk::formats
