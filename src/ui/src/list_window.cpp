/*
 * Sizes, draws and scrolls list windows. A window description is first given the wanted number of
 * row records; draw_list_rows then fills the boxes found by id in the drawn window's hit table.
 * The scroll column is computed from the same row count for drawing, hit boxes and dragging, so
 * these calls must be given matching values. ScrollTrackDrag turns mouse state into a new top
 * index, and the caller redraws with it. Positions are kept relative to the window and shifted by
 * its origin when used.
 */
#include <vlk/ui/list_window.hpp>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/input.hpp>

namespace vlk::ui {

namespace {

// Right ends of the tab-separated fields 1 to 3, measured from the left edge of the window, not of
// the row box.
constexpr std::array<std::int32_t, 3> kSaveFieldEnds{104, 208, 256};
constexpr std::int32_t kGlyphW = 8;
// Distance from the left edge of a row box to the first text part in draw_aligned.
constexpr std::int32_t kThumbIndent = 31;
constexpr std::int32_t kRightPad = 4;
constexpr std::int32_t kMaxListRows = 30;
constexpr std::uint8_t kThumbFill = 191;
constexpr std::uint8_t kThumbHeld = 183;
constexpr std::uint8_t kThumbOutline = 144;
constexpr std::uint8_t kRowColour = 11;
constexpr std::uint8_t kTextIndex = 187;

// Caps counts at 2^30 so that products with 32-bit pixel sizes still fit in 64 bits.
std::int64_t wide(std::size_t v) { return static_cast<std::int64_t>(std::min<std::size_t>(v, 1u << 30)); }

// Clamps to plus or minus 2^30 instead of wrapping, which leaves room for adding small offsets
// afterwards.
std::int32_t narrow(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -(std::int64_t{1} << 30), std::int64_t{1} << 30));
}

render::Rect offset(const render::Rect& r, render::Point at) { return {r.x + at.x, r.y + at.y, r.w, r.h}; }

// Both far edges are part of the rectangle; one with zero width or height contains no point.
bool inside(const render::Rect& r, render::Point p) {
  return p.x >= r.x && p.x <= r.x + r.w - 1 && p.y >= r.y && p.y <= r.y + r.h - 1;
}

void draw_thumb(Canvas& canvas, const render::Rect& t, std::size_t top, std::size_t visible, std::size_t count,
                bool held) {
  const ScrollThumb thumb = scroll_thumb(t, top, visible, count);
  canvas.box(t.x, thumb.y, t.x + t.w - 1, thumb.y + thumb.h - 1, kThumbFill);
  canvas.outline(t.x, thumb.y, t.x + t.w - 1, thumb.y + thumb.h - 1, held ? kThumbHeld : kThumbOutline);
}

std::size_t length_of(std::string_view s) { return s.size(); }

void draw16(Desktop& desktop, std::string_view text, std::int64_t x, std::int64_t y) {
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr || text.empty()) return;
  draw_text16(desktop.canvas(), *font, text, narrow(x), narrow(y), kTextIndex, false);
}

// Returns at least one part even for empty text, so parts[0] can be read without a test. Once
// max_parts is reached, the last part keeps the remaining separators.
std::vector<std::string_view> split(std::string_view text, char sep, std::size_t max_parts) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < max_parts) {
    const auto pos = text.find(sep);
    if (pos == std::string_view::npos) break;
    parts.push_back(text.substr(0, pos));
    text.remove_prefix(pos + 1);
  }
  parts.push_back(text);
  return parts;
}

