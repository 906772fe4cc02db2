#include <vlk/editor_ui/ui_scale.hpp>

#include <algorithm>
#include <charconv>

namespace vlk::editor_ui {

std::optional<std::int32_t> parse_ui_scale(std::string_view text) noexcept {
  if (text == "auto") return 0;
  if (!text.empty() && text.back() == '%') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, kMinUiScale, kMaxUiScale));
}

}  // namespace vlk::editor_ui
