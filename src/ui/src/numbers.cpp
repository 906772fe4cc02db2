/*
 * Turns integers into text for a row of character cells and draws that text from its last cell
 * leftwards. number_cells collects the digits from the units upwards until the number or the width
 * runs out, then decides between plain digits, a minus sign and a shortened money form.
 * draw_number pads the result to the width and places one glyph every 8 pixels. The suffixes for
 * the short form can be shared through one atomic pointer.
 */
#include <vlk/ui/numbers.hpp>

#include <algorithm>
#include <array>
#include <atomic>

#include <vlk/ui/canvas.hpp>

namespace vlk::ui {

namespace {

// Times 10 still fits in 64 bits.
constexpr std::int64_t kLimit = 922337203685477580;

std::atomic<const MoneySuffixes*> g_compact{nullptr};

std::string grouped(std::uint64_t v) {
  std::string digits = std::to_string(v);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace

// Only the pointer is stored, so the object must outlive its use by readers. number_cells takes
// nullptr as no short form.
void set_compact_money(const MoneySuffixes* suffixes) { g_compact.store(suffixes); }
const MoneySuffixes* compact_money() { return g_compact.load(); }

std::string number_cells(std::int64_t value, std::int32_t width, NumberFormat format, const MoneySuffixes* suffixes) {
  // Clamping comes first so that the negation and the times ten below cannot overflow.
  value = std::clamp(value, -kLimit, kLimit);
  std::uint64_t v = static_cast<std::uint64_t>(value < 0 ? -value : value);
  if (format.units_cell) v *= 10;

  // Digits from the last one, with separators while cells are left.
  std::string rev;
  std::int64_t cells = 0;
  int digits = 0;
  bool truncated = false;
  for (std::uint64_t n = v;;) {
    rev.push_back(static_cast<char>('0' + n % 10));
    n /= 10;
    ++cells;
    ++digits;
    if (n == 0) break;
    // The high digits are the ones dropped: 12345 without separators in 3 cells gives "345".
    if (cells >= width) {
      truncated = true;
      break;
    }
    if (format.separators && digits % 3 == 0 && cells < width) {
      rev.push_back(',');
      ++cells;
    }
  }
  const std::string text(rev.rbegin(), rev.rend());

  // v already includes the units cell, so a value of 2500000000 is 25000000000 here and shortens
  // to "25 " plus the billions suffix.
  const bool can_shorten = suffixes != nullptr && format.units_cell && v >= 1000000000;
  const bool negative = value < 0;
  bool shorten = false;
  if (!negative || !format.sign) {
    shorten = can_shorten && truncated;
  } else if (cells < width) {
    return "-" + text;
  } else {
    shorten = can_shorten;
  }
  if (shorten) {
    const std::string prefix = negative && format.sign ? "-" : "";
    const std::array<std::pair<std::uint64_t, std::string_view>, 2> scales{
        {{1000000000ULL, suffixes->billions}, {1000000000000ULL, suffixes->trillions}}};
    for (const auto& [scale, suffix] : scales) {
      if (v < scale) break;
      std::string s = prefix + grouped(v / scale) + " " + std::string(suffix);
      if (static_cast<std::int64_t>(s.size()) <= width) return s;
    }
  }
  return negative && format.sign && cells < width ? "-" + text : text;
}

void draw_number(Canvas& canvas, const formats::BitmapFont& font, std::int64_t value, std::int32_t x, std::int32_t y,
                 std::int32_t width, NumberFormat format, std::uint32_t rows) {
  const std::string text = number_cells(value, width, format);
  // A negative width would become a huge unsigned count, so it counts as no padding.
  const std::size_t n = width < 0 ? text.size() : std::max(text.size(), static_cast<std::size_t>(width));
  const std::uint8_t background = format.white_box ? 191 : 15;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::int64_t{x} - 8 * static_cast<std::int64_t>(i) + 8 <= 0) break;  // this and all further cells lie left of the canvas
    const char c = i < text.size() ? text[text.size() - 1 - i] : ' ';
    canvas.glyph_inverse(font, static_cast<std::uint8_t>(c), static_cast<std::int32_t>(std::int64_t{x} - 8 * static_cast<std::int64_t>(i)),
                         y, background, rows, 0);
  }
}

}  // namespace vlk::ui