// Lays out a row of up to three parts: the later ones are set against the right edge, and the
// first gets the space that remains.
void draw_aligned(Desktop& desktop, const HitEntry& box, render::Point at, std::string_view text) {
  const auto parts = split(text, '\x0B', 3);
  const std::int64_t y = std::int64_t{at.y} + box.y1 + 3;
  std::int64_t right = std::int64_t{at.x} + box.x2 - kRightPad;
  // Runs from the last part to part 1, moving the right limit left by the text width and one blank
  // cell. Empty parts take no space.
  for (std::size_t i = parts.size(); i-- > 1;) {
    const std::string_view part = parts[i];
    if (part.empty()) continue;
    const std::int64_t w = kGlyphW * wide(length_of(part));
    draw16(desktop, part, right - w, y);
    right -= w + kGlyphW;
  }
  const std::int64_t start = std::int64_t{at.x} + box.x1 + kThumbIndent;
  // Number of whole characters that fit; the comparison also turns a negative distance into 0.
  const std::int64_t fit = right - start > 7 ? (right - start) / kGlyphW : 0;
  std::string first(parts[0]);
  if (wide(first.size()) > fit) {
    // Two dots need two cells, so below three cells the text is simply cut. With fit 6, a text of
    // ten characters becomes its first four and two dots.
    if (fit < 3) {
      first.resize(static_cast<std::size_t>(fit));
    } else {
      first.resize(static_cast<std::size_t>(fit - 2));
      first += "..";
    }
  }
  draw16(desktop, first, start, y);
}

void draw_tabbed(Desktop& desktop, const HitEntry& box, render::Point at, std::string_view text, std::size_t row) {
  const auto fields = split(text, '\t', std::string_view::npos);
  const std::int64_t y = std::int64_t{at.y} + box.y1 + 3;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (f == 0) {
      draw16(desktop, fields[0], std::int64_t{at.x} + box.x1 + 9, y);
    } else if (f <= kSaveFieldEnds.size()) {
      // The field ends at this x. Six characters in field 1 are 48 pixels wide and so start 56
      // pixels from the window's left edge.
      const std::int64_t end = std::int64_t{at.x} + kSaveFieldEnds[f - 1];
      draw16(desktop, fields[f], end - kGlyphW * wide(fields[f].size()), y);
    } else {
      VLK_LOG_DEBUG("ui", "list row {}: field {} has no place; not drawn", row, f);
    }
  }
}

// The pointer leads into the table and is valid until the table is changed.
const HitEntry* find_box(const HitTable& hits, std::int32_t id) {
  const auto it = std::find_if(hits.begin(), hits.end(), [&](const HitEntry& e) { return e.kind == 2 && e.id == id; });
  return it == hits.end() ? nullptr : &*it;
}

// The row records ('b') dropped or repeated for `rows` rows; false when the window has none.
bool grown_rows(formats::FmtWindow& window, std::size_t rows) {
  // Zero stands for "leave the rows as they are".
  if (rows == 0 || rows == system_menu::list_rows) return true;
  const auto is_row = [](const formats::FmtRecord& r) { return r.type == 'b'; };
  if (rows < system_menu::list_rows) {
    for (std::size_t k = rows; k < system_menu::list_rows; ++k) {
      const auto last = std::find_if(window.records.rbegin(), window.records.rend(), is_row);
      if (last == window.records.rend()) {
        VLK_LOG_WARN("ui", "list window {} has no row record to drop; drawn with its own rows", window.id);
        return false;
      }
      // base() of the next reverse iterator points at the very record that last refers to, which
      // is the form erase needs.
      window.records.erase(std::next(last).base());
      window.height = window.height >= 19 ? window.height - 19 : 0;
    }
    return true;
  }
  const auto last = std::find_if(window.records.rbegin(), window.records.rend(), is_row);
  if (last == window.records.rend() || last->numbers.size() < 2) {
    VLK_LOG_WARN("ui", "list window {} has no row record to repeat; drawn with its own rows", window.id);
    return false;
  }
  // Copied by value, because push_back below may move the records and leave last dangling.
  const formats::FmtRecord model = *last;
  const std::size_t extra = std::min<std::size_t>(rows, kMaxListRows) - system_menu::list_rows;
  for (std::size_t k = 1; k <= extra; ++k) {
    formats::FmtRecord copy = model;
    // numbers[1] is the vertical position: copy k sits k row heights below the last original row.
    copy.numbers[1] += kListRowHeight * static_cast<int>(k);
    window.records.push_back(std::move(copy));
  }
  window.height += static_cast<std::uint32_t>(kListRowHeight) * static_cast<std::uint32_t>(extra);
  return true;
}

}  // namespace

