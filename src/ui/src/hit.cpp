/*
 * Finds which box lies under the pointer and paints or removes the highlight on it. hit_test walks
 * the tables in order and returns the first match, so boxes that should win must come earlier;
 * kind 0 ends a table and negative kinds are passed over. HoverHighlight remembers the rectangle
 * and flags it painted with, because clearing means running apply_hover over the same pixels
 * again.
 */
#include <vlk/ui/hit.hpp>

#include <algorithm>

#include <vlk/ui/canvas.hpp>

namespace vlk::ui {

namespace {

std::int32_t narrow(std::int64_t v) { return static_cast<std::int32_t>(v); }

bool kept(std::span<const render::Rect> keep, render::Point p) {
  return std::any_of(keep.begin(), keep.end(), [&](const render::Rect& r) { return r.contains(p); });
}

// One pixel of the hover look.
std::uint8_t hover_pixel(std::uint8_t v, int style, std::uint16_t flags, bool restore) {
  // Styles 0, 1 and 3 undo themselves: 12 ^ 5 is 9, and 9 ^ 5 is 12 again. Style 2 turns 11 into
  // 183 and needs restore to go the other way.
  switch (style) {
    case 1: return static_cast<std::uint8_t>(v ^ (flags & 0xFF));
    case 2:
      if (restore) return v == 183 ? 11 : v;
      return v == 11 ? 183 : v;
    default: return static_cast<std::uint8_t>(~v);
  }
}

}  // namespace

HitEntry make_box(std::int32_t kind, std::int32_t id, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2, std::uint16_t flags) {
  HitEntry e;
  e.kind = kind;
  e.id = id;
  e.x1 = x1;
  e.y1 = y1;
  e.x2 = x2;
  e.y2 = y2;
  e.flags = flags;
  return e;
}

HitEntry make_origin(std::int32_t x, std::int32_t y) {
  HitEntry e;
  e.kind = 9;
  e.x1 = x;
  e.y1 = y;
  return e;
}

std::optional<HitResult> hit_test(std::span<const HitTable* const> tables, render::Point cursor, render::Point offset) {
  // The origin lives outside the loop over tables, so a kind 9 entry also applies to the tables
  // after it until another replaces it.
  std::int64_t ox = 0;
  std::int64_t oy = 0;
  const std::int64_t cx = cursor.x;
  const std::int64_t cy = cursor.y;
  for (const HitTable* table : tables) {
    if (table == nullptr) continue;
    for (const HitEntry& e : *table) {
      if (e.kind == 0) break;
      if (e.kind < 0) continue;
      if (e.kind == 9) {
        ox = e.x1;
        oy = e.y1;
        continue;
      }
      if (e.kind == 1 || e.kind == 2) {
        const std::int64_t bx = e.kind == 2 ? ox + offset.x : ox;
        const std::int64_t by = e.kind == 2 ? oy + offset.y : oy;
        if (bx + e.x1 <= cx && cx <= bx + e.x2 && by + e.y1 <= cy && cy <= by + e.y2) {
          return HitResult{e.id, e.flags,
                           {narrow(bx + e.x1), narrow(by + e.y1), narrow(std::int64_t{e.x2} - e.x1 + 1),
                            narrow(std::int64_t{e.y2} - e.y1 + 1)}};
        }
        continue;
      }
      if (e.kind >= 10 && e.columns > 0 && e.rows > 0 && e.cell_w > 0 && e.cell_h > 0) {
        // From 1000 up, a start is a fixed position with 1000 added: 1200 means 200, unaffected by
        // origin and offset. Smaller ones are relative to both.
        const std::int64_t gx = e.x0 < 1000 ? std::int64_t{e.x0} + ox + offset.x : std::int64_t{e.x0} - 1000;
        const std::int64_t gy = e.y0 < 1000 ? std::int64_t{e.y0} + oy + offset.y : std::int64_t{e.y0} - 1000;
        const std::int64_t rx = cx - gx;
        const std::int64_t ry = cy - gy;
        const std::int64_t px = std::int64_t{e.cell_w} + e.gap_x;
        const std::int64_t py = std::int64_t{e.cell_h} + e.gap_y;
        // Division truncates towards zero, so without this test a pointer just left of the grid
        // would count as column 0.
        if (rx < 0 || ry < 0 || px <= 0 || py <= 0) continue;
        const std::int64_t col = rx / px;
        const std::int64_t row = ry / py;
        // The remainder test rejects the gaps. With cells 16 wide and a gap of 4, 35 is in column
        // 1 (remainder 15) and 37 is in the gap after it (remainder 17).
        if (row < e.rows && col < e.columns && rx % px < e.cell_w && ry % py < e.cell_h) {
          // Kind 10 with 5 columns, at row 2 and column 3, gives 10 + 246 + 10 + 3 = 269.
          return HitResult{narrow(std::int64_t{e.kind} + 246 + row * e.columns + col), e.flags,
                           {narrow(gx + col * px), narrow(gy + row * py), e.cell_w, e.cell_h}};
        }
      }
    }
  }
  return std::nullopt;
}

void apply_hover(Canvas& canvas, const render::Rect& rect, std::uint16_t flags, bool restore,
                 std::span<const render::Rect> keep) {
  if (rect.empty()) return;
  auto& fb = canvas.framebuffer();
  const int style = (flags >> 12) & 3;
  const auto touch = [&](std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= fb.width() || y >= fb.height()) return;
    const render::Point p{narrow(x), narrow(y)};
    if (kept(keep, p)) return;
    auto& v = fb.row(p.y)[static_cast<std::size_t>(p.x)];
    v = hover_pixel(v, style, flags, restore);
  };
  const std::int64_t x1 = rect.x;
  const std::int64_t y1 = rect.y;
  // Limits the loops for huge rectangles; touch does the exact bounds check.
  const std::int64_t x2 = std::min<std::int64_t>(x1 + rect.w - 1, fb.width());
  const std::int64_t y2 = std::min<std::int64_t>(y1 + rect.h - 1, fb.height());
  const std::int64_t xs = std::max<std::int64_t>(x1, -1);
  const std::int64_t ys = std::max<std::int64_t>(y1, -1);
  // A border pixel touched twice would be XORed back, so the sides leave out the corner rows, and
  // a rectangle one pixel high or wide is drawn once.
  if (style == 1) {
    for (std::int64_t x = xs; x <= x2; ++x) touch(x, y1);
    if (rect.h > 1) {
      for (std::int64_t x = xs; x <= x2; ++x) touch(x, std::int64_t{rect.y} + rect.h - 1);
    }
    for (std::int64_t y = std::max(y1 + 1, ys); y < std::int64_t{rect.y} + rect.h - 1 && y <= y2; ++y) {
      touch(x1, y);
      if (rect.w > 1) touch(std::int64_t{rect.x} + rect.w - 1, y);
    }
    return;
  }
  for (std::int64_t y = ys; y <= y2; ++y) {
    for (std::int64_t x = xs; x <= x2; ++x) touch(x, y);
  }
}

void HoverHighlight::update(Canvas& canvas, const std::optional<HitResult>& hit, bool cursor_visible) {
  if (cursor_visible && hit && hit->flags != 0) {
    if (active_ && rect_ == hit->rect && flags_ == hit->flags) return;
    // This must come before the assignments, as it needs the old rect_ and flags_.
    clear(canvas);
    rect_ = hit->rect;
    flags_ = hit->flags;
    apply_hover(canvas, rect_, flags_, false, keep_);
    active_ = true;
    return;
  }
  clear(canvas);
}

bool HoverHighlight::suspend(Canvas& canvas) {
  const bool was = active_;
  clear(canvas);
  return was;
}

// clear leaves rect_ and flags_ in place, which lets resume paint the same highlight. The active_
// test prevents painting twice, which would cancel an XOR.
void HoverHighlight::resume(Canvas& canvas, bool was_active) {
  if (!was_active || active_) return;
  apply_hover(canvas, rect_, flags_, false, keep_);
  active_ = true;
}

void HoverHighlight::clear(Canvas& canvas) {
  if (!active_) return;
  apply_hover(canvas, rect_, flags_, true, keep_);
  active_ = false;
}

}  // namespace vlk::ui
