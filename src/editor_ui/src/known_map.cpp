#include <vlk/editor_ui/known_map.hpp>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/formats/game_text.hpp>

namespace vlk::editor_ui {

std::string map_label(const KnownMap& map, Lang lang) {
  // A map without a name (its name field holds only blanks) is listed by the words for that.
  const bool unnamed = map.name.find_first_not_of(' ') == std::string::npos;
  const std::string name = unnamed ? std::string(tr(Str::map_no_name, lang)) : map.name;
  const std::string edition = map.edition.empty() ? std::string() : edition_label(map.edition, lang);
  if (edition.empty()) return name;
  return fmt::format("{} - {}", name, edition);
}

std::string folder_map_label(const std::filesystem::path& folder, Lang lang) {
  // The name is the 16 bytes at offset 32 of AV.DAT, in the game's code page, padded with blanks
  // or zero bytes.
  constexpr std::size_t kAt = 32;
  constexpr std::size_t kLength = 16;
  std::string head;
  try {
    head = files::read_start(folder / "AV.DAT", kAt + kLength);
  } catch (const files::FileError&) {
    return folder.filename().string();
  }
  if (head.size() < kAt + kLength) return folder.filename().string();
  std::string name = head.substr(kAt, kLength);
  while (!name.empty() && (name.back() == '\0' || name.back() == ' ')) name.pop_back();
  return map_label(KnownMap{formats::game_name_to_utf8(name), folder, {}}, lang);
}

}  // namespace vlk::editor_ui
