#pragma once
// Money and counts printed right-aligned into a fixed number of glyph cells, with thousands
// separators, an optional sign and the trailing units cell of values kept in tens.

#include <cstdint>
#include <string>
#include <string_view>

#include <vlk/formats/font.hpp>

namespace vlk::ui {

class Canvas;

struct NumberFormat {
  bool units_cell = false;  // printed times 10 (one more cell, always 0)
  bool separators = false;  // "," after every third digit from the right
  bool sign = false;        // negative values get a leading "-"
  bool white_box = false;   // drawn on 191 instead of 15
};

namespace number_format {
inline constexpr NumberFormat count{false, false, false, false};
inline constexpr NumberFormat box{true, true, false, true};
inline constexpr NumberFormat box_signed{true, true, true, true};
inline constexpr NumberFormat grey{true, true, false, false};
inline constexpr NumberFormat grey_signed{true, true, true, false};
}  // namespace number_format

// Suffixes of money shortened to billions and trillions.
struct MoneySuffixes {
  std::string_view billions;
  std::string_view trillions;
};
inline constexpr MoneySuffixes kMoneySuffixesEn{"BN", "TN"};
inline constexpr MoneySuffixes kMoneySuffixesDe{"MRD", "BIO"};

// The process-wide choice (none at start: money is never shortened). Main thread only.
void set_compact_money(const MoneySuffixes* suffixes);
const MoneySuffixes* compact_money();

// The text for `width` cells (never padded; it may be one character longer than `width` when a
// separator used the last cell). Leading digits that do not fit are dropped, unless the money
// can be shortened with the suffixes.
std::string number_cells(std::int64_t value, std::int32_t width, NumberFormat format, const MoneySuffixes* suffixes);
inline std::string number_cells(std::int64_t value, std::int32_t width, NumberFormat format) {
  return number_cells(value, width, format, compact_money());
}

// Draws the text right-aligned in opaque cells, the rightmost at x and each further one 8 pixels
// to the left, over at least `width` cells.
void draw_number(Canvas& canvas, const formats::BitmapFont& font, std::int64_t value, std::int32_t x, std::int32_t y,
                 std::int32_t width, NumberFormat format, std::uint32_t rows);

}  // namespace vlk::ui
