#pragma once
// The window of one rule page in the look of the DOS game's windows: a title, a scrolling view
// of rule cells in two columns under group headings, a legend that explains the rule under the
// pointer (or the selected or pinned one) and the buttons ALL OFF, ALL ON and OK.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/rules/rule_page.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fmt_renderer.hpp>
#include <vlk/ui/hit.hpp>
#include <vlk/ui/input.hpp>
#include <vlk/ui/list_window.hpp>

namespace vlk::app {

class RuleWindow {
 public:
  enum class Action : std::uint8_t { keep = 0, redraw = 1, close = 2 };

  // The cell of one row in content coordinates.
  struct Item {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    bool heading = false;
    bool operator==(const Item&) const = default;
  };
  // A row's caption bar and value areas in window coordinates, clipped to the view.
  struct RowBoxes {
    render::Rect heading{};
    render::Rect left{};
    render::Rect right{};
  };

  static constexpr std::int32_t kAllOff = 1032;
  static constexpr std::int32_t kOk = 1033;
  static constexpr std::int32_t kAllOn = 1034;
  static constexpr std::int32_t kScrollUp = 1100;
  static constexpr std::int32_t kScrollDown = 1101;
  static constexpr std::int32_t kRowFirst = 2000;

  static constexpr std::int32_t kWidth = 408;
  static constexpr std::int32_t kScrollWidth = 428;
  static constexpr std::int32_t kScrollX = 407;
  static constexpr std::int32_t kMinHeight = 340;
  static constexpr std::int32_t kTitleY = 7;
  static constexpr std::int32_t kTitleRuleY = 25;
  static constexpr std::int32_t kViewY = 29;
  static constexpr std::int32_t kLegendPitch = 10;
  static constexpr std::int32_t kButtonH = 18;
  static constexpr std::int32_t kBottom = 9;
  static constexpr std::int32_t kLeft = 8;
  static constexpr std::int32_t kRight = 399;
  static constexpr std::int32_t kRowW = 392;
  static constexpr std::int32_t kColumnGap = 4;
  static constexpr std::int32_t kColumnW = 194;
  static constexpr std::int32_t kBarH = 13;
  static constexpr std::int32_t kRowH = 37;
  static constexpr std::int32_t kGroupH = 26;
  static constexpr std::int32_t kContentTop = 4;
  static constexpr std::int32_t kSkip = 2;
  static constexpr std::size_t kLegendColumns = 64;
  static constexpr std::uint32_t kWindowId = 0;

  explicit RuleWindow(RulePage& page);

  // Sizes the window for a canvas and keeps the size; `size` only computes it.
  render::Size fit(render::Size canvas);
  render::Size size(render::Size canvas) const;

  // Draws at `at` on the desktop's canvas and returns the hit table (boxes relative to `at`).
  ui::HitTable draw(ui::Desktop& desktop, const ui::FmtDrawOptions& options, render::Point at);
  // Draws all cells into the content buffer.
  void draw_content(ui::Desktop& desktop, const ui::FmtDrawOptions& options);

  Action click(std::int32_t id);
  Action hover(std::int32_t id);
  Action wheel(std::int32_t notches);
  Action track(const ui::InputRouter& input, render::Point origin);
  Action key(std::uint16_t code);

  void pin(int row);
  std::vector<std::string> legend() const;
  std::vector<std::string> describe(int row) const;

  static std::size_t legend_capacity(RuleMode mode, bool read_only);
  static std::size_t legend_capacity();

  RowBoxes row_boxes(int row) const;
  render::Rect button_box(std::int32_t id) const;
  int row_of(std::int32_t id) const;

  void layout();
  std::int32_t max_offset() const;
  void scroll_to(std::int32_t offset);
  void scroll_stops(int count);
  void show_row(int row);
  std::int32_t chrome() const;

  std::int32_t offset() const { return offset_; }
  int hovered() const { return hovered_; }
  int pinned() const { return pinned_; }
  int selected() const { return selected_; }
  bool scrolls() const { return scrolls_; }
  const std::vector<RuleRow>& rows() const { return rows_; }
  const std::vector<Item>& items() const { return items_; }
  std::int32_t content_height() const { return content_h_; }
  std::int32_t view_height() const { return view_h_; }
  std::size_t legend_lines() const { return legend_lines_; }
  void set_palette(const formats::Palette* palette) { palette_ = palette; }

 private:
  bool describable(int row) const;
  std::int32_t clamp_offset(std::int32_t offset) const;

  RulePage* page_;
  std::size_t legend_lines_;
  std::vector<RuleRow> rows_;
  std::vector<Item> items_;
  std::int32_t content_h_ = 0;
  render::Size size_{};
  std::int32_t view_h_ = 0;
  bool scrolls_ = false;
  ui::ScrollColumn column_{};
  ui::ScrollTrackDrag drag_{};
  std::int32_t offset_ = 0;
  int hovered_ = -1;
  int pinned_ = -1;
  int selected_ = -1;
  render::Framebuffer8 content_{};
  const formats::Palette* palette_ = nullptr;
};

// The legend lines of one rule: its title (with the new-game note), the lock when given, and its
// description's paragraphs wrapped at 64 columns without gaps. Game text for the small font.
std::vector<std::string> describe_option(std::string_view id, std::string_view label, Language language,
                                         std::optional<Text> lock);

namespace sysui {
// Paints the index-th button (records "A", "B", "C", "I", "b", "c" with a width) of a window
// drawn at `at` as chosen: filled 203, caption and the texts on it in 191. An index past the
// last button paints nothing.
void paint_chosen(ui::Canvas& canvas, const ui::FmtFonts& fonts, const formats::FmtWindow& window, render::Point at,
                  std::size_t index);
}  // namespace sysui

}  // namespace vlk::app