// Computes the thumb's top and height inside track t. The height is the visible share of the
// track, but at least 3 pixels. For a track of 100 at y 0 with 10 of 50 entries visible, the
// height is 20 and top 20 puts it at y 40.
ScrollThumb scroll_thumb(const render::Rect& t, std::size_t top, std::size_t visible, std::size_t count) {
  const std::int64_t shown = visible == 0 ? 1 : wide(visible);
  const std::int64_t total = std::max(wide(count), shown);
  const std::int64_t h = std::max<std::int64_t>(std::int64_t{t.h} * shown / total, 3);
  std::int64_t y = std::int64_t{t.y} + t.h - h;
  // Once the last entry is visible the thumb sits at the very bottom, hiding any rounding. Before
  // that, min keeps a thumb of minimum height inside the track: with 10 of 1000 visible and top
  // 985, the share gives 98 and the limit 97.
  if (shown < total - wide(top)) y = std::min(y, std::int64_t{t.y} + std::int64_t{t.h} * wide(top) / total);
  return {narrow(y), narrow(h)};
}

// Repaints the whole column. The buttons are still drawn without a font, just without their
// glyphs, and the thumb comes last because the track pattern would cover it.
void draw_scroll_column(Desktop& desktop, render::Point at, const ScrollColumn& column, std::size_t top,
                        std::size_t visible, std::size_t count, bool held) {
  const CursorPause pause(desktop);
  Canvas& canvas = desktop.canvas();
  desktop.hover().clear(canvas);
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  const render::Rect up = offset(column.up, at);
  const render::Rect down = offset(column.down, at);
  canvas.box(up.x, up.y, up.x + up.w - 1, up.y + up.h - 1, kButtonColour);
  if (font != nullptr) draw_text16(canvas, *font, "vw", up.x - 1, up.y + 2, kTextIndex, false);
  canvas.box(down.x, down.y, down.x + down.w - 1, down.y + down.h - 1, kButtonColour);
  if (font != nullptr) draw_text16(canvas, *font, "xy", down.x - 1, down.y + 3, kTextIndex, false);
  const render::Rect t = offset(column.track, at);
  for (std::int32_t i = 0; i < t.h; ++i) {
    for (std::int32_t j = 0; j < t.w; ++j) {
      // The pattern counts from the track's own corner: lines in columns 0, 4, 8 and rows 3, 7,
      // 11.
      canvas.pixel(t.x + j, t.y + i, j % 4 == 0 || i % 4 == 3 ? kTrackLine : kTrackGround);
    }
  }
  draw_thumb(canvas, t, top, visible, count, held);
}

void add_scroll_column_hits(HitTable& table, const ScrollColumn& column, std::uint16_t up_id, std::uint16_t down_id) {
  const auto box = [](const render::Rect& r, std::uint16_t id) {
    return make_box(2, id, r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, kHoverSwap);
  };
  const std::array<HitEntry, 2> boxes{box(column.up, up_id), box(column.down, down_id)};
  auto at = table.end();
  // A table may end with an entry of kind 0; the boxes go in front of it so that it stays last.
  if (!table.empty() && table.back().kind == 0) at = std::prev(table.end());
  table.insert(at, boxes.begin(), boxes.end());
}

