// The asset cache and the loaders of single files.
#include <vlk/viewer/asset_cache.hpp>

#include <algorithm>
#include <exception>
#include <utility>

#include <vlk/content/flac.hpp>
#include <vlk/content/sound_file.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/lbm.hpp>
#include <vlk/mods/asset_check.hpp>

namespace vlk::viewer {
namespace {

constexpr std::size_t kLogLimit = 1000;

std::string shown(std::string_view text) { return log::untrusted(text, kLogLimit); }

bool contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// HD art is offered at these scales; the art itself is drawn by the game's screens, which ask
// for it again.
constexpr std::int32_t kHdScales[] = {2, 3, 4};

}  // namespace

formats::BitmapFont load_font(const AssetFile& file) {
  VLK_LOG_SCOPE("load_font", "file={}", log::path_str(file.path));
  const formats::FileSource source(file.path);
  const formats::FontVariant variant = formats::font_variant_from_name(file.key);
  return file.kind == AssetKind::font_m08 ? formats::read_m08(source, variant) : formats::read_m16(source, variant);
}

formats::T6Fmt load_fmt(const AssetFile& file) {
  VLK_LOG_SCOPE("load_fmt", "file={}", log::path_str(file.path));
  const formats::FileSource source(file.path);
  return formats::read_t6fmt(source);
}

formats::MessageTable load_messages(const AssetFile& file) {
  VLK_LOG_SCOPE("load_messages", "file={}", log::path_str(file.path));
  const formats::FileSource source(file.path);
  return formats::read_message_table(source, file.kind == AssetKind::messages_pname ? 36 : 82);
}

LoadedImage load_image(const AssetFile& file) {
  VLK_LOG_SCOPE("load_image", "file={}", log::path_str(file.path));
  const formats::FileSource source(file.path);
  LoadedImage loaded;
  if (file.kind == AssetKind::image_lbm) {
    formats::Lbm lbm = formats::read_lbm(source);
    loaded.info = fmt::format("{} {}x{}, {} planes, compression {}, {} CMAP entries", shown(lbm.form_type),
                              lbm.image.width, lbm.image.height, lbm.planes, lbm.compression, lbm.palette_entries);
    if (lbm.has_palette) loaded.own_palette = lbm.palette;
    loaded.image = std::move(lbm.image);
  } else {
    formats::Image256 picture = formats::read_256(source);
    loaded.info = fmt::format("{}x{}, header name '{}', flags {:#06x}", picture.image.width, picture.image.height,
                              shown(picture.name), picture.flags);
    loaded.image = std::move(picture.image);
  }
  return loaded;
}

formats::PcmSound load_sound(const AssetFile& file) {
  VLK_LOG_SCOPE("load_sound", "file={}", log::path_str(file.path));
  const formats::FileSource source(file.path);
  if (file.kind == AssetKind::sound_flac) {
    // A converted CD track: 44100 Hz stereo, little-endian 16-bit samples.
    const std::vector<std::uint8_t> flac = source.read_vector(0, static_cast<std::size_t>(source.size()));
    return content::cd_audio_sound(content::decode_flac(flac));
  }
  return formats::read_voc(source).sound;
}

AssetCache::AssetCache(const DataSet& data, ModAssets* mods) : data_(data), mods_(mods) {
  palettes_.push_back({"greyscale", formats::greyscale_palette()});
  for (const AssetFile& file : data_.files()) {
    if (file.kind != AssetKind::palette_col && file.kind != AssetKind::palette_pal) continue;
    try {
      const formats::FileSource source(file.path);
      if (file.kind == AssetKind::palette_col) {
        const formats::ColBanks banks = formats::read_col(source);
        for (std::size_t b = 0; b < banks.bank_count(); ++b) {
          formats::Palette palette = banks.bank(b);
          if (mods_ != nullptr) {
            if (auto replaced = mods_->replacements().palette(file.key, b)) palette = replaced->palette;
          }
          palettes_.push_back({fmt::format("{} #{}", file.key, b), palette});
        }
      } else {
        formats::Palette palette = formats::read_pal(source);
        if (mods_ != nullptr) {
          if (auto replaced = mods_->replacements().palette(file.key)) palette = replaced->palette;
        }
        // A .PAL palette is shown as the 6-bit colour registers show it.
        palettes_.push_back({file.key, formats::dac_view(palette)});
      }
    } catch (const std::exception& e) {
      add_error(file.label() + ": " + e.what());
    }
  }
}

std::optional<std::size_t> AssetCache::find_palette(std::string_view label) const {
  for (std::size_t i = 0; i < palettes_.size(); ++i) {
    if (palettes_[i].label == label) return i;
  }
  return std::nullopt;
}

std::size_t AssetCache::default_map_palette() const { return find_palette("PLT1.COL #3").value_or(0); }

std::size_t AssetCache::default_palette_for(const AssetFile& file) const {
  if (file.kind == AssetKind::image_256) {
    const std::string stem = file.stem();
    if (stem.size() > 3 && stem.starts_with("OVER")) return find_palette("PLTI.COL #3").value_or(0);
    if (stem == "STOCK") return find_palette("PLTJ.COL #2").value_or(0);
    if (stem.starts_with("NEWS")) {
      if (const auto own = find_palette(stem + ".PAL")) return *own;
    }
  }
  return default_map_palette();
}

const formats::BitmapFont* AssetCache::font(std::string_view name) {
  const std::string key = to_upper(name);
  if (const auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
  if (contains(failed_, key)) return nullptr;
  const AssetFile* file = data_.find(key);
  if (file == nullptr) {
    failed_.push_back(key);
    VLK_LOG_WARN("viewer", "font {} is not in the data folder", shown(key));
    return nullptr;
  }
  try {
    auto loaded = std::make_unique<formats::BitmapFont>(replaced_font(key, load_font(*file)));
    const formats::BitmapFont* result = loaded.get();
    fonts_.emplace(key, std::move(loaded));
    return result;
  } catch (const std::exception& e) {
    failed_.push_back(key);
    add_error(file->label() + ": " + e.what());
    return nullptr;
  }
}

const formats::TileDirectory* AssetCache::tile_directory() {
  if (tiles_) return &*tiles_;
  const std::string name = "TILE.DAT";
  if (contains(failed_, name)) return nullptr;
  const AssetFile* file = data_.find(name);
  if (file == nullptr) {
    failed_.push_back(name);
    VLK_LOG_WARN("viewer", "TILE.DAT is not in the data folder");
    return nullptr;
  }
  try {
    const formats::FileSource source(file->path);
    tiles_ = formats::read_tile_dat(source);
    return &*tiles_;
  } catch (const std::exception& e) {
    failed_.push_back(name);
    add_error(file->label() + ": " + e.what());
    return nullptr;
  }
}

const formats::SpriteSheet* AssetCache::sheet(std::uint32_t index) {
  if (const auto it = sheets_.find(index); it != sheets_.end()) return it->second.get();
  const std::string name = fmt::format("T{:02}.X32", index + 1);
  if (contains(failed_, name)) return nullptr;
  const AssetFile* file = data_.find(name);
  if (file == nullptr) {
    failed_.push_back(name);
    VLK_LOG_WARN("viewer", "{} is not in the data folder", name);
    return nullptr;
  }
  try {
    const formats::FileSource source(file->path);
    auto loaded = std::make_unique<formats::SpriteSheet>(index, source);
    const formats::SpriteSheet* result = loaded.get();
    sheets_.emplace(index, std::move(loaded));
    return result;
  } catch (const std::exception& e) {
    failed_.push_back(name);
    add_error(file->label() + ": " + e.what());
    return nullptr;
  }
}

formats::BitmapFont AssetCache::replaced_font(const std::string& key, formats::BitmapFont loaded) {
  if (mods_ == nullptr) return loaded;
  if (auto replaced = mods_->replacements().font(key, loaded, mods::parse_font_metrics)) return std::move(*replaced);
  return loaded;
}

formats::BitmapFont AssetCache::font_file(const AssetFile& file) { return replaced_font(file.key, load_font(file)); }

formats::PcmSound AssetCache::sound(const AssetFile& file) {
  formats::PcmSound loaded = load_sound(file);
  std::string note;
  replace_sound(file, loaded, note);
  return loaded;
}

void AssetCache::replace_image(const AssetFile& file, LoadedImage& image) {
  if (mods_ == nullptr) return;
  content::Replacements& replacements = mods_->replacements();
  const formats::Palette& reference =
      image.own_palette ? *image.own_palette : palettes_[default_palette_for(file)].palette;
  std::uint64_t lowest_layer = 0;
  if (auto replaced = replacements.picture(file.key, image.image, reference)) {
    image.image = std::move(replaced->image);
    image.info += " [replaced by " + replaced->source.to_string() + "]";
    lowest_layer = replaced->source.layer_index;
  }
  for (const std::int32_t scale : kHdScales) {
    if (auto art = replacements.hd_picture(file.key, image.image, reference, scale, lowest_layer)) {
      image.info += fmt::format(" [{}x art by {}]", scale, art->source.to_string());
    }
  }
}

void AssetCache::replace_sprite(std::uint32_t id, formats::Sprite& sprite) {
  if (mods_ == nullptr || sprite.image.pixels.empty()) return;
  content::Replacements& replacements = mods_->replacements();
  const formats::Palette& reference = palettes_[default_map_palette()].palette;
  std::uint64_t lowest_layer = 0;
  if (auto replaced = replacements.sprite(id, sprite, reference)) {
    sprite.image = std::move(replaced->image);
    lowest_layer = replaced->source.layer_index;
  }
  // Checked only, so that unusable art is refused and counted among the mods' rejections.
  for (const std::int32_t scale : kHdScales) (void)replacements.hd_sprite(id, sprite, reference, scale, lowest_layer);
}

void AssetCache::replace_sound(const AssetFile& file, formats::PcmSound& sound, std::string& info) {
  if (mods_ == nullptr) return;
  if (auto replaced = mods_->replacements().sound(file.key)) {
    sound = std::move(replaced->sound);
    info = "replaced by " + replaced->source.to_string();
  }
}

void AssetCache::replace_texts(const AssetFile& /*file*/, formats::T6Fmt& table) {
  if (mods_ != nullptr) (void)mods_->texts().apply(table);
}

void AssetCache::replace_texts(const AssetFile& file, formats::MessageTable& table) {
  if (mods_ != nullptr) (void)mods_->texts().apply(file.key, table);
}

void AssetCache::add_error(std::string message) {
  VLK_LOG_ERROR("viewer", "{}", shown(message));
  errors_.push_back(std::move(message));
}

}  // namespace vlk::viewer
