#include <vlk/editor_ui/known_map.hpp>

#include <fmt/format.h>

namespace vlk::editor_ui {

std::string map_label(const KnownMap& map, Lang lang) {
  // A map without a name (its name field holds only blanks) is listed by the words for that.
  const bool unnamed = map.name.find_first_not_of(' ') == std::string::npos;
  const std::string name = unnamed ? std::string(tr(Str::map_no_name, lang)) : map.name;
  const std::string edition = map.edition.empty() ? std::string() : edition_label(map.edition, lang);
  if (edition.empty()) return name;
  return fmt::format("{} - {}", name, edition);
}

}  // namespace vlk::editor_ui
