/*
 * Reads the map's sprites and lookup tables from a folder into one MapGraphics. The tile directory
 * comes first because the sheets need it to extract their sprites, and the fixed-size tables go
 * through read_file, which throws a FormatError when one is absent or too short.
 */
#include <vlk/core/files.hpp>
#include <vlk/render/map_graphics.hpp>

#include <string>
#include <system_error>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::render {
namespace {

// The first `minimum` bytes of a fixed-size file; only those are read, so an oversized file costs
// nothing. A missing path, or one that is not a regular file, counts as not found.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path, std::size_t minimum) {
  // Checked before opening, so that a missing file produces a message naming the path and the
  // folder it belongs in. Links are followed.
  const files::Result<files::PathInfo> there = files::try_look_at(path, files::Links::follow);
  if (!there || there->kind != files::Kind::regular) {
    throw formats::FormatError(path.native() + ": file not found (the map view needs it from the game folder)");
  }
  const formats::FileSource source(path);
  if (source.size() < minimum) {
    throw formats::FormatError(fmt::format("{}: expected at least {} bytes, found {}", path.native(), minimum,
                                           source.size()));
  }
  return source.read_vector(0, minimum);
}

}  // namespace

MapGraphics MapGraphics::load(const std::filesystem::path& folder) {
  VLK_LOG_SCOPE("MapGraphics::load", "dir={}", log::path_str(folder));
  // Filled as a local object, so a failure partway through never hands the caller a half-loaded
  // set.
  MapGraphics g;
  const formats::TileDirectory directory = formats::read_tile_dat(formats::FileSource(folder / "TILE.DAT"));
  // Sized up front because the loop below assigns by sprite number.
  g.sprites.resize(formats::kSpriteCount);
  for (std::uint32_t k = 1; k <= 8; ++k) {
    const formats::SpriteSheet sheet(k - 1, formats::FileSource(folder / fmt::format("T0{}.X32", k)));
    // Each sheet supplies 64 consecutive sprites: for k 3, T03.X32 fills numbers 128 to 191.
    for (std::uint32_t n = 64 * (k - 1); n < 64 * k; ++n) g.sprites[n] = sheet.sprite(directory, n);
  }
  g.masks = read_file(folder / "MT.X32", kMaskBytes);
  g.tv = read_file(folder / "TV.DAT", kTvBytes);
  g.masks16 = read_file(folder / "MT.X16", kMask16Bytes);
  g.wide = read_file(folder / "WIDE.DAT", kWideBytes);
  VLK_LOG_DEBUG("render", "map graphics loaded from {}: {} sprites, {} mask bytes", log::path_str(folder),
                g.sprites.size(), g.masks.size());
  return g;
}

}  // namespace vlk::render
