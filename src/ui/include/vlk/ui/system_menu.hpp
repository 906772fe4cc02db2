#pragma once
// The System menu: one 144 x 192 picture with eight item bands (ids 160 to 167). The program adds
// items of its own and hides some of the eight; this works out the order, the positions and the
// hit table, and composes a menu picture whose extra items look like the picture's own: button
// background from an existing item, labels from letters cut out of the picture's labels, or the
// small 16-pixel font where a letter is missing.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/formats/font.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::ui {

class Canvas;

// An item of the program's own; ids from 168 on (the composition takes every id below 168 for
// one of the picture's items). `before` is the picture's item (160..167) it goes in front of.
struct MenuItem {
  std::uint16_t id = 0;
  std::string label;  // game code page
  std::uint16_t before = 0;
  bool operator==(const MenuItem&) const = default;
};

inline constexpr std::uint16_t kMenuFirstItem = 160;
inline constexpr std::uint16_t kMenuLastItem = 167;
inline constexpr std::uint16_t kMenuFirstExtra = 168;
inline constexpr std::uint16_t kMenuCloseCode = 136;
inline constexpr std::int32_t kMenuWidth = 144;
inline constexpr std::int32_t kMenuHeight = 192;

// The labels of the German menu picture, items 160 to 167 in order.
std::span<const std::string_view> german_menu_labels();

// Item ids in menu order; bit j of `hidden` hides item 160 + j.
std::vector<std::uint16_t> system_menu_order(std::span<const MenuItem> extras, std::uint8_t hidden);
// The id's slot in that order, or -1.
std::int32_t system_menu_slot(std::uint16_t id, std::span<const MenuItem> extras, std::uint8_t hidden);
std::int32_t system_menu_height(std::size_t extras, std::uint8_t hidden);
// Where a sub-window of a slot (or of an item by its own number) opens, on a 16-pixel grid.
render::Point system_menu_slot_position(std::int32_t slot, std::int32_t menu_x, std::int32_t menu_y);
render::Point system_menu_subwindow_position(std::uint16_t id, std::int32_t menu_x, std::int32_t menu_y);
// Relative to the menu's corner (kind 2 boxes). Without a game saving, game information and
// pause have no box, and the bottom band (136, closes the menu) is only there with a game.
HitTable system_menu_table(bool has_game, std::span<const MenuItem> extras, std::uint8_t hidden);

// Letters cut out of a menu picture's labels.
class MenuLetters {
 public:
  static constexpr std::int32_t kMaxLabelWidth = 124;

  struct Letter {
    std::int32_t width = 0;
    std::vector<std::int16_t> ink;  // width x rows, a palette index or -1 for background
  };

  MenuLetters() = default;
  // `labels` are the labels of the picture's items in order (empty for an unknown picture).
  MenuLetters(const formats::IndexedImage& picture, std::span<const std::string_view> labels);

  void set_fallback(const formats::BitmapFont* font) { fallback_ = font; }
  std::size_t letter_count() const;
  std::uint8_t text_index() const { return text_index_; }
  std::int32_t rows() const { return rows_; }
  std::int32_t gap() const { return gap_; }
  std::int32_t space() const { return space_; }
  const Letter* letter(char c) const;
  std::int32_t letter_width(char c) const;
  std::int32_t width_with(std::string_view label, std::int32_t gap, std::int32_t space) const;
  // (gap, space): the learned ones, or tighter ones when the label would be too wide.
  std::pair<std::int32_t, std::int32_t> spacing(std::string_view label) const;
  std::int32_t width(std::string_view label) const;
  bool can_write(std::string_view label) const;
  void write(Canvas& canvas, std::string_view label, std::int32_t x, std::int32_t top) const;

 private:
  std::vector<Letter> letters_;  // 256 once a picture was accepted
  std::int32_t rows_ = 0;
  std::int32_t gap_ = 1;
  std::int32_t space_ = 6;
  std::uint8_t text_index_ = 187;
  const formats::BitmapFont* fallback_ = nullptr;
};

// The menu picture with the extra items placed and the hidden ones removed; a copy of the
// picture when nothing changes or the picture is too small.
formats::IndexedImage compose_system_menu(const formats::IndexedImage& picture, std::span<const MenuItem> extras,
                                          const MenuLetters& letters, const formats::BitmapFont* fallback,
                                          std::uint8_t hidden);

}  // namespace vlk::ui
