#pragma once
// The editor's panel scale as the player writes it (--ui-scale, the settings).
#include <cstdint>
#include <optional>
#include <string_view>

namespace vlk::editor_ui {

inline constexpr std::int32_t kMinUiScale = 75;
inline constexpr std::int32_t kMaxUiScale = 250;

// "auto" gives 0 (automatic); otherwise a whole decimal number above 0, optionally followed by
// "%", clamped to 75 .. 250 percent. None for anything else (blanks, signs, fractions, 0).
std::optional<std::int32_t> parse_ui_scale(std::string_view text) noexcept;

}  // namespace vlk::editor_ui
