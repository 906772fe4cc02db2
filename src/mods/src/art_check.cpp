// Checks every file under a package's hd folder as the game would meet it: the path must name
// a picture or sprite at 2x..4x, the bytes must be readable and decode as a PNG within the pixel
// budget of the scale, and the picture must follow the HD art rules.
#include <vlk/mods/art_check.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include <vlk/content/png_decode.hpp>
#include <vlk/content/replacement_paths.hpp>
#include <vlk/content/vfs.hpp>

namespace vlk::mods {

namespace {

constexpr const char* kNotHdPath =
    "not an HD art path (expected hd/2x|3x|4x/pictures/<FILE>.png or hd/2x|3x|4x/sprites/T01..T08.X32/<0..63>.png)";

// The problem of one HD art file, or nothing.
std::optional<std::string> check_file(const Package& package, const PackageFile& file, const PackageLimits& limits) {
  const auto path = vlk::content::parse_hd_art_path(file.path);
  if (!path) return std::string(kNotHdPath);
  std::vector<std::uint8_t> bytes;
  if (auto error = read_package_file(package, file.path, bytes, limits)) return error;
  vlk::content::PngExpect expect;
  expect.width = 0;
  expect.height = 0;
  expect.max_pixels = vlk::content::hd_art_pixel_budget(path->scale);
  try {
    const auto png = vlk::content::decode_png(bytes, "PNG", expect);
    return vlk::content::check_hd_png(png, path->scale,
                                      path->kind == vlk::content::HdArtPath::Kind::sprite);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

}  // namespace

std::vector<PackageError> check_hd_art(const Package& package, const PackageLimits& limits) {
  std::vector<PackageError> errors;
  for (const PackageFile& file : package.files) {
    const std::string key = vlk::content::vfs_key(file.path);
    if (key.size() <= 2 || !key.starts_with("HD/")) continue;
    if (auto problem = check_file(package, file, limits)) errors.push_back({file.path, std::move(*problem)});
  }
  return errors;
}

}  // namespace vlk::mods
