#pragma once
// The file of a screen picture: the canvas snapshot taken when the picture button was pressed,
// written under the name the player typed in the export window.
#include <filesystem>
#include <string>

#include <vlk/content/image_export.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::app {

// Writes `snapshot` with `palette` into `folder` as an 8-bit BMP, a PNG or a JPG. The file's stem
// is the typed name with every point, slash and blank made "@", cut to 9 characters ("T6" when
// nothing is left); the extension is "BMP", "PNG" or "JPG". True when the file was written.
bool write_screen_picture(const std::filesystem::path& folder, const std::string& typed,
                          const render::Framebuffer8& snapshot, const formats::Palette& palette,
                          content::ImageFormat format);

}  // namespace vlk::app
