#pragma once
// List windows of the System menu (new game, load, save: one entry a 19-pixel row) and the
// generic scroll column (arrows, a dotted track and a thumb, dragged or paged with the left
// button) that other long windows use as well.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <vlk/formats/texts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/fmt_renderer.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::ui {

class Desktop;
class InputRouter;

// Rectangles relative to an origin given at each call.
struct ScrollColumn {
  render::Rect up{};
  render::Rect down{};
  render::Rect track{};
};

struct ScrollThumb {
  std::int32_t y = 0;
  std::int32_t h = 0;
  bool operator==(const ScrollThumb&) const = default;
};

inline constexpr std::uint8_t kTrackGround = 15;
inline constexpr std::uint8_t kTrackLine = 11;

// The thumb of `visible` rows out of `count` with `top` as first row (visible 0 counts as 1);
// at least 3 pixels high.
ScrollThumb scroll_thumb(const render::Rect& t, std::size_t top, std::size_t visible, std::size_t count);
void draw_scroll_column(Desktop& desktop, render::Point at, const ScrollColumn& column, std::size_t top,
                        std::size_t visible, std::size_t count, bool held);
// The arrows' boxes (kind 2, hover style 2), in front of a closing end entry.
void add_scroll_column_hits(HitTable& table, const ScrollColumn& column, std::uint16_t up_id, std::uint16_t down_id);

// Dragging the thumb and paging by holding the left button in the track; call `follow` once a
// frame. An owner that closes its list resets it to a default-constructed value.
class ScrollTrackDrag {
 public:
  static constexpr std::int32_t kRepeatDelay = 20;
  static constexpr std::int32_t kRepeatEvery = 4;
  enum class Mode : std::uint8_t { none = 0, thumb = 1, page = 2 };

  // The new first row, only when it differs from `top`.
  std::optional<std::size_t> follow(const InputRouter& input, render::Point origin, const ScrollColumn& column,
                                    std::size_t top, std::size_t visible, std::size_t count);
  // Redraws the thumb when its held look changed since it was last shown.
  void refresh(Desktop& desktop, render::Point origin, const ScrollColumn& column, std::size_t top,
               std::size_t visible, std::size_t count);
  bool thumb_held() const { return mode_ == Mode::thumb; }
  bool take_held_change() {
    const bool changed = thumb_held() != shown_held_;
    shown_held_ = thumb_held();
    return changed;
  }
  Mode mode() const { return mode_; }

 private:
  Mode mode_ = Mode::none;
  std::int32_t grab_ = 0;
  std::int32_t held_ = 0;
  bool shown_held_ = false;
};

namespace system_menu {
inline constexpr std::size_t list_rows = 10;
inline constexpr std::size_t list_min_rows = 4;
}  // namespace system_menu

inline constexpr std::int32_t kListRowHeight = 19;
inline constexpr std::uint16_t kListFirstRowId = 1001;
inline constexpr std::uint16_t kListScrollUpId = 1100;
inline constexpr std::uint16_t kListScrollDownId = 1101;

// How many rows a list window of `entries` entries shows: the window table's 10, fewer for a
// short list with `shrink`, more (up to `max_rows` and 30) while the window stays above `bottom`.
std::size_t list_window_rows(std::size_t entries, std::size_t max_rows, std::int32_t window_y,
                             std::int32_t window_height, std::int32_t bottom, bool shrink);
// A copy of a list window with `rows` row boxes and `extra_width` more pixels; a window without
// row records to drop or repeat comes back unchanged (logged).
formats::FmtWindow grown_list_window(const formats::FmtWindow& window, std::size_t rows, std::int32_t extra_width);
// Clears the row boxes 1001.. and draws the texts of `rows` (from the first shown entry): with
// the byte 0x0B the parts are aligned to the right edge, else tab-separated fields.
void draw_list_rows(Desktop& desktop, const DrawnWindow& window, render::Point at, std::span<const std::string> rows,
                    std::size_t row_count);
// The drive letter of a list (0: none).
void draw_list_drive(Desktop& desktop, render::Point at, char drive);
// The list window's scroll column for max(rows, 10) rows.
ScrollColumn list_scroll_column(std::size_t rows);
void draw_list_scroll(Desktop& desktop, render::Point at, std::size_t top, std::size_t count, std::size_t rows,
                      bool held);
void add_list_scroll_hits(HitTable& table, std::size_t rows);

}  // namespace vlk::ui
