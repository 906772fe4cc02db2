// The game's interface data: window table, fonts and pictures by name.
#include <vlk/viewer/game_ui.hpp>

#include <exception>
#include <stdexcept>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>

namespace vlk::viewer {
namespace {

constexpr std::size_t kLogLimit = 1000;

std::string shown(std::string_view text) { return log::untrusted(text, kLogLimit); }

const formats::BitmapFont& need_font(AssetCache& cache, const DataSet& data, std::string_view name) {
  const formats::BitmapFont* font = cache.font(name);
  if (font == nullptr) throw std::runtime_error(fmt::format("font {} could not be loaded from {}", name, data.root().string()));
  return *font;
}

}  // namespace

const AssetFile& need_file(const DataSet& data, std::string_view name) {
  const AssetFile* file = data.find(name);
  if (file == nullptr) {
    throw std::runtime_error(fmt::format("{} is not in the data folder {}", name, data.root().string()));
  }
  return *file;
}

const formats::IndexedImage* GamePictures::picture(std::string_view name) {
  const std::string key = to_upper(name);
  if (const auto it = cache_.find(key); it != cache_.end()) return &it->second;
  if (failed_.contains(key)) return nullptr;
  const AssetFile* file = data_.find(key);
  if (file == nullptr) return nullptr;
  try {
    LoadedImage loaded = load_image(*file);
    return &cache_.emplace(key, std::move(loaded.image)).first->second;
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("viewer", "picture {} failed to load: {}", shown(key), shown(e.what()));
    failed_.insert(key);
    return nullptr;
  }
}

std::vector<std::uint8_t> GamePictures::data_file(std::string_view name) {
  const AssetFile* file = data_.find(name);
  if (file == nullptr) {
    VLK_LOG_WARN("viewer", "data file {} is not in the data folder", shown(name));
    return {};
  }
  try {
    const formats::FileSource source(file->path);
    return source.read_vector(0, static_cast<std::size_t>(source.size()));
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("viewer", "data file {} failed to load: {}", log::path_str(file->path), shown(e.what()));
    return {};
  }
}

GameUiData::GameUiData(const DataSet& data)
    : cache(data), fmt(load_fmt(need_file(data, "T6.FMT"))), pictures(data) {
  fonts.asc16l = &need_font(cache, data, "ASC16L.M16");
  fonts.asc16s = &need_font(cache, data, "ASC16S.M16");
  fonts.asc08l = &need_font(cache, data, "ASC08L.M08");
  fonts.asc08s = &need_font(cache, data, "ASC08S.M08");
}

}  // namespace vlk::viewer
