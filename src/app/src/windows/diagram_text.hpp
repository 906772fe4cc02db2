#pragma once
// The small formatting rules of the information diagram: the short vehicle type, the arrow of a
// timetable row, an hour as "HH:00" and the x that centres a vehicle's name.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vlk::app::diagram_text {

// The first up to 8 characters of a model name without blanks, ending at 'p' or a zero byte,
// padded with blanks to 7.
inline std::string model_type(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size() && i < 8; ++i) {
    const char c = name[i];
    if (c == 'p' || c == '\0') break;
    if (c != ' ') out += c;
  }
  if (out.size() < 7) out.resize(7, ' ');
  return out;
}

// The arrow drawn for a row's flags, 1 to 4.
inline int arrow_kind(std::uint8_t flags) {
  constexpr std::array<int, 16> kArrow{1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
  return kArrow[flags & 15u];
}

// "HH:00" with the hour's last two digits.
inline std::string hour_cells(int hour) {
  const int h = ((hour % 100) + 100) % 100;
  return {static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':', '0', '0'};
}

// The x at which a name of n characters is centred in the 30 cells from x 194.
inline std::int32_t name_x(std::size_t n) { return 194 + 4 * (30 - static_cast<std::int32_t>(n)); }

}  // namespace vlk::app::diagram_text
