#pragma once
// Draws the game's windows from the window table T6.FMT: frame, buttons, titles, texts, lines,
// picture strips, and the window's hit table with the event codes of its buttons.

#include <cstdint>
#include <optional>
#include <utility>

#include <vlk/formats/font.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::ui {

class TilePictures;

// The fonts windows are drawn with; any may be missing.
struct FmtFonts {
  const formats::BitmapFont* asc16l = nullptr;
  const formats::BitmapFont* asc16s = nullptr;
  const formats::BitmapFont* asc08l = nullptr;
  const formats::BitmapFont* asc08s = nullptr;
};

struct FmtDrawOptions {
  std::int32_t satellite_stage = 3;  // the top-right corner dot only above 1
  std::optional<ClipRect> bar_clip;  // windows 70 to 72
  std::optional<std::pair<std::int32_t, std::int32_t>> bar_text_clip;
  std::int32_t hit_base = 0;         // the first hit box reports 1000 + hit_base
  std::optional<render::Point> hit_origin;  // hit boxes relative to it, else to the window
};

struct DrawnWindow {
  std::uint32_t id = 0;
  render::Rect rect{};
  HitTable hits;  // always ended by a kind-0 entry
  std::size_t skipped_records = 0;
};

// Palette indices of the window look.
inline constexpr std::uint8_t kFrameColour = 187;
inline constexpr std::uint8_t kFillColour = 15;
inline constexpr std::uint8_t kDotColour = 144;
inline constexpr std::uint8_t kButtonColour = 11;
inline constexpr std::uint8_t kTitleColour = 191;
inline constexpr std::uint8_t kTextColour = 187;

class FmtRenderer {
 public:
  // The table, fonts and tile pictures are not owned and must outlive the renderer.
  FmtRenderer(const formats::T6Fmt& fmt, FmtFonts fonts, TilePictures* pictures)
      : fmt_(&fmt), fonts_(fonts), pictures_(pictures) {}

  // Draws window `number` of the table at (x, y); an unknown number throws the table's
  // FormatError.
  DrawnWindow draw(Canvas& canvas, std::size_t number, std::int32_t x, std::int32_t y,
                   const FmtDrawOptions& options) const;
  // Draws a window record that is not in the table (built at run time) as window `number`.
  // The record is the tile pictures' cache key, so it must stay where it is while cached.
  DrawnWindow draw_window(Canvas& canvas, const formats::FmtWindow& window, std::size_t number, std::int32_t x,
                          std::int32_t y, const FmtDrawOptions& options) const;

  const formats::T6Fmt& fmt() const { return *fmt_; }
  const FmtFonts& fonts() const { return fonts_; }

  static std::uint8_t map_line_colour(std::int32_t code);
  // The x offset that centres `length` 8-pixel characters in `width` pixels, in 16-bit
  // arithmetic: a text wider than its field lands far right, where the text clip hides it.
  static std::uint16_t centred_text_offset(std::int32_t width, std::size_t length);

 private:
  const formats::T6Fmt* fmt_;
  FmtFonts fonts_;
  TilePictures* pictures_;
};

}  // namespace vlk::ui
