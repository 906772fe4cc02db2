#pragma once
// What the screen toolkit needs of the imported data to draw the game's own screens: the window
// table, the four interface fonts and a picture source over the data set.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/ui/fmt_renderer.hpp>
#include <vlk/ui/picture_source.hpp>
#include <vlk/viewer/asset_cache.hpp>
#include <vlk/viewer/data_set.hpp>

namespace vlk::viewer {

// The file of that name (any case); throws std::runtime_error "{name} is not in the data folder
// {root}" when the data set lacks it.
const AssetFile& need_file(const DataSet& data, std::string_view name);

// Pictures (.256 and IFF) by name, loaded once and kept while the source lives; data files read
// whole on each request. A picture that failed to load is remembered: it is reported once and
// not read again on every frame that asks for it.
class GamePictures final : public ui::PictureSource {
 public:
  // `data` must outlive the source.
  explicit GamePictures(const DataSet& data) : data_(data) {}

  const formats::IndexedImage* picture(std::string_view name) override;
  std::vector<std::uint8_t> data_file(std::string_view name) override;

 private:
  const DataSet& data_;
  std::map<std::string, formats::IndexedImage, std::less<>> cache_;
  std::set<std::string, std::less<>> failed_;
};

// Built once when the game's data is loaded; throws std::runtime_error when T6.FMT or one of the
// fonts ASC16L.M16, ASC16S.M16, ASC08L.M08, ASC08S.M08 cannot be loaded.
struct GameUiData {
  explicit GameUiData(const DataSet& data);
  GameUiData(const GameUiData&) = delete;
  GameUiData& operator=(const GameUiData&) = delete;

  AssetCache cache;
  formats::T6Fmt fmt;
  GamePictures pictures;
  ui::FmtFonts fonts;  // into the cache
};

}  // namespace vlk::viewer