// Returns the new top index, or nothing when it stays the same. A press picks the mode from its
// place relative to the thumb; later calls continue that mode until the button is up. Nothing is
// drawn here.
std::optional<std::size_t> ScrollTrackDrag::follow(const InputRouter& input, render::Point origin,
                                                   const ScrollColumn& column, std::size_t top, std::size_t visible,
                                                   std::size_t count) {
  const render::Rect t = offset(column.track, origin);
  const render::Point p = input.position();
  const bool down = input.left_down();
  const std::size_t shown = visible == 0 ? 1 : visible;
  // With everything visible there is nothing to scroll, and a drag in progress ends.
  if (shown >= count || t.h <= 0) {
    mode_ = Mode::none;
    return std::nullopt;
  }
  const std::size_t max_top = count - shown;
  // A page is one row less than the visible count, so one row carries over: 10 visible rows move
  // by 9. The minimum is 1.
  const std::size_t page = std::max<std::size_t>(visible, 2) - 1;
  const ScrollThumb thumb = scroll_thumb(t, top, shown, count);
  const auto page_up = [&] { return top > page ? top - page : 0; };
  const auto page_down = [&] { return std::min(top + page, max_top); };
  std::size_t next = top;
  if (input.left_pressed_pending() && inside(t, p)) {
    held_ = 0;
    if (p.y < thumb.y) {
      next = page_up();
      // The button may be up again by the time the press is handled. The click still pages, but no
      // repeat starts.
      mode_ = down ? Mode::page : Mode::none;
    } else if (p.y <= thumb.y + thumb.h - 1) {
      mode_ = down ? Mode::thumb : Mode::none;
      // Remembers where the thumb was grabbed so that it does not jump under the pointer.
      grab_ = p.y - thumb.y;
    } else {
      next = page_down();
      mode_ = down ? Mode::page : Mode::none;
    }
  } else if (mode_ == Mode::thumb) {
    if (!down) {
      mode_ = Mode::none;
    } else {
      const std::int64_t range = std::int64_t{t.h} - thumb.h;
      if (range > 0) {
        const std::int64_t d = std::clamp<std::int64_t>(std::int64_t{p.y} - grab_ - t.y, 0, range);
        // Scales the thumb position to the range of top, rounded to the nearest entry. With 80
        // pixels of travel and max_top 40, position 30 gives (1200 + 40) / 80 = 15.
        next = static_cast<std::size_t>((d * wide(max_top) + range / 2) / range);
      }
    }
  } else if (mode_ == Mode::page) {
    if (!down) {
      mode_ = Mode::none;
    } else {
      // Counts calls, not time, so the repeat rate follows how often follow runs. At the limit it
      // falls back to the delay value instead of overflowing.
      held_ = held_ < (1 << 30) ? held_ + 1 : kRepeatDelay;
      if (held_ >= kRepeatDelay && held_ % kRepeatEvery == 0) {
        // The repeat stops by itself when the thumb arrives under the pointer.
        if (p.y < thumb.y) {
          next = page_up();
        } else if (p.y > thumb.y + thumb.h - 1) {
          next = page_down();
        }
      }
    }
  }
  if (next == top) return std::nullopt;
  return next;
}

void ScrollTrackDrag::refresh(Desktop& desktop, render::Point origin, const ScrollColumn& column, std::size_t top,
                              std::size_t visible, std::size_t count) {
  // Redraws just the thumb, without the track. The top passed in must be the one last drawn,
  // otherwise the old thumb would remain beside the new one.
  if (!take_held_change()) return;
  const std::size_t shown = visible == 0 ? 1 : visible;
  if (shown >= count) return;
  const CursorPause pause(desktop);
  desktop.hover().clear(desktop.canvas());
  draw_thumb(desktop.canvas(), offset(column.track, origin), top, visible, count, shown_held_);
}

// Chooses how many rows a list window shows. Short lists can shrink it down to list_min_rows if
// allowed; long ones extend it as far as the entries, max_rows, the space down to bottom and
// kMaxListRows permit.
std::size_t list_window_rows(std::size_t entries, std::size_t max_rows, std::int32_t window_y,
                             std::int32_t window_height, std::int32_t bottom, bool shrink) {
  using system_menu::list_rows;
  if (max_rows > list_rows && shrink && entries <= list_rows) {
    return entries == list_rows ? list_rows : std::max(entries, system_menu::list_min_rows);
  }
  if (entries <= list_rows || max_rows <= list_rows) return list_rows;
  const std::int64_t room = std::int64_t{bottom} - window_y - window_height;
  if (room <= 18) return list_rows;
  // Two row heights of free space give 12 here; the other limits may lower that.
  const auto by_room = static_cast<std::size_t>(room / kListRowHeight + 10);
  return std::min({entries, max_rows, by_room, static_cast<std::size_t>(kMaxListRows)});
}

