#pragma once
// The editor's twelve tools, in the order of the tool bar.
#include <cstdint>

namespace vlk::editor_ui {

enum class Tool : std::uint8_t {
  select = 0,
  height = 1,
  ground = 2,
  building = 3,
  tower = 4,
  rail = 5,
  road = 6,
  station = 7,
  demolish = 8,
  vehicle = 9,
  super_project = 10,
  scenario = 11,
};

// The tools that act on the working level when one is chosen.
constexpr bool uses_working_level(Tool tool) {
  return tool == Tool::select || tool == Tool::rail || tool == Tool::road || tool == Tool::station ||
         tool == Tool::demolish || tool == Tool::vehicle;
}

}  // namespace vlk::editor_ui
