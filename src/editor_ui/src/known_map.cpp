#include <vlk/editor_ui/known_map.hpp>

#include <fmt/format.h>

namespace vlk::editor_ui {

std::string map_label(const KnownMap& map, Lang lang) {
  const std::string edition = map.edition.empty() ? std::string() : edition_label(map.edition, lang);
  if (edition.empty()) return map.name;
  return fmt::format("{} - {}", map.name, edition);
}

}  // namespace vlk::editor_ui
