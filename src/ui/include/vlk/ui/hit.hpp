#pragma once
// Hit tables: boxes and grids that yield the game's 16-bit event codes, the lookup over several
// tables, and the hover highlight of the entry under the pointer.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <vlk/render/framebuffer.hpp>

namespace vlk::ui {

class Canvas;

// kind 0 ends a table; negative: disabled; 1 box at the origin; 2 box at origin + offset;
// 9 origin marker (x1, y1); 10 and above grid; 3 to 8 never hit.
struct HitEntry {
  std::int32_t kind = 0;
  std::int32_t id = 0;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;
  // Bit 6 inverts the press/hold mode; bits 12 and 13 the hover style; the low byte the XOR mask
  // of style 1; 0 means no hover.
  std::uint16_t flags = 0;
  std::int32_t columns = 0;
  std::int32_t cell_w = 0;
  std::int32_t gap_x = 0;
  std::int32_t rows = 0;
  std::int32_t cell_h = 0;
  std::int32_t gap_y = 0;
  // Top-left cell of a grid: below 1000 relative to the base, else absolute plus 1000.
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  bool operator==(const HitEntry&) const = default;
};

using HitTable = std::vector<HitEntry>;

inline constexpr std::uint16_t kFlagInvertMode = 64;
inline constexpr std::uint16_t kHoverSwap = 0x2000;

struct HitResult {
  std::int32_t id = 0;
  std::uint16_t flags = 0;
  render::Rect rect{};
  bool operator==(const HitResult&) const = default;
};

HitEntry make_box(std::int32_t kind, std::int32_t id, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2, std::uint16_t flags);
HitEntry make_origin(std::int32_t x, std::int32_t y);

// The first entry under `cursor`, over the tables in order (null tables skipped); an origin
// marker stays in force for the tables after it.
std::optional<HitResult> hit_test(std::span<const HitTable* const> tables, render::Point cursor, render::Point offset);

// Draws (or with `restore` takes off) the hover look of one rectangle straight into the frame
// buffer; pixels inside `keep` rectangles are left alone.
void apply_hover(Canvas& canvas, const render::Rect& rect, std::uint16_t flags, bool restore,
                 std::span<const render::Rect> keep);

class HoverHighlight {
 public:
  void update(Canvas& canvas, const std::optional<HitResult>& hit, bool cursor_visible);
  // Takes the highlight off; returns whether it was on.
  bool suspend(Canvas& canvas);
  void resume(Canvas& canvas, bool was_active);
  void clear(Canvas& canvas);
  void set_keep(std::vector<render::Rect> keep) { keep_ = std::move(keep); }
  bool active() const { return active_; }
  const render::Rect& rect() const { return rect_; }
  std::uint16_t flags() const { return flags_; }

 private:
  bool active_ = false;
  render::Rect rect_{};
  std::uint16_t flags_ = 0;
  std::vector<render::Rect> keep_;
};

}  // namespace vlk::ui
