// Display formats, resolutions and the sizes to offer.
#include <vlk/app/display_settings.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include <vlk/core/format.hpp>

namespace vlk::app {
namespace {

// One row ties a display format to its ratio, the text shown for it and the text it is stored and
// parsed under. A ratio of 0:0 means no fixed shape, which fits_format and format_scaling test
// for.
struct FormatRow {
  AspectRatio ratio;
  std::string_view label;
  std::string_view key;
};

// row_of indexes this table with the enum's numeric value, so the rows must stay in the order of
// DisplayFormat, with the free format first.
constexpr std::array<FormatRow, 6> kFormatRows{{
    {{0, 0}, "AUTO", "auto"},
    {{4, 3}, "4:3", "4:3"},
    {{16, 9}, "16:9", "16:9"},
    {{16, 10}, "16:10", "16:10"},
    {{21, 9}, "21:9", "21:9"},
    {{32, 9}, "32:9", "32:9"},
}};

// A value outside the table, such as one cast from a bad number, yields null; a negative one turns
// into a huge index and fails the same test.
const FormatRow* row_of(DisplayFormat format) noexcept {
  const auto index = static_cast<std::size_t>(format);
  return index < kFormatRows.size() ? &kFormatRows[index] : nullptr;
}

constexpr std::int32_t kMinWidth = 640;
constexpr std::int32_t kMinHeight = 480;
constexpr std::int32_t kMaxSide = 16384;

// A decimal integer that fills the whole text: an optional minus sign and digits.
std::optional<std::int32_t> whole_integer(std::string_view text) noexcept {
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow sets ec, while trailing text leaves end short of the text's end: "800 " and "600x2"
  // both stop early and are refused.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool positive(render::Size size) noexcept { return size.w > 0 && size.h > 0; }

}  // namespace

AspectRatio format_ratio(DisplayFormat format) noexcept {
  const FormatRow* row = row_of(format);
  return row ? row->ratio : AspectRatio{};
}

std::string_view format_label(DisplayFormat format) noexcept {
  const FormatRow* row = row_of(format);
  return row ? row->label : "AUTO";
}

std::string_view format_key(DisplayFormat format) noexcept {
  const FormatRow* row = row_of(format);
  return row ? row->key : "AUTO";
}

std::optional<DisplayFormat> parse_display_format(std::string_view key) noexcept {
  for (const DisplayFormat format : kDisplayFormats) {
    if (format_key(format) == key) return format;
  }
  return std::nullopt;
}

// The free format accepts any positive size; the others allow a deviation in thousandths of the
// ideal width, worked out by cross-multiplication without fractions.
bool fits_format(render::Size size, DisplayFormat format) noexcept {
  if (!positive(size)) return false;
  const AspectRatio ratio = format_ratio(format);
  if (ratio.w <= 0 || ratio.h <= 0) return true;
  // For 3440x1440 against 21:9 this is |30960 - 30240| = 720, about 24 thousandths of 30240;
  // 1366x768 against 16:9 gives 12294 - 12288 = 6, under one thousandth.
  const std::int64_t deviation = std::llabs(std::int64_t{size.w} * ratio.h - std::int64_t{size.h} * ratio.w);
  return deviation * 1000 <= kToleranceMille * size.h * ratio.w;
}

// Yields the size itself when the list holds it, otherwise the zero size, which the label and key
// functions below write as automatic.
render::Size listed_resolution(render::Size size, std::span<const render::Size> list) noexcept {
  return std::find(list.begin(), list.end(), size) != list.end() ? size : render::Size{};
}

render::ScalingSettings format_scaling(DisplayFormat format, std::int32_t zoom) noexcept {
  render::ScalingSettings settings;
  settings.mode = render::AspectMode::native;
  settings.zoom = zoom;
  settings.ratio_w = 4;
  settings.ratio_h = 3;
  settings.fixed_size = render::kClassicSize;
  settings.min_logical = render::kClassicSize;
  // The free format has no ratio and keeps the native mode set above; the 4:3 there is then just
  // the preset value.
  const AspectRatio ratio = format_ratio(format);
  if (ratio.w > 0 && ratio.h > 0) {
    settings.mode = render::AspectMode::ratio;
    settings.ratio_w = ratio.w;
    settings.ratio_h = ratio.h;
  }
  return settings;
}

std::vector<render::Size> window_sizes(render::Size usable) {
  std::vector<render::Size> sizes;
  for (const render::Size size : kWindowSizes) {
    // An unknown usable area (a side of 0 or less) filters nothing out, so the list is not left
    // empty for lack of a measurement.
    if (!positive(usable) || (size.w <= usable.w && size.h <= usable.h)) sizes.push_back(size);
  }
  return sizes;
}

std::vector<render::Size> resolution_choices(std::span<const render::Size> available, DisplayFormat format) {
  std::vector<render::Size> taken;
  for (const render::Size size : available) {
    if (!fits_format(size, format)) continue;  // also refuses sides of 0 or less
    if (std::find(taken.begin(), taken.end(), size) != taken.end()) continue;
    taken.push_back(size);
  }
  // Widest first, then tallest: 1920x1200 comes before 1920x1080, and both before 1680x1050.
  std::sort(taken.begin(), taken.end(), [](render::Size a, render::Size b) {
    return a.w != b.w ? a.w > b.w : a.h > b.h;
  });
  return taken;
}

// Splits at the first lower-case x, so "1024x768" gives 1024 and 768. Both bounds are inclusive,
// and one bad side refuses the whole text.
std::optional<render::Size> parse_size(std::string_view text, render::Size least) noexcept {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = whole_integer(text.substr(0, x));
  const auto h = whole_integer(text.substr(x + 1));
  if (!w || !h) return std::nullopt;
  if (*w < least.w || *w > kMaxSide || *h < least.h || *h > kMaxSide) return std::nullopt;
  return render::Size{*w, *h};
}

render::Size parse_resolution(std::string_view text) noexcept {
  return parse_size(text, {kMinWidth, kMinHeight}).value_or(render::Size{});
}

std::string resolution_label(render::Size size) {
  return positive(size) ? fmt::format("{} X {}", size.w, size.h) : std::string("AUTO");
}

// The form parse_size reads back. "auto" contains no x, so parse_resolution turns it into the zero
// size again.
std::string resolution_key(render::Size size) {
  return positive(size) ? fmt::format("{}x{}", size.w, size.h) : std::string("auto");
}

}  // namespace vlk::app
