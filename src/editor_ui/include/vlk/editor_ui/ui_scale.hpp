#pragma once
// The editor's panel scale (automatic or a percentage) and the fractions of its first dock
// layout. Pure rules: no state, no logging, no allocation.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vlk::editor_ui {

inline constexpr std::int32_t kUiScaleAuto = 0;
inline constexpr std::int32_t kUiScaleMin = 75;
inline constexpr std::int32_t kUiScaleMax = 250;
inline constexpr std::array<std::int32_t, 7> kUiScalePresets{75, 100, 125, 150, 175, 200, 250};

// Minimum width in points of the left and right docks and minimum height of the bottom dock.
struct DockMinimum {
  float left = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// Split fractions for the dock builder: left of the whole work width, right of the width left
// after the left dock, bottom of the work height.
struct DockFractions {
  float left = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// 0 stays automatic; any other setting is clamped to 75 .. 250.
std::int32_t clamp_ui_scale(std::int32_t setting) noexcept;

// The content scale in steps of 5 %, clamped to 75 .. 250; 100 for an unusable scale.
std::int32_t auto_ui_scale_percent(float content_scale) noexcept;

// The preset nearest to height * 100 / 864 (a tie keeps the smaller); 0 for a height <= 0.
std::int32_t height_ui_scale_percent(std::int32_t height_px) noexcept;

// The larger of the height rule and the content-scale rule (100 at least when the content scale
// is unusable).
std::int32_t auto_ui_scale_percent(float content_scale, std::int32_t height_px) noexcept;

// The percentage applied for a setting: automatic or the clamped setting.
std::int32_t resolve_ui_scale(std::int32_t setting, float content_scale,
                              std::int32_t height_px) noexcept;

// The next preset up (direction > 0) or down (< 0) from `current`; 0 keeps it.
std::int32_t step_ui_scale(std::int32_t current, int direction) noexcept;

// "auto" gives 0 (automatic); otherwise a whole decimal number above 0 that fits an int,
// optionally followed by one "%", clamped to 75 .. 250. Nothing for anything else (blanks,
// a leading "+", fractions, 0, negative numbers, overflow).
std::optional<std::int32_t> parse_ui_scale(std::string_view text) noexcept;

// The dock fractions for the minimums 330, 500 and 230 points at a scale percentage.
DockFractions dock_fractions(float width, float height, std::int32_t scale_percent) noexcept;

// The dock fractions for minimums in pixels; the side docks together take at most 60 % of the
// width and the bottom dock at most half the height.
DockFractions dock_fractions_px(float width, float height, DockMinimum minimum) noexcept;

// True when the width or the height changed by 2 or more.
bool dock_size_changed(float old_width, float old_height, float new_width,
                       float new_height) noexcept;

}  // namespace vlk::editor_ui
