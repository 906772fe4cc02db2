#pragma once
// The game's 16 x 16 mouse pointer drawn by software into the 8-bit frame buffer, and the status
// bar clock with the game's own weekday and month names; both read from its program file.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include <vlk/formats/exe_layout.hpp>
#include <vlk/formats/font.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::ui {

class Canvas;

struct CursorImage {
  static constexpr std::int32_t kSize = 16;
  static constexpr std::int32_t kHotspotOffset = 1;
  std::array<std::uint8_t, 256> mask{};    // 0 pointer pixel, 255 transparent; rows of 16
  std::array<std::uint8_t, 256> colour{};  // palette indices in the same order
  bool operator==(const CursorImage&) const = default;
};

// An hourglass in the pointer's own colours: its outline in the colour of the pointer's edge, the
// glass in the colour inside it (the edge colour again for a pointer without an inside). The
// program shows it while it waits for something the player asked for.
CursorImage hourglass_cursor(const CursorImage& pointer);

// Drawn straight into the frame buffer (no clip, no tags); the hotspot is image pixel (1, 1).
class SoftwareCursor {
 public:
  SoftwareCursor() = default;
  explicit SoftwareCursor(const CursorImage& image) : image_(image) {}

  void show(render::Framebuffer8& fb);
  void hide(render::Framebuffer8& fb);
  void move(render::Framebuffer8& fb, render::Point p);
  void draw(render::Framebuffer8& fb);
  void erase(render::Framebuffer8& fb);
  // Another image at the same place; a shown pointer is drawn again with it.
  void set_image(render::Framebuffer8& fb, const CursorImage& image);

  bool visible() const { return visible_; }
  render::Point position() const { return mouse_; }
  const CursorImage& image() const { return image_; }

 private:
  CursorImage image_{};
  render::Point mouse_{};
  bool visible_ = false;
  std::array<std::uint8_t, 256> saved_{};
};

// The pointer of the program file's build (at the reference place for an unknown build).
// Throws FormatError for a file too short or a mask byte other than 0x00 and 0xFF.
CursorImage read_cursor_from_exe(std::span<const std::uint8_t> exe,
                                 std::span<const formats::KnownExe> known = formats::known_exes());

struct ClockNames {
  std::array<std::string, 7> weekday;  // the game's bytes, 3 characters each
  std::array<std::string, 12> month;   // index month - 1
  bool english_order = false;
};

struct ClockTime {
  std::int32_t weekday = 0;  // 0..6
  std::int32_t day = 1;      // 1..31
  std::int32_t month = 1;    // 1..12
  std::int32_t year = 0;
  std::int32_t hour = 0;     // 0..23
};

// Throws FormatError when a pointer or a table lies outside the file.
ClockNames read_clock_names_from_exe(std::span<const std::uint8_t> exe,
                                     std::span<const formats::KnownExe> known = formats::known_exes());

// Draws the clock in opaque glyph cells (background 12, text 0). `full` draws every item; the
// hourly update draws only what changes. A weekday or month outside its range throws
// std::out_of_range after the items before it.
void draw_status_clock(Canvas& canvas, const formats::BitmapFont& font, const ClockNames& names, const ClockTime& time,
                       bool hour12, bool full, std::int32_t y_origin, std::int32_t x_offset);

}  // namespace vlk::ui
