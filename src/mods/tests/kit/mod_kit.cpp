/*
 * Builds test mods as packages in memory and as folders or zip files on disk, plus indexed PNG
 * files held in strings, so they fit the same lists of files. A refused manifest or a failed zip
 * write throws, so a test stops at its setup instead of checking a broken mod.
 */
#include "mod_kit.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include <vlk/formats/png.hpp>
#include <vlk/mods/manifest.hpp>
#include <vlk/mods/zip_writer.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::mods::kit {

std::string manifest_json(std::string_view id, std::string_view extra, std::string_view version) {
  // Looks for the exact text "game": with no space before the colon. If it is found, the default
  // range is left out, since a second "game" would be a duplicate property.
  const bool game_given = extra.find(R"("game":)") != std::string_view::npos;
  return fmt::format(R"({{"manifest":1,"id":"{}","name":"Mod {}","version":"{}","authors":["Ann"],)"
                     R"("license":"MIT"{}{}{}}})",
                     id, id, version, game_given ? "" : R"(,"game":"*")", extra.empty() ? "" : ",", extra);
}

Package package_of(const std::string& json) {
  ManifestResult result = parse_manifest(json);
  if (!result.ok()) {
    throw std::runtime_error("test manifest refused: " + result.errors.front().to_string() + " in " + json);
  }
  Package p;
  // The id must be read before the next line moves the manifest out.
  p.location = std::filesystem::path("/mods") / result.manifest->id;
  p.manifest = std::move(result.manifest);
  // Each package made here gets this same hash, so a test that needs different hashes must set
  // them itself.
  p.hash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  return p;
}

std::filesystem::path write_folder_mod(const std::filesystem::path& mods_dir, std::string_view name, const Files& files) {
  const auto root = mods_dir / name;
  std::filesystem::create_directories(root);
  for (const auto& [path, content] : files) {
    // Paths must be relative: joining an absolute path would drop root.
    std::filesystem::create_directories((root / path).parent_path());
    testing::write_file(root / path, std::vector<std::uint8_t>(content.begin(), content.end()));
  }
  return root;
}

std::filesystem::path write_zip_mod(const std::filesystem::path& mods_dir, std::string_view name, const Files& files) {
  std::vector<ZipFile> entries;
  for (const auto& [path, content] : files) entries.push_back({path, {content.begin(), content.end()}});
  std::filesystem::create_directories(mods_dir);
  const auto location = mods_dir / name;
  if (auto error = write_zip(location, entries)) throw std::runtime_error("write_zip: " + *error);
  return location;
}

Package read(const std::filesystem::path& location) { return read_package(location, PackageOptions{}); }

std::string filled_png(std::uint32_t width, std::uint32_t height, std::uint8_t value, const formats::Palette& palette) {
  formats::IndexedImage image;
  image.width = width;
  image.height = height;
  // Widening before the multiplication keeps a large size from wrapping at 32 bits.
  image.pixels.assign(static_cast<std::size_t>(width) * height, value);
  const std::vector<std::uint8_t> bytes = formats::encode_png_indexed(image, palette);
  return {bytes.begin(), bytes.end()};
}

std::string palette_png(const formats::Palette& palette) {
  formats::IndexedImage image;
  image.width = 16;
  image.height = 16;
  // Pixel (x, y) gets the value 16 * y + x, so each palette entry is used once. The counter is
  // wider than a byte because a byte cannot reach 256.
  for (unsigned i = 0; i < 256; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i));
  const std::vector<std::uint8_t> bytes = formats::encode_png_indexed(image, palette);
  return {bytes.begin(), bytes.end()};
}

}  // namespace vlk::mods::kit
