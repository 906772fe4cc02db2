/*
 * Plain records for setting and clearing a project, each pairing a name with a field list; neither
 * checks its values, which run_super_project does before its first change.
 */
#pragma once
// The super-project commands: set a project with its line, clear it.
#include <cstdint>
#include <string_view>
#include <tuple>

#include <vlk/editor/command_fields.hpp>

namespace vlk::editor {

struct SetSuperProject {
  static constexpr std::string_view kName = "set_super_project";
  std::int32_t project = 0;
  std::int32_t flag = 1;
  std::int32_t x = 0;
  // Row 6 is the lowest row a start may have, as its pick point lies six rows above: y 6 gives row
  // 0.
  std::int32_t y = 6;
  std::int32_t state = 0;
  std::int32_t cells = 0;
  // A new member must be added here by hand, while the defaulted comparison includes it
  // automatically.
  static constexpr auto fields() {
    return std::tuple{field("project", &SetSuperProject::project), field("flag", &SetSuperProject::flag),
                      field("x", &SetSuperProject::x),             field("y", &SetSuperProject::y),
                      field("state", &SetSuperProject::state),     field("cells", &SetSuperProject::cells)};
  }
  bool operator==(const SetSuperProject&) const = default;
};

struct ClearSuperProject {
  static constexpr std::string_view kName = "clear_super_project";
  std::int32_t project = 0;
  static constexpr auto fields() { return std::tuple{field("project", &ClearSuperProject::project)}; }
  bool operator==(const ClearSuperProject&) const = default;
};

}  // namespace vlk::editor
