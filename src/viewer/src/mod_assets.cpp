// The mods' view of the game's assets: data folder at the bottom, the loaded mods above it.
#include <vlk/viewer/mod_assets.hpp>

#include <utility>

#include <vlk/core/log.hpp>

namespace vlk::viewer {
namespace {

constexpr std::size_t kLanguageLogLimit = 32;

mods::ModLoadOptions load_options(std::optional<std::vector<std::string>> enabled) {
  mods::ModLoadOptions options;
  options.enabled = std::move(enabled);
  return options;
}

}  // namespace

// The first edition, in the order of editions(), that states a language decides. Without one, a
// LIESMICH.TXT in the data selects German, and English is the last resort.
std::string text_language(const DataSet& data) {
  for (const std::string& edition : data.editions()) {
    const std::string_view language = data.edition_language(edition);
    if (!language.empty()) return std::string(language);
  }
  return data.find("LIESMICH.TXT") != nullptr ? "de" : "en";
}

ModAssets::ModAssets(const std::filesystem::path& data_root, const std::filesystem::path& mods_dir,
                     std::optional<std::vector<std::string>> enabled, std::string_view lang)
    : mods_(mods_dir, load_options(std::move(enabled))),
      replacements_(vfs_, content::ArtPolicy::original_size_and_palette),
      language_(lang) {
  VLK_LOG_SCOPE("ModAssets", "data={} mods={} lang={}", log::path_str(data_root), log::path_str(mods_dir),
                log::untrusted(lang, kLanguageLogLimit));
  // The data folder is mounted for cosmetic and game content, the mods for cosmetic content alone,
  // so mod files do not stand in for game content here.
  vfs_.mount(std::make_shared<content::DataLayer>(data_root, nullptr),
             content::kCosmeticContent | content::kGameContent);
  mods_.mount(vfs_, content::kCosmeticContent);
  // Texts are loaded through vfs_, so this must follow both mounts or the mods' files would not be
  // there to read.
  texts_ = mods::ModTexts::load(vfs_, lang);
}

std::size_t ModAssets::rejected() const { return texts_.rejections().size() + replacements_.rejections().size(); }

std::unique_ptr<ModAssets> make_mod_assets(const DataSet& data, const std::filesystem::path& mods_dir,
                                           const std::vector<std::string>& enable) {
  if (mods_dir.empty()) return nullptr;
  // An empty enable list is passed on as no list at all, which is a different value from a list
  // with no entries. An empty mods_dir gives null, which run_selftest takes as running without
  // mods.
  std::optional<std::vector<std::string>> enabled;
  if (!enable.empty()) enabled = enable;
  return std::make_unique<ModAssets>(data.root(), mods_dir, std::move(enabled), text_language(data));
}

}  // namespace vlk::viewer
