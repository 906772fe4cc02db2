/*
 * Turns a scale setting into the percentage to use, and that percentage into docking fractions for
 * a window. resolve_ui_scale sends the auto marker to auto_ui_scale_percent, which takes the
 * larger of one estimate from the content scale and one from the pixel height; other settings are
 * only clamped. dock_fractions scales its base sizes and hands them to dock_fractions_px for the
 * division by the window size. Nothing is remembered between calls.
 */
#include <vlk/editor_ui/ui_scale.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vlk::editor_ui {
namespace {

// NaN fails the greater-than test, so it is turned away along with zero, negatives and infinity.
bool usable_scale(float content_scale) noexcept {
  return content_scale > 0.0f && !std::isinf(content_scale);
}

}  // namespace

std::int32_t clamp_ui_scale(std::int32_t setting) noexcept {
  if (setting == kUiScaleAuto) return kUiScaleAuto;
  return std::clamp(setting, kUiScaleMin, kUiScaleMax);
}

// Rounds to steps of 5 percent: a scale of 1.33 gives 26.6, rounded to 27 steps, which is 135
// before the limits apply.
std::int32_t auto_ui_scale_percent(float content_scale) noexcept {
  if (!usable_scale(content_scale)) return 100;
  // Large but finite scales would overflow the int conversion; clamp before converting.
  const float steps = std::round(content_scale * 20.0f);
  if (steps * 5.0f >= static_cast<float>(kUiScaleMax)) return kUiScaleMax;
  return std::clamp(static_cast<std::int32_t>(steps) * 5, kUiScaleMin, kUiScaleMax);
}

// Picks the preset nearest to the target, which is 125 for 1080 pixels; on a tie the earlier
// preset stays. The 0 for a missing height lets the other estimate win in std::max.
std::int32_t height_ui_scale_percent(std::int32_t height_px) noexcept {
  if (height_px <= 0) return 0;
  const double target = static_cast<double>(height_px) * 100.0 / 864.0;
  std::int32_t best = kUiScalePresets.front();
  for (const std::int32_t preset : kUiScalePresets)
    if (std::abs(preset - target) < std::abs(best - target)) best = preset;
  return best;
}

std::int32_t auto_ui_scale_percent(float content_scale, std::int32_t height_px) noexcept {
  const std::int32_t base = height_px > 0 ? height_ui_scale_percent(height_px) : 0;
  if (!usable_scale(content_scale)) return std::max(base, 100);
  return std::max(base, auto_ui_scale_percent(content_scale));
}

std::int32_t resolve_ui_scale(std::int32_t setting, float content_scale,
                              std::int32_t height_px) noexcept {
  if (setting == kUiScaleAuto) return auto_ui_scale_percent(content_scale, height_px);
  return std::clamp(setting, kUiScaleMin, kUiScaleMax);
}

// Relies on the presets rising from front to back, so the first larger one is the next step up.
std::int32_t step_ui_scale(std::int32_t current, int direction) noexcept {
  if (direction == 0) return current;
  if (direction > 0) {
    for (const std::int32_t preset : kUiScalePresets)
      if (preset > current) return preset;
    return std::max(current, kUiScaleMax);
  }
  for (auto it = kUiScalePresets.rbegin(); it != kUiScalePresets.rend(); ++it)
    if (*it < current) return *it;
  return std::min(current, kUiScaleMin);
}

std::optional<std::int32_t> parse_ui_scale(std::string_view text) noexcept {
  if (text == "auto") return kUiScaleAuto;
  if (text.empty()) return std::nullopt;
  if (text.back() == '%') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // from_chars takes an optional "-" and then demands a digit; "+" and blanks fail it.
  std::int32_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  // A number too big for 32 bits is rejected through ec, not clamped, and text left over after the
  // digits, as in "150%%", fails the stop test.
  if (ec != std::errc{} || stop != end || value <= 0) return std::nullopt;
  return std::clamp(value, kUiScaleMin, kUiScaleMax);
}

DockFractions dock_fractions(float width, float height, std::int32_t scale_percent) noexcept {
  float factor = 1.0f;
  if (scale_percent == kUiScaleAuto)
    factor = 1.0f;
  else if (scale_percent < kUiScaleMin)
    factor = 0.75f;
  else
    factor = static_cast<float>(std::min(scale_percent, kUiScaleMax)) / 100.0f;
  return dock_fractions_px(width, height,
                           DockMinimum{330.0f * factor, 500.0f * factor, 230.0f * factor});
}

DockFractions dock_fractions_px(float width, float height, DockMinimum minimum) noexcept {
  if (!(width > 1.0f) || !(height > 1.0f)) return DockFractions{0.16f, 0.24f, 0.22f};
  float left = minimum.left / width;
  float right = minimum.right / width;
  if (left + right > 0.6f) {
    const float shrink = 0.6f / (left + right);
    left *= shrink;
    right *= shrink;
  }
  const float bottom = std::min(minimum.bottom / height, 0.5f);
  // The right share is taken from what remains after the left split. With minimums of 300 and 500
  // in a width of 1000, the shares 0.3 and 0.5 shrink to 0.225 and 0.375, and the right one is
  // returned as 0.375 / 0.775, about 0.484.
  return DockFractions{left, right / (1.0f - left), bottom};
}

bool dock_size_changed(float old_width, float old_height, float new_width,
                       float new_height) noexcept {
  return std::abs(new_width - old_width) >= 2.0f || std::abs(new_height - old_height) >= 2.0f;
}

}  // namespace vlk::editor_ui
