#pragma once
// Saving a part of the screen as an 8-bit paletted BMP picture through the DOS game's export
// window: a caller parks one request (the proposed name and the writer) with
// `request_bmp_export` and opens the registry window "bmp_export", which takes the request, lets
// the player rename and write the picture, and shows the write-error banner when writing fails.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::app {

struct BmpExportRequest {
  std::string name;                               // the proposed file stem, game text
  std::function<bool(const std::string&)> write;  // writes the picture for the typed stem
  std::optional<render::Point> at;                // the window's top left; none: the system menu's place
};

// Makes the request the pending one, dropping a request that still waits.
void request_bmp_export(BmpExportRequest request);

// The stem of an exported picture: every point, slash and blank becomes "@", then the text is cut
// to its first 9 characters.
std::string bmp_file_stem(std::string name);

// The bytes of a bottom-up 8-bit BMP of `rect` in `fb` with the 256 colours of `palette`; pixels
// outside the frame buffer are written as 0, a width below 0 counts as 0 and a height below 1
// gives no rows.
std::vector<std::uint8_t> encode_bmp(const render::Framebuffer8& fb, const render::Rect& rect,
                                     const formats::Palette& palette);
// Writes that BMP to `path` (creating missing folders); the file is replaced only once all of
// the new bytes are written. False, with a warning, when it cannot be written; never throws.
bool write_bmp(const std::filesystem::path& path, const render::Framebuffer8& fb, const render::Rect& rect,
               const formats::Palette& palette);

namespace factory {
// Drops the pending export request, if any, without calling it.
void reset_bmp_export_request();
}  // namespace factory

}  // namespace vlk::app
