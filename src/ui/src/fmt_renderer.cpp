/*
 * Draws one window of the window table on a canvas and returns the clickable boxes it contains.
 * draw looks a window up by number and hands it to draw_window, which paints the frame and then
 * the records in their stored order, so later ones cover earlier ones. Hit boxes are collected on
 * the way, numbered from 1000 plus options.hit_base, and closed by a default entry. Coordinates
 * are computed in 64 bits and narrowed just before use.
 */
#include <vlk/ui/fmt_renderer.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/ui/tile_pictures.hpp>

namespace vlk::ui {

namespace {

// Window-table numbers are file input: positions are formed in 64 bits and kept within this
// distance of the screen, so nothing overflows and no line is walked for ever.
constexpr std::int64_t kFar = 1 << 16;

std::int32_t near(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, -kFar, kFar)); }

// Sizes and hit boxes keep the full 32-bit range, whereas near pulls drawing coordinates close to
// the screen.
std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Records may carry fewer numbers than their kind uses; a missing one reads as 0.
std::int64_t num(const formats::FmtRecord& r, std::size_t i) { return i < r.numbers.size() ? r.numbers[i] : 0; }

bool is_bar(std::size_t number) { return number >= 70 && number <= 72; }

}  // namespace

// Codes 0 to 15 go through the table, so 1 gives 193; others are taken as a colour number from
// their low byte, so 300 gives 44.
std::uint8_t FmtRenderer::map_line_colour(std::int32_t code) {
  static constexpr std::array<std::uint8_t, 16> kColours{11, 193, 2, 3, 144, 187, 6, 144, 15, 9, 11, 203, 204, 15, 183, 191};
  if (code >= 0 && code < 16) return kColours[static_cast<std::size_t>(code)];
  return static_cast<std::uint8_t>(code & 0xFF);
}

// Width 100 with 5 letters: 100 - 1 - 40 leaves 59, half is 29, less one is 28. The arithmetic is
// 16-bit and unsigned, so a text too wide for its box gets a very large offset, not a negative
// one.
std::uint16_t FmtRenderer::centred_text_offset(std::int32_t width, std::size_t length) {
  const auto free = static_cast<std::uint16_t>(static_cast<std::uint32_t>(width) - 1u - 8u * static_cast<std::uint32_t>(length));
  return static_cast<std::uint16_t>(free / 2 - 1);
}

DrawnWindow FmtRenderer::draw(Canvas& canvas, std::size_t number, std::int32_t x, std::int32_t y,
                              const FmtDrawOptions& options) const {
  return draw_window(canvas, fmt_->window(number), number, x, y, options);
}

