#pragma once
// The asset cache: the files of a data set as loaded assets. Palettes are read when the cache is
// built; fonts, the sprite directory and the sprite sheets on first request, and kept; pictures,
// sounds, fonts by file and text tables are read on each call and handed over. Given the mods'
// asset overrides, the cache puts their checked replacements in the place of the game's palettes,
// fonts and sounds, and offers pictures, sprites and text tables to them through the replace
// operations. A load that fails in the cache never stops it: the failure becomes a message in
// `errors` and the caller gets nothing. The free loaders below let their reader's error through.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/formats/font.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/formats/sprites.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/formats/voc.hpp>
#include <vlk/viewer/data_set.hpp>
#include <vlk/viewer/mod_assets.hpp>

namespace vlk::viewer {

struct LoadedImage {
  formats::IndexedImage image;
  std::optional<formats::Palette> own_palette;  // an IFF picture's colour map
  std::string info;                             // one line about the file
};

struct PaletteChoice {
  std::string label;  // "greyscale", "PLT1.COL #3", "NEWS1.PAL"
  formats::Palette palette;
};

// Loaders of single files (FileSource); the reader's FormatError reaches the caller.
formats::BitmapFont load_font(const AssetFile& file);
formats::T6Fmt load_fmt(const AssetFile& file);
// Records of 36 bytes for PNAME.TXT, 82 for the dialogue files.
formats::MessageTable load_messages(const AssetFile& file);
// .256 pictures and IFF pictures (with their colour map when they have one).
LoadedImage load_image(const AssetFile& file);
// Creative Voice clips, and converted CD tracks (FLAC) as 44100 Hz stereo; a FLAC stream that is
// not CD audio or cannot be decoded throws the decoder's error.
formats::PcmSound load_sound(const AssetFile& file);

class AssetCache {
 public:
  // `data` and `mods` (null: no mods) must outlive the cache.
  explicit AssetCache(const DataSet& data, ModAssets* mods = nullptr);
  AssetCache(const AssetCache&) = delete;
  AssetCache& operator=(const AssetCache&) = delete;

  const DataSet& data() const { return data_; }
  // Entry 0 is "greyscale"; then every bank of every .COL file and every .PAL file.
  const std::vector<PaletteChoice>& palettes() const { return palettes_; }
  const std::vector<std::string>& errors() const { return errors_; }
  ModAssets* mods() const { return mods_; }

  std::optional<std::size_t> find_palette(std::string_view label) const;
  // "PLT1.COL #3", else 0.
  std::size_t default_map_palette() const;
  // The palette a picture without a colour map of its own is shown with.
  std::size_t default_palette_for(const AssetFile& file) const;

  // Loaded on first request and kept; null when missing (a warning, once) or failed (an error).
  const formats::BitmapFont* font(std::string_view name);
  const formats::TileDirectory* tile_directory();
  // Sheet 0..7 is T01.X32..T08.X32.
  const formats::SpriteSheet* sheet(std::uint32_t index);

  // Read on each call, not kept, with the mods' replacement; load errors reach the caller.
  formats::BitmapFont font_file(const AssetFile& file);
  formats::PcmSound sound(const AssetFile& file);

  // The mods' replacements of assets the caller loaded; without mods they change nothing.
  // A replaced picture keeps its own palette; `info` gains " [replaced by <source>]" and one
  // " [<k>x art by <source>]" for each scale 2, 3, 4 with usable HD art.
  void replace_image(const AssetFile& file, LoadedImage& image);
  // A replaced sprite keeps its vertical offset; its HD art is checked, not kept.
  void replace_sprite(std::uint32_t id, formats::Sprite& sprite);
  // `info` becomes "replaced by <source>" when a mod replaces the sound.
  void replace_sound(const AssetFile& file, formats::PcmSound& sound, std::string& info);
  // The mods' texts of the window table, and of the message table of that file.
  void replace_texts(const AssetFile& file, formats::T6Fmt& table);
  void replace_texts(const AssetFile& file, formats::MessageTable& table);

  // Logs the message at error level and keeps it in `errors`.
  void add_error(std::string message);

 private:
  // The mods' font for that key in the place of `loaded`, when they have one.
  formats::BitmapFont replaced_font(const std::string& key, formats::BitmapFont loaded);

  const DataSet& data_;
  ModAssets* mods_;
  std::vector<PaletteChoice> palettes_;
  std::map<std::string, std::unique_ptr<formats::BitmapFont>, std::less<>> fonts_;
  std::optional<formats::TileDirectory> tiles_;
  std::map<std::uint32_t, std::unique_ptr<formats::SpriteSheet>> sheets_;
  std::vector<std::string> failed_;  // names missing or failed: never tried again
  std::vector<std::string> errors_;
};

}  // namespace vlk::viewer
