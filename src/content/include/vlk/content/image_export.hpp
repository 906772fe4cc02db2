#pragma once
// Screenshots and whole-map pictures: an RGBA picture in memory written as a 24-bit BMP, an RGBA
// PNG or a quality-92 JPG.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::content {

enum class ImageFormat : std::uint8_t { bmp = 0, png = 1, jpg = 2 };

// "bmp", "png" or "jpg" exactly; anything else leaves `format` as it was and gives false.
bool parse_format(std::string_view text, ImageFormat& format);
// The settings key ("bmp", "png", "jpg") and the label for log lines ("BMP", "PNG", "JPG").
std::string_view format_key(ImageFormat format);
std::string_view format_label(ImageFormat format);

// `rgba` holds width x height pixels of red, green, blue, alpha, top row first. A side must be
// 1 .. 16777216 pixels; PNG and JPG refuse pictures their encoder cannot describe (a JPG side
// above 65535, more RGBA bytes than an int counts).
// The encoded file, or an empty list when the picture is refused or encoding fails.
std::vector<std::uint8_t> encode_picture(ImageFormat format, std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgba);
// Writes the encoded picture to `path` (creating its folder): through a temporary file renamed
// into place, so a failed export leaves an earlier file of that name as it was. True when written.
bool write_picture(const std::filesystem::path& path, ImageFormat format, std::uint32_t width, std::uint32_t height,
                   std::span<const std::uint8_t> rgba);

}  // namespace vlk::content
