#pragma once
// What a game script reads of the running game: map cells as a map view shows them on the
// canvas, canvas pixels as the window shows them, and the "expect" and "query" steps. Every
// operation returns the step's failure text, empty on success, and never changes the game.
#include <cstdint>
#include <optional>
#include <string>

#include <vlk/app/game_app.hpp>
#include <vlk/render/framebuffer.hpp>

#include "game_script/script_fields.hpp"

namespace vlk::app::game_script {

// The canvas pixel at the centre of map cell (x, y) as map view `view` draws it: flat at `level`
// when given, else at the cell's corner heights. A pixel outside the view's rectangle fails
// unless `visible` is given, which then tells whether the pixel lies inside.
std::string cell_to_canvas(const GameApp& app, std::int64_t x, std::int64_t y, std::optional<std::int64_t> level,
                           std::int64_t view, render::Point& pixel, bool* visible);

// A point in window pixels.
struct WindowPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const WindowPoint&) const = default;
};

// The window point at the middle of a canvas pixel's area as the mapping presents the canvas.
std::string to_window(const PointerMapping& mapping, render::Point pixel, WindowPoint& out);

// The "expect" step: reads all its fields, then checks them in a fixed order; the first
// difference is the failure text. `marked_cash` is the cash of the last "mark" step.
std::string run_expect(Fields& f, const GameApp& app, std::optional<std::int64_t> marked_cash);
// The "query" step: logs the facts asked for in the module "game_script" at info level.
std::string run_query(Fields& f, const GameApp& app);

inline constexpr std::string_view kNoGameText = "no game is running";

}  // namespace vlk::app::game_script
