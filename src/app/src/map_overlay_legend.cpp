// The legend of a map overlay (its texts in German and English, the box's layout and drawing in
// the small font) and the icon of the overlay button.
#include <algorithm>
#include <string>

#include <vlk/app/map_overlay.hpp>
#include <vlk/formats/font.hpp>
#include <vlk/ui/canvas.hpp>

namespace vlk::app {
namespace {

using render::OverlayKind;

constexpr std::int32_t kPad = 4;
constexpr std::int32_t kLine = 10;
constexpr std::int32_t kSwatchW = 18;
constexpr std::int32_t kSwatchH = 8;
constexpr std::uint8_t kInk = 187;
constexpr std::uint8_t kPaper = 15;

// Texts are converted before they are measured: text_px counts bytes, and a raw UTF-8 umlaut would
// count as two characters.
std::string small_text(std::string_view utf8) { return to_small_text(to_game_text(utf8)); }

// The small font's pen: 3 pixels for a blank, 6 for any other character.
std::int32_t text_px(std::string_view text) {
  std::int32_t w = 0;
  for (const char c : text) w += c == ' ' ? 3 : 6;
  return w;
}

}  // namespace

// Returns texts only. An empty low text tells draw_overlay_legend that the kind has no colour
// ramp, as with the catchment, which lists single items instead.
OverlayLegend overlay_legend(OverlayKind kind, Language language, bool picked) {
  const bool de = language == Language::de;
  const auto t = [de](const char* german, const char* english) { return std::string(de ? german : english); };
  OverlayLegend legend;
  if (kind == OverlayKind::none) return legend;
  legend.title = std::string(overlay_name(kind, language));
  switch (kind) {
    case OverlayKind::land_value:
      legend.note = t("PREISKLASSE PRO FELD, RELATIV", "PRICE CLASS PER CELL, RELATIVE");
      legend.low = t("NIEDRIG", "LOW");
      legend.high = t("HOCH", "HIGH");
      break;
    case OverlayKind::population:
      legend.note = t("PRO 8X8-BLOCK, RELATIV", "PER 8X8 BLOCK, RELATIVE");
      legend.low = t("WENIG", "FEW");
      legend.high = t("VIELE", "MANY");
      break;
    case OverlayKind::demand:
      legend.note = t("JETZT, PRO 8X8-BLOCK", "NOW, PER 8X8 BLOCK");
      legend.low = t("WENIG", "LOW");
      legend.high = t("SPITZE", "PEAK");
      break;
    case OverlayKind::catchment:
      legend.note = picked ? t("STATION UNTER DER MAUS", "STATION UNDER THE MOUSE") : t("ALLE STATIONEN", "ALL STATIONS");
      // The item numbers are grid levels and must match what mark_stop writes: 3 for the freight
      // radius, 5 for passenger blocks, 6 for the stop's own cell.
      if (picked) legend.items.emplace_back(3, t("GÜTER, RADIUS 18", "FREIGHT, RADIUS 18"));
      legend.items.emplace_back(5, t("FAHRGÄSTE, BLOCK", "PASSENGERS, BLOCK"));
      legend.items.emplace_back(6, "STATION");
      break;
    default:
      legend.note = t("HALDEN UND QUELLEN", "PILES AND SOURCES");
      legend.low = t("WENIG", "FEW");
      legend.high = t("VIEL", "MANY");
      legend.items.emplace_back(6, t("FABRIK", "FACTORY"));
      break;
  }
  return legend;
}

// With dry_run the box is only measured, by the same code that sizes the real one, so a caller can
// find a place for it before drawing.
render::Size draw_overlay_legend(ui::Canvas& canvas, const formats::BitmapFont& font, const formats::Palette& palette,
                                 render::Point at, OverlayKind kind, Language language, bool picked, bool dry_run) {
  const OverlayLegend legend = overlay_legend(kind, language, picked);
  const std::string title = small_text(legend.title);
  const std::string note = small_text(legend.note);
  const std::string low = small_text(legend.low);
  const std::string high = small_text(legend.high);
  std::vector<std::pair<int, std::string>> items;
  for (const auto& [level, text] : legend.items) items.emplace_back(level, small_text(text));

  const bool bar = !legend.low.empty();
  std::int32_t m = std::max(text_px(title), text_px(note));
  // Title and note take the first 24 pixels. The ramp with its two captions needs 20 more, so the
  // items start at 24 or 44.
  std::int32_t y = 24;
  if (bar) {
    // 90 is the width of the ramp, five swatches of 18 pixels; the 6 keeps the low and high
    // captions apart.
    m = std::max({m, 90, text_px(low) + 6 + text_px(high)});
    y = 44;
  }
  for (const auto& item : items) {
    // An item's text starts at 26, which is 22 pixels to the right of the padding.
    m = std::max(m, text_px(item.second) + 22);
    y += kLine;
  }
  // The material legend has a ramp and one item: 44 + 10 + 2 makes it 56 high. A picked catchment
  // has three items and no ramp: 24 + 30 + 2 gives 56 as well.
  const render::Size size{m + 2 * kPad, y + 2};
  if (dry_run) return size;

  // The colour comes from the same kind and level as the map tint and is matched to the palette
  // passed in, so the legend follows a palette change.
  const auto swatch = [&](int level) {
    return nearest_palette_entry(palette, render::overlay_colour(kind, level));
  };
  // The paper box is one pixel smaller on each side, which leaves the ink box visible as a frame.
  canvas.box(at.x, at.y, at.x + size.w - 1, at.y + size.h - 1, kInk);
  canvas.box(at.x + 1, at.y + 1, at.x + size.w - 2, at.y + size.h - 2, kPaper);
  ui::draw_text8(canvas, font, title, at.x + kPad, at.y + kPad, kInk, false);
  ui::draw_text8(canvas, font, note, at.x + kPad, at.y + kPad + kLine, kInk, false);
  std::int32_t item_y = at.y + 24;
  if (bar) {
    // Level 0 has no swatch; the ramp shows levels 1 to 5 side by side.
    for (int level = 1; level <= 5; ++level) {
      const std::int32_t x = at.x + kPad + kSwatchW * (level - 1);
      canvas.box(x, at.y + 24, x + kSwatchW - 1, at.y + 24 + kSwatchH - 1, swatch(level));
    }
    ui::draw_text8(canvas, font, low, at.x + kPad, at.y + 33, kInk, false);
    // Right-aligned to the end of the ramp: 4 pixels of padding plus 5 * 18 is 94.
    ui::draw_text8(canvas, font, high, at.x + 94 - text_px(high), at.y + 33, kInk, false);
    item_y = at.y + 44;
  }
  for (const auto& [level, text] : items) {
    canvas.box(at.x + kPad, item_y, at.x + kPad + 17, item_y + kSwatchH - 1, swatch(level));
    ui::draw_text8(canvas, font, text, at.x + 26, item_y, kInk, false);
    item_y += kLine;
  }
  return size;
}

// Rectangles that only touch do not overlap: x 0 with width 10 ends where x 10 begins, and 10 < 10
// is false. The sums are 64-bit so that large coordinates cannot overflow.
bool rects_overlap(const render::Rect& a, const render::Rect& b) {
  return std::int64_t{a.x} < std::int64_t{b.x} + b.w && std::int64_t{b.x} < std::int64_t{a.x} + a.w &&
         std::int64_t{a.y} < std::int64_t{b.y} + b.h && std::int64_t{b.y} < std::int64_t{a.y} + a.h;
}

// Tries the preferred place at the right edge, then the one directly above it, then a scan over
// the view. If nothing is free, the preferred place is returned even though it overlaps something.
render::Rect place_legend_box(render::Rect view, std::int32_t bottom, std::span<const render::Rect> blocked,
                              render::Size size) {
  constexpr std::int32_t kGap = 4;
  constexpr std::int32_t kStep = 8;
  // The overlay button's bottom edge.
  constexpr std::int32_t kButtonBottom = 385 + 17;
  const std::int32_t w = size.w;
  const std::int32_t h = size.h;
  const std::int32_t right = view.x + view.w;
  const auto fits = [&](const render::Rect& r) {
    if (r.x < view.x || r.x + r.w > right || r.y < view.y || r.y + r.h > bottom) return false;
    return std::none_of(blocked.begin(), blocked.end(), [&](const render::Rect& b) { return rects_overlap(r, b); });
  };
  // When the box is larger than the view, right - w falls below view.x. The max keeps the upper
  // bound at or above the lower one, which std::clamp requires.
  const std::int32_t max_x = std::max(view.x, right - w);
  const std::int32_t max_y = std::max(view.y, bottom - h);
  // The box's bottom lines up with the button's bottom edge at 402: a height of 56 gives y = 346,
  // unless the view's limits move it.
  const render::Rect first{std::clamp(right - w - kGap, view.x, max_x), std::clamp(kButtonBottom - h, view.y, max_y),
                           w, h};
  if (fits(first)) return first;
  const render::Rect above{first.x, first.y - h - kGap, w, h};
  if (fits(above)) return above;
  // Scans from the bottom row upwards and from left to right in steps of 8 pixels, so the lowest
  // free place wins, and the leftmost one within that row.
  for (std::int32_t y = max_y - kGap; y > view.y + 3; y -= kStep) {
    for (std::int32_t x = view.x + kGap; x < max_x - 3; x += kStep) {
      const render::Rect r{x, y, w, h};
      if (fits(r)) return r;
    }
  }
  return first;
}

namespace {

// The middle five rows of each icon; the first row is blank and the last the kind's ramp.
using IconRows = std::array<std::string_view, 5>;
// Each row must be eight characters wide, like the blank row and the ramp that overlay_icon puts
// around these five.
constexpr IconRows kIconDm{".##..#.#", ".#.#.###", ".#.#.#.#", ".#.#.#.#", ".##..#.#"};
constexpr IconRows kIconUsd{"...###..", "..#.#...", "...###..", "....#.#.", "...###.."};
constexpr IconRows kIconGbp{"...##...", "..#.....", "..###...", "..#.....", "..####.."};
constexpr IconRows kIconPopulation{".....###", ".....#Y#", "####.###", "#YY#.#Y#", "####.###"};
constexpr IconRows kIconDemand{".#...#..", "###.###.", ".#...#..", "#.#.#.#.", "########"};
constexpr IconRows kIconCatchment{"...###..", "..#...#.", "..#.BC#.", "..#...#.", "...###.."};
constexpr IconRows kIconMaterial{"........", "...##...", "..#OO#..", ".#OOOO#.", "########"};

}  // namespace

// The currency matters for the land value only, and anything but usd and gbp gets kIconDm. The
// none kind returns a default-constructed icon.
OverlayIcon overlay_icon(OverlayKind kind, sim::Currency currency) {
  const IconRows* middle = nullptr;
  switch (kind) {
    case OverlayKind::land_value:
      middle = currency == sim::Currency::usd ? &kIconUsd : currency == sim::Currency::gbp ? &kIconGbp : &kIconDm;
      break;
    case OverlayKind::population: middle = &kIconPopulation; break;
    case OverlayKind::demand: middle = &kIconDemand; break;
    case OverlayKind::catchment: middle = &kIconCatchment; break;
    case OverlayKind::material: middle = &kIconMaterial; break;
    default: return {};
  }
  OverlayIcon icon;
  icon.rows[0] = "........";
  // Fills rows 1 to 5 between the blank row 0 and the ramp in row 6.
  std::copy(middle->begin(), middle->end(), icon.rows.begin() + 1);
  icon.rows[6] = "aabbcdde";
  return icon;
}

}  // namespace vlk::app
