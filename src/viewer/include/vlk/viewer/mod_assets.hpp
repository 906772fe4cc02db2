#pragma once
// The game's assets as the enabled mods change them: the installed mods loaded and mounted above
// the data folder in one virtual file system, their checked replacements, and their texts in the
// language of the data. The asset cache and the self-test take one as an optional input.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/content/replacements.hpp>
#include <vlk/content/vfs.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/mods/mod_texts.hpp>
#include <vlk/viewer/data_set.hpp>

namespace vlk::viewer {

// The language of the mods' texts for this data: the language that the best-ranked edition
// naming one gives in its manifest ("de", "en", "fr", ...); without any such edition "de" when
// the data holds LIESMICH.TXT, else "en".
std::string text_language(const DataSet& data);

class ModAssets {
 public:
  // Loads the mods of `mods_dir` (`enabled`: the player's list; none: the loader's default set),
  // mounts the data folder for every content class and the mods above it for cosmetic content
  // only, and loads the mods' texts for `lang`. The loaders' errors reach the caller.
  ModAssets(const std::filesystem::path& data_root, const std::filesystem::path& mods_dir,
            std::optional<std::vector<std::string>> enabled, std::string_view lang);
  ModAssets(const ModAssets&) = delete;
  ModAssets& operator=(const ModAssets&) = delete;
  ModAssets(ModAssets&&) = delete;
  ModAssets& operator=(ModAssets&&) = delete;
  ~ModAssets() = default;

  const mods::LoadedMods& mods() const { return mods_; }
  const content::Vfs& vfs() const { return vfs_; }
  const std::string& language() const { return language_; }
  content::Replacements& replacements() { return replacements_; }
  const content::Replacements& replacements() const { return replacements_; }
  mods::ModTexts& texts() { return texts_; }
  const mods::ModTexts& texts() const { return texts_; }

  // Rejected text entries plus rejected replacement files, so far.
  std::size_t rejected() const;

 private:
  mods::LoadedMods mods_;
  content::Vfs vfs_;
  content::Replacements replacements_;
  mods::ModTexts texts_;
  std::string language_;
};

// None when `mods_dir` is empty; otherwise the mod assets of the data's folder in
// `text_language` (data). An empty `enable` list passes no list, so the loader's default applies.
std::unique_ptr<ModAssets> make_mod_assets(const DataSet& data, const std::filesystem::path& mods_dir,
                                           const std::vector<std::string>& enable);

}  // namespace vlk::viewer
