/*
 * Checks the window's shape, then widens and lengthens a copy of it, so the source stays as it
 * was.
 */
#include "windows/info_menu.hpp"

#include <algorithm>
#include <cstdint>

namespace vlk::app::info_menu {

std::optional<formats::FmtWindow> build(const formats::FmtWindow& window, const std::vector<std::string>& labels) {
  if (window.width != 144 || window.height != 96) return std::nullopt;
  std::vector<const formats::FmtRecord*> buttons;
  for (const formats::FmtRecord& r : window.records) {
    if (r.type != 'B') continue;
    if (r.numbers.size() < 4) return std::nullopt;
    buttons.push_back(&r);
  }
  if (buttons.size() != 3) return std::nullopt;

  const int step = buttons[1]->numbers[1] - buttons[0]->numbers[1];
  const int w0 = buttons[0]->numbers[2];
  const int h0 = buttons[0]->numbers[3];
  // Refers into the source window, so its position stays the original one while the copy is
  // changed and grows.
  const formats::FmtRecord& last = *buttons[2];
  int width = w0;
  // A label of 20 bytes needs 8 * 20 + 8 = 168. Starting from w0 keeps widen from going negative.
  for (const std::string& label : labels) width = std::max(width, 8 * static_cast<int>(label.size()) + 8);
  const int widen = width - w0;

  formats::FmtWindow out = window;
  out.width = static_cast<std::uint32_t>(static_cast<int>(window.width) + widen);
  out.height = static_cast<std::uint32_t>(static_cast<int>(window.height) + step * static_cast<int>(labels.size()));
  for (formats::FmtRecord& r : out.records) {
    // Records as wide as the first button grow in place; the others move right by half the growth,
    // to stay in the middle.
    if ((r.type == 'B' || r.type == 'D') && r.numbers.size() >= 4 && r.numbers[2] == w0) {
      r.numbers[2] = width;
    } else if (r.numbers.size() >= 2) {
      r.numbers[0] += widen / 2;
    }
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    formats::FmtRecord r;
    r.type = 'B';
    r.kind = formats::fmt_kind_of('B');
    // With i + 1 the first label lands one step below the last original button.
    r.numbers = {last.numbers[0], last.numbers[1] + step * static_cast<int>(i + 1), width, h0};
    r.text = labels[i];
    out.records.push_back(std::move(r));
  }
  return out;
}

}  // namespace vlk::app::info_menu
