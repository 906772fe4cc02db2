#pragma once
// Terrain editing: the command that raises, lowers, levels, smooths, sets or floods the height
// grid around a point.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include <vlk/editor/command_fields.hpp>

namespace vlk::editor {

// `tool` is one of "raise", "lower", "level", "smooth", "set" and "water"; the executor checks it.
struct TerrainEdit {
  static constexpr std::string_view kName = "terrain";
  std::string tool = "raise";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t radius = 0;
  std::int32_t strength = 4;
  std::int32_t height = 12;
  std::int32_t smooth = 0;
  static constexpr auto fields() {
    return std::tuple{field("tool", &TerrainEdit::tool),         field("x", &TerrainEdit::x),
                      field("y", &TerrainEdit::y),               field("radius", &TerrainEdit::radius),
                      field("strength", &TerrainEdit::strength), field("height", &TerrainEdit::height),
                      field("smooth", &TerrainEdit::smooth)};
  }
  bool operator==(const TerrainEdit&) const = default;
};

}  // namespace vlk::editor
