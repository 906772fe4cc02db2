#pragma once
// The map-window options of the DOS game's map screen share one unit: the zoom, turn and level
// windows, the fast-forward banner and the CODES window (all made by
// `factory::map_window_options`). This header gives what the game application and the tests
// reach of it: the level peek, the level column the peek and the level window draw, the
// placement beside a map window's panel, and the I.D. and result code of the CODES window.
#include <cstdint>
#include <string>

#include <vlk/app/windows/game_window.hpp>
#include <vlk/formats/font.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/ui/canvas.hpp>

namespace vlk::app {

// The level column of the level window without a window of its own: the game application shows
// it while the player changes a map window's level with Alt and the wheel, and hides it after.
class LevelPeek final : public GameWindow {
 public:
  Step open(WindowContext& ctx) override;
  bool modal() const override { return false; }

  // Draws window 22 and the column at the peek's corner; no hit table.
  void draw(WindowContext& ctx);
  // Shows `level` (clamped to 0..15) on the column.
  void set_level(WindowContext& ctx, int level);
  // Takes the peek off the screen.
  void lift(WindowContext& ctx);
  // Draws the peek again after the map view was redrawn under it.
  void refresh(WindowContext& ctx);

  render::Point at() const { return at_; }
  int level() const { return level_; }

 private:
  render::Point at_{};
  int level_ = 0;
};

// The x of a window `width` wide beside the panel of the context's map window: the panel's right
// edge minus 48 minus the width, never below 0.
std::int32_t panel_window_x(WindowContext& ctx, std::int32_t width);
// Two characters: "-3", "-2", "-1" for levels 0..2, "00" to "12" for levels 3..15.
std::string level_label(int level);
// In the rectangle (corners included, cut to the frame buffer) every pixel `from` becomes `to`.
void replace_colour(ui::Canvas& canvas, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    std::uint8_t from, std::uint8_t to);
// The level column with its 16 rows, labels and mark lines at column corner (cx, cy).
void draw_level_column(ui::Canvas& canvas, const formats::BitmapFont* small_font, std::int32_t cx, std::int32_t cy);
// Shows `level` on a drawn column: its label at `text` and the column filled from the level down.
void draw_level_indicator(ui::Canvas& canvas, const formats::BitmapFont* font, render::Point text,
                          render::Point column, int level);

// The player's I.D. of the CODES window: the serial's upper half minus its lower half, mod 65536.
int online_id(std::uint32_t drive_serial);
// The eight-digit result code of a game (see the source for its digits).
std::uint32_t end_code(std::uint16_t end_code_word, bool lost, int year, int majorities, std::int64_t net_assets,
                       sim::Currency currency);

}  // namespace vlk::app