DrawnWindow FmtRenderer::draw_window(Canvas& canvas, const formats::FmtWindow& window, std::size_t number,
                                     std::int32_t x, std::int32_t y, const FmtDrawOptions& options) const {
  const std::int64_t w = window.width;
  const std::int64_t h = window.height;
  DrawnWindow out;
  out.id = static_cast<std::uint32_t>(number);
  out.rect = {x, y, saturate(w), saturate(h)};
  if (w <= 0 || h <= 0) {
    VLK_LOG_DEBUG("ui", "window {} is empty, nothing drawn", number);
    out.hits.push_back(HitEntry{});
    return out;
  }

  // A clip left by earlier drawing must not cut this window. Just the bars get the caller's clips,
  // and the reset at the end drops them again.
  canvas.reset_clip();
  if (is_bar(number)) {
    if (options.bar_clip) canvas.set_clip(*options.bar_clip);
    if (options.bar_text_clip) canvas.set_text_clip(options.bar_text_clip->first, options.bar_text_clip->second);
  }

  // Frame.
  const std::int64_t x0 = x;
  const std::int64_t y0 = y;
  // Edges are inclusive: a window at 10 with width 100 has its frame at 10 and 109 and its fill
  // from 11 to 108.
  const std::int32_t right = near(x0 + w - 1);
  const std::int32_t bottom = near(y0 + h - 1);
  canvas.outline(near(x0), near(y0), right, bottom, kFrameColour);
  canvas.box(near(x0 + 1), near(y0 + 1), near(x0 + w - 2), near(y0 + h - 2), kFillColour);
  canvas.pixel(near(x0 + 1), near(y0 + 1), kDotColour);
  if (!is_bar(number)) {
    if (options.satellite_stage > 1) canvas.pixel(near(x0 + w - 2), near(y0 + 1), kDotColour);
    const bool no_bottom_dots = number == 6 || number == 7 || number == 9 || (number >= 70 && number <= 84);
    if (!no_bottom_dots) {
      canvas.pixel(near(x0 + 1), near(y0 + h - 2), kDotColour);
      canvas.pixel(near(x0 + w - 2), near(y0 + h - 2), kDotColour);
    }
  }

  // Hit boxes are stored relative to this origin, with inclusive corners. A button 20 to the right
  // of it and 50 wide is stored as 20 to 69.
  const render::Point origin = options.hit_origin.value_or(render::Point{x, y});
  std::int64_t counter = options.hit_base;
  const auto add_hit = [&](std::int64_t rx, std::int64_t ry, std::int64_t rw, std::int64_t rh, std::uint16_t flags) {
    out.hits.push_back(make_box(2, saturate(1000 + counter), saturate(rx - origin.x), saturate(ry - origin.y),
                                saturate(rx - origin.x + rw - 1), saturate(ry - origin.y + rh - 1), flags));
    ++counter;
  };

  for (const formats::FmtRecord& r : window.records) {
    if (r.kind == formats::FmtKind::unknown) continue;
    const std::int64_t rx = x0 + num(r, 0);
    const std::int64_t ry = y0 + num(r, 1);
    const std::int64_t rw = num(r, 2);
    const std::int64_t rh = num(r, 3);
    const ClipRect clip = canvas.clip();
    const bool visible = rx + rw > clip.x1 && rx <= clip.x2;
    const char type = r.type;
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(type)));

    switch (r.kind) {
      case formats::FmtKind::text:
        if (type == '0' || type == '1') {
          if (fonts_.asc16l == nullptr) break;
          const std::int64_t end = rx + 8 * static_cast<std::int64_t>(r.text.size());
          if (clip.x1 >= end || rx > clip.x2) break;
          draw_text16(canvas, *fonts_.asc16l, r.text, near(rx), near(ry + 2), kTextColour, false);
        } else {
          const formats::BitmapFont* font = type == '6' ? fonts_.asc08l : fonts_.asc08s;
          if (font != nullptr) draw_text8(canvas, *font, r.text, near(rx), near(ry), kTextColour, type == '7');
        }
        break;
      case formats::FmtKind::glyphs: {
        const formats::BitmapFont* font = type == '3' ? fonts_.asc16s : fonts_.asc16l;
        if (font != nullptr) draw_text16(canvas, *font, r.text, near(rx), near(ry), kTextColour, true);
        break;
      }
      case formats::FmtKind::corner_box: {
        const auto mode = static_cast<DrawMode>(std::clamp<std::int64_t>(num(r, 5), 0, 2));
        // Numbers 2 and 3 are the opposite corner here, relative to the window, not a width and
        // height as for buttons and hit boxes.
        canvas.rect(near(x0 + num(r, 0)), near(y0 + num(r, 1)), near(x0 + num(r, 2)), near(y0 + num(r, 3)),
                    map_line_colour(static_cast<std::int32_t>(num(r, 4))), mode);
        break;
      }
      case formats::FmtKind::hit_box:
        add_hit(rx, ry, rw, rh, 0);
        break;
      case formats::FmtKind::picture:
        ++out.skipped_records;
        break;
      case formats::FmtKind::button:
      case formats::FmtKind::title:
      case formats::FmtKind::graphic_strip: {
        const bool inset = upper == 'C' || upper == 'D' || upper == 'E' || upper == 'J';
        const bool title = r.kind == formats::FmtKind::title;
        const bool strip = r.kind == formats::FmtKind::graphic_strip;
        const bool hits = !title && upper != 'J';
        if (visible) {
          const std::int32_t l = near(rx);
          const std::int32_t t = near(ry);
          const std::int32_t rr = near(rx + rw - 1);
          const std::int32_t bb = near(ry + rh - 1);
          if (title) {
            canvas.box(near(rx + 1), near(ry + 1), near(rx + rw - 2), near(ry + rh - 2), kTitleColour);
            canvas.outline(l, t, rr, bb, kButtonColour);
          } else if (upper == 'B' || upper == 'I') {
            canvas.box(l, t, rr, bb, kButtonColour);
          } else if (upper == 'C') {
            canvas.box(near(rx + 1), near(ry + 1), near(rx + rw - 2), near(ry + rh - 2), kButtonColour);
            canvas.outline(l, t, rr, bb, kButtonColour);
          } else if (upper == 'J') {
            canvas.outline(l, t, rr, bb, kButtonColour);
          }
          if (strip) {
            // Numbers 0 to 3 are the rectangle, 4 to 6 go to the picture drawing as they are, and
            // those from index 7 on are the cells. A strip with fewer than seven, or without
            // pictures, counts as skipped.
            if (pictures_ != nullptr && r.numbers.size() >= 7) {
              std::vector<std::uint16_t> cells;
              for (std::size_t i = 7; i < r.numbers.size(); ++i) cells.push_back(static_cast<std::uint16_t>(r.numbers[i]));
              pictures_->draw(canvas, &r, static_cast<int>(num(r, 4)), static_cast<int>(num(r, 5)),
                              static_cast<int>(num(r, 6)), cells, {l, t, near(rw), near(rh)});
            } else {
              ++out.skipped_records;
            }
          } else if (fonts_.asc16l != nullptr) {
            // A lower-case type starts the text at the left edge, an upper-case one centres it:
            // "Exit" in a box 80 wide at 100 starts at 100 + 1 + 22 = 123.
            const bool lower = type != upper;
            const std::int64_t cx = rx + 1 + (lower ? 0 : centred_text_offset(saturate(rw), r.text.size()));
            draw_text16(canvas, *fonts_.asc16l, r.text, near(cx), near(ry + 3 + (inset ? 1 : 0)), kTextColour, false);
          }
        }
        // Added even when the clip hides the button, so the numbers of the following boxes do not
        // depend on the clip. A strip's flags of 0 keep HoverHighlight from marking it.
        if (hits && rw > 0) add_hit(rx, ry, rw, rh, strip ? 0 : kHoverSwap);
        break;
      }
      case formats::FmtKind::unknown:
        break;
    }
  }

  out.hits.push_back(HitEntry{});
  canvas.reset_clip();
  VLK_LOG_TRACE("ui", "window drawn: id={} at {},{} size {}x{} hits={} skipped={}", number, x, y, w, h,
                out.hits.size() - 1, out.skipped_records);
  return out;
}

}  // namespace vlk::ui