formats::FmtWindow grown_list_window(const formats::FmtWindow& window, std::size_t rows, std::int32_t extra_width) {
  formats::FmtWindow out = window;
  // grown_rows can fail after removing some records, so the original is copied again rather than
  // keeping a half-changed window.
  if (!grown_rows(out, rows)) out = window;
  if (extra_width > 0) {
    out.width += static_cast<std::uint32_t>(extra_width);
    // Comes after the rows were added, so repeated row records are widened as well.
    for (formats::FmtRecord& r : out.records) {
      if ((r.type == 'D' || r.type == 'b') && r.numbers.size() >= 3) r.numbers[2] += extra_width;
    }
  }
  return out;
}

void draw_list_rows(Desktop& desktop, const DrawnWindow& window, render::Point at, std::span<const std::string> rows,
                    std::size_t row_count) {
  const CursorPause pause(desktop);
  Canvas& canvas = desktop.canvas();
  desktop.hover().clear(canvas);
  for (std::size_t j = 0; j < row_count; ++j) {
    // The cap keeps the id small for absurd row counts; the rows past it look up the same box.
    const auto id = static_cast<std::int32_t>(kListFirstRowId + std::min<std::size_t>(j, 60000));
    const HitEntry* box = find_box(window.hits, id);
    if (box == nullptr) {
      VLK_LOG_DEBUG("ui", "list window {} has no row box {}", window.id, id);
      continue;
    }
    // The box is cleared even when there is no text for the row, which removes what an earlier,
    // longer list left there.
    canvas.box(at.x + box->x1, at.y + box->y1, at.x + box->x2, at.y + box->y2, kRowColour);
    if (desktop.resources().fonts.asc16l == nullptr || j >= rows.size()) continue;
    const std::string& text = rows[j];
    // A vertical tab in the text selects the right-aligned layout; without one the text is split
    // at horizontal tabs.
    if (text.find('\x0B') != std::string::npos) {
      draw_aligned(desktop, *box, at, text);
    } else {
      draw_tabbed(desktop, *box, at, text, j);
    }
  }
}

void draw_list_drive(Desktop& desktop, render::Point at, char drive) {
  const formats::BitmapFont* font = desktop.resources().fonts.asc16s;
  if (font == nullptr || drive == 0) return;
  const CursorPause pause(desktop);
  const bool was = desktop.hover().suspend(desktop.canvas());
  desktop.canvas().glyph_inverse(*font, static_cast<std::uint8_t>(drive), at.x + 14, at.y + 29, kRowColour, 10,
                                 kTextIndex);
  desktop.hover().resume(desktop.canvas(), was);
}

ScrollColumn list_scroll_column(std::size_t rows) {
  const std::int32_t r = static_cast<std::int32_t>(std::clamp<std::size_t>(rows, system_menu::list_rows, 1000));
  // The track starts at 91 and has height kListRowHeight * r - 87, so it ends at kListRowHeight *
  // r + 4, exactly where the lower button begins.
  return {{48, 70, 13, 21}, {48, kListRowHeight * r + 4, 13, 21}, {48, 91, 13, kListRowHeight * r - 87}};
}

void draw_list_scroll(Desktop& desktop, render::Point at, std::size_t top, std::size_t count, std::size_t rows,
                      bool held) {
  const std::size_t r = std::max(rows, system_menu::list_rows);
  draw_scroll_column(desktop, at, list_scroll_column(rows), top, r, count, held);
}

void add_list_scroll_hits(HitTable& table, std::size_t rows) {
  add_scroll_column_hits(table, list_scroll_column(rows), kListScrollUpId, kListScrollDownId);
}

}  // namespace vlk::ui
