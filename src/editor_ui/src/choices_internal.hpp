#pragma once
// What the pick-list builders share: inline German/English pairs and the commands of a brush or
// surface at the thumbnail cell of the empty map.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/ground.hpp>
#include <vlk/editor_ui/choices.hpp>

namespace vlk::editor_ui::detail {

struct Text {
  std::string_view de;
  std::string_view en;
};

inline std::string pick(Text text, Lang lang) { return std::string(lang == Lang::de ? text.de : text.en); }

// The commands that paint the brush at the thumbnail cell of the empty map.
std::vector<editor::Command> paint_at(const editor::Brush& brush, std::optional<int> level);
// One ground entry: the surface at the stage, its label, hint sprite and tip.
Choice surface_choice(editor::Surface surface, std::int32_t stage, Lang lang);

}  // namespace vlk::editor_ui::detail
