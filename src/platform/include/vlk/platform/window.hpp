#pragma once
// The program's one window: an SDL window with a 2D renderer, optionally a Dear ImGui layer, the
// program's own event types, and presentation of the RGBA canvas with backdrop and pointer.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <vlk/platform/frame_pacer.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/presentation.hpp>

namespace vlk::render {
class Backdrop;
}  // namespace vlk::render

namespace vlk::platform {

// Presents drawn whole after the window's pixel size changed, even of a frame the window shows
// already. What the system shows of the first presents after a resize can lag behind it: through
// OpenGL (the opengl renderer, and the OpenGL texture that SDL puts behind the software
// renderer's window surface on X) the first shows at the old size and the next may still stand at
// an offset, OpenGL counting rows from the bottom; with Mesa's software OpenGL on an X server the
// third present after the resize of a new window was the first shown right. A frame that changes
// nothing would leave such a picture standing until something changed (an input), so the first
// presents after a resize are drawn whole, with one to spare.
inline constexpr int kWholePresentsAfterResize = 4;

using Scancode = std::uint32_t;
using Keycode = std::uint32_t;

// A request to end: the window's close button (`close_button`), or the system asking the program
// to quit (a signal such as SIGTERM, a log-out).
struct QuitEvent {
  bool close_button = false;
};

// mods: 1 shift, 2 control, 4 alt, 8 GUI key (either side).
struct KeyEvent {
  bool down = false;
  bool repeat = false;
  Scancode scancode = 0;
  Keycode keycode = 0;
  std::uint16_t mods = 0;
};

struct TextInputEvent {
  std::string text;
};

// Positions and motion in window pixels.
struct MouseMotionEvent {
  float x = 0;
  float y = 0;
  float dx = 0;
  float dy = 0;
};

enum class MouseButton : std::uint8_t { left = 1, middle = 2, right = 3, x1 = 4, x2 = 5 };

struct MouseButtonEvent {
  bool down = false;
  MouseButton button = MouseButton::left;
  std::uint8_t clicks = 0;
  float x = 0;
  float y = 0;
};

// dx, dy in wheel steps (already un-flipped); x, y the pointer in window pixels.
struct MouseWheelEvent {
  float dx = 0;
  float dy = 0;
  float x = 0;
  float y = 0;
};

struct WindowEvent {
  enum class Kind : std::uint8_t {
    resized = 0,
    focus_gained = 1,
    focus_lost = 2,
    minimized = 3,
    restored = 4,
    mouse_entered = 5,
    mouse_left = 6,
  };
  Kind kind = Kind::resized;
  std::int32_t w = 0;  // the new pixel size for `resized`, else 0
  std::int32_t h = 0;
};

using Event = std::variant<QuitEvent, KeyEvent, TextInputEvent, MouseMotionEvent, MouseButtonEvent, MouseWheelEvent,
                           WindowEvent>;

struct WindowOptions {
  std::string title;
  render::Size size{};  // points; a side below 1 chooses the size automatically
  bool resizable = true;
  bool fullscreen = false;
  bool vsync = true;
  bool imgui = false;
  render::Rgba32Image icon;  // no bytes: no icon
};

struct RendererInfo {
  std::string name;
  std::int32_t max_texture_size = 0;  // 0: SDL names no limit
  bool vsync = false;
};

// A display mode as SDL lists it: size in points and pixel density.
struct DisplayModeSize {
  std::int32_t w = 0;
  std::int32_t h = 0;
  float pixel_density = 1.0F;
};

// The largest whole multiple of 640x480 within 90 % of the usable display area (at least
// 640x480; 640x480 without usable bounds).
render::Size automatic_window_size(std::optional<render::Size> usable);
// Pixel sizes of the modes (density at least 1), without duplicates or empty sizes, widest first
// and for equal widths tallest first.
std::vector<render::Size> fullscreen_mode_sizes(std::span<const DisplayModeSize> modes);

// Needs a live Platform, and must be destroyed before it. Main thread only.
class Window {
 public:
  explicit Window(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  Window(Window&&) = delete;
  Window& operator=(Window&&) = delete;

  // The next pending event, never blocking; events the program has no type for are skipped.
  std::optional<Event> poll_event();

  render::Size pixel_size() const;
  render::Size size() const;
  float pixel_density() const;
  float display_scale() const;
  int display_height_px() const;
  render::Size usable_display_size() const;
  std::vector<render::Size> fullscreen_modes() const;

  bool set_relative_mouse(bool on);
  bool relative_mouse() const;
  bool set_mouse_grab(bool on);
  void set_system_cursor_visible(bool visible);

  // Asks for fullscreen or a window; some window systems carry it out later or not at all (an X
  // server without a window manager keeps the window as it is).
  void set_fullscreen(bool on);
  // Whether the window is fullscreen now, as the window system reports it.
  bool fullscreen() const;
  // Waits a short while until the window system has carried out the window's pending changes;
  // false when they were still pending at the end.
  bool sync();
  bool set_fullscreen_mode(render::Size pixels);
  void set_pixel_size(render::Size pixels);
  void set_title(std::string_view title);
  void set_text_input(bool on);
  bool set_vsync(bool on);
  const RendererInfo& renderer_info() const;
  void* native_handle() const;

  void begin_ui_frame();
  bool ui_wants_mouse() const;
  bool ui_wants_keyboard() const;
  void set_ui_scale(float scale);
  float ui_scale() const;

  // Draws and shows one frame: backdrop or black, the canvas into p.dest, the pointer overlay,
  // the ImGui layer. With a dirty list (canvas pixels) only those parts are uploaded when the
  // texture already holds this image (more than kMaxCanvasParts as the one rectangle around
  // them); with an empty one and nothing else changed the window is left as it is, and with
  // vsync on the present still waits for the display's refresh. Throws PlatformError when the
  // canvas's byte count does not match its size (also for a canvas already shown) or its texture
  // cannot be made or filled.
  void present(const render::Rgba32Image& canvas, const render::Presentation& p,
               const std::vector<render::Rect>* dirty = nullptr);
  // False when the last present left the window as it was: the same canvas, already in its
  // texture and with no dirty part, at the same place, with the same bars, pointer overlay and
  // ImGui layer, and no frame to grab (on the software renderer, whose window keeps its picture,
  // a frame to grab is read from that picture). Resizes, exposures and device resets draw again,
  // a resize for the next kWholePresentsAfterResize presents.
  bool last_present_drawn() const;
  // The presents held to the display's refresh so far: with vsync on, every present, by the
  // system's vsync or by the window's own wait; without vsync none.
  std::uint64_t refresh_waits() const;
  // Canvas pixels that the last present wrote into its texture: all of them for a whole upload,
  // the dirty parts' otherwise, none when the canvas was unchanged.
  std::uint64_t last_upload_pixels() const;
  // Window pixels of the canvas that the last present drew: p.dest's for a whole picture; on the
  // software renderer, whose window keeps its picture, only the changed parts' when nothing but
  // canvas parts changed since the last drawn present; none when it drew nothing.
  std::uint64_t last_drawn_pixels() const;
  // The edge fill painted in the bars (black when it was made for another window size or canvas
  // place); painted again only when the generation changes, so change it whenever the pixels or
  // the canvas placement change. The backdrop must outlive its use; null releases the textures.
  void set_backdrop(const render::Backdrop* backdrop, std::uint64_t generation);
  // A sprite in window pixels drawn with its top-left corner at `pos`; null removes it.
  void set_pointer_overlay(const render::Rgba32Image* sprite, std::uint64_t generation, render::Point pos);
  // The next present calls `callback` once with exactly the frame it shows; replaces any
  // callback still pending.
  void grab_next_frame(std::function<void(const render::Rgba32Image&)> callback);
  // The clock and the sleep of the refresh waits with vsync on: of every present where the
  // system has no vsync, and of every present that draws nothing. SDL's clock and a plain sleep
  // unless a test passes its own.
  void set_refresh_clock(PacerClock clock);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vlk::platform
