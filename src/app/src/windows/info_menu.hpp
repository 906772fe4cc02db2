#pragma once
// The widened INFORMATION menu: the DOS game's three-button window with one more button per
// label below the last one, every button as wide as the longest label needs.
#include <optional>
#include <string>
#include <vector>

#include <vlk/formats/texts.hpp>

namespace vlk::app::info_menu {

// The widened copy of `window`; nothing unless it is 144 x 96 with exactly three 'B' records of
// at least four numbers each. The appended buttons report the codes after the original three.
std::optional<formats::FmtWindow> build(const formats::FmtWindow& window, const std::vector<std::string>& labels);

}  // namespace vlk::app::info_menu
