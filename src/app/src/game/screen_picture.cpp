// The screen picture of the panels' picture button: which window's button was pressed, the
// snapshot of the canvas with its palette, the request handed to the export window (which asks
// for the name) and the writer that finally writes a BMP, PNG or JPG into the export folder; the
// label on the picture buttons (the file format, or the progress of a whole-map picture) and the
// right click that cycles the picture mode.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <vlk/app/screen_picture.hpp>
#include <vlk/app/windows/bmp_export.hpp>
#include <vlk/content/image_export.hpp>
#include <vlk/core/log.hpp>
#include <vlk/ui/canvas.hpp>

namespace vlk::app {

namespace {

// The picture button of a panel, relative to the panel's column, and its rows (inclusive).
constexpr std::int32_t kButtonLeft = 6;
constexpr std::int32_t kButtonRight = 40;
constexpr std::int32_t kButtonTop = 329;
constexpr std::int32_t kButtonBottom = 343;
// The label box, and the row whose colour is the box's ground.
constexpr std::int32_t kLabelLeft = 9;
constexpr std::int32_t kLabelRight = 39;
constexpr std::int32_t kLabelTop = 332;
constexpr std::int32_t kLabelBottom = 340;
constexpr std::int32_t kLabelGroundRow = 336;
constexpr std::int32_t kLabelTextRow = 333;
constexpr std::int32_t kLabelSpan = 29;
constexpr std::uint8_t kLabelColour = 187;
// The little "C" after the format of the game's own BMP export: four rows of three pixels.
constexpr const char* kClassicMark[] = {".XX", "X..", "X..", ".XX"};

// The stem given when the typed name leaves none: never a file called only by its extension.
constexpr const char* kDefaultStem = "T6";

std::string_view extension(content::ImageFormat format) {
  switch (format) {
    case content::ImageFormat::png: return "PNG";
    case content::ImageFormat::jpg: return "JPG";
    default: return "BMP";
  }
}

}  // namespace

bool write_screen_picture(const std::filesystem::path& folder, const std::string& typed,
                          const render::Framebuffer8& snapshot, const formats::Palette& palette,
                          content::ImageFormat format) {
  std::string stem = bmp_file_stem(typed);
  if (stem.empty()) stem = kDefaultStem;
  const std::filesystem::path file = folder / (stem + "." + std::string(extension(format)));
  if (format == content::ImageFormat::bmp) {
    return write_bmp(file, snapshot, {0, 0, snapshot.width(), snapshot.height()}, palette);
  }
  render::Rgba32Image rgba;
  render::to_rgba32(snapshot, palette, rgba);
  const bool ok = content::write_picture(file, format, static_cast<std::uint32_t>(rgba.size.w),
                                         static_cast<std::uint32_t>(rgba.size.h), rgba.bytes);
  if (ok) {
    VLK_LOG_INFO("app", "screen picture: {} written, {}x{}", log::path_str(file), rgba.size.w, rgba.size.h);
  } else {
    VLK_LOG_WARN("app", "screen picture: cannot write {}", log::path_str(file));
  }
  return ok;
}

int GameApp::bmp_window() const {
  if (!desk_ || classic() || !dual_) return 0;
  const render::Point p = desk_->input().position();
  const int last = triple_ ? 2 : 1;
  for (int window = 1; window <= last; ++window) {
    const PanelGeometry g = panel_geometry(window);
    if (p.x >= g.x_sat && p.x < window_right_edge(window) && p.y > 15 && p.y < canvas_.height()) return window;
  }
  return 0;
}

void GameApp::export_screen_bmp(int window) {
  if (!desk_) return;
  const PanelGeometry g = panel_geometry(window);

  // The snapshot leaves out the pointer, the satellite hover and the highlight under the pointer.
  std::shared_ptr<const render::Framebuffer8> snapshot;
  {
    const ui::CursorPause pause(*desk_);
    clear_satellite_hover();
    const bool highlight = desk_->hover().suspend(desk_->canvas());
    snapshot = std::make_shared<const render::Framebuffer8>(canvas_);
    desk_->hover().resume(desk_->canvas(), highlight);
  }

  formats::Palette colours;
  if (const formats::Palette* screen = resolved_palette()) {
    colours = *screen;
  } else {
    const PaletteChoice choice = palette();
    VLK_LOG_WARN("app", "BMP export: no screen palette {} bank {}, the file gets a grey ramp", choice.file,
                 choice.bank);
    colours = formats::greyscale_palette();
  }

  std::filesystem::path folder = window_context().export_dir();
  const render::Point at{std::max(0, g.column - 152), 232};
  VLK_LOG_DEBUG("app", "BMP button: window 29 at ({}, {}), picture {}x{}", at.x, at.y, snapshot->width(),
                snapshot->height());
  const content::ImageFormat format = classic() ? content::ImageFormat::bmp : settings_.extras.picture_format;

  BmpExportRequest request;
  request.name = kDefaultStem;
  request.at = at;
  request.write = [snapshot, colours, folder = std::move(folder), format](const std::string& typed) {
    return write_screen_picture(folder, typed, *snapshot, colours, format);
  };
  request_bmp_export(std::move(request));
  window_context().open_window("bmp_export");
}

bool GameApp::right_click_on_picture_button() {
  if (classic() || !desk_) return false;
  ui::InputRouter& in = desk_->input();
  if (!in.right_pressed_pending() || in.left_down()) return false;
  const render::Point p = in.position();
  for (int window = 0; window < map_views(); ++window) {
    const std::int32_t column = panel_geometry(window).column;
    if (p.x >= column + kButtonLeft && p.x <= column + kButtonRight && p.y >= kButtonTop && p.y <= kButtonBottom) {
      in.consume_right_click();
      in.mouse_button(ui::Button::right, false);
      return true;
    }
  }
  return false;
}

void GameApp::cycle_picture_mode() {
  const PictureMode mode = picture_mode(settings_.extras);
  const auto next = static_cast<PictureMode>((static_cast<int>(mode) + 1) % 4);
  set_picture_mode(settings_.extras, next);
  VLK_LOG_INFO("app", "picture button: right click, mode {}", static_cast<int>(next));
  settings_changed();
}

void GameApp::draw_picture_label(bool force, int only) {
  if (!desk_ || !on_map() || classic()) return;
  const int shown = picture_job_ ? picture_job_->percent() : -1;
  if (shown == picture_percent_ && !force) return;
  picture_percent_ = shown;
  const formats::BitmapFont* font = desk_->resources().fonts.asc08l;
  if (font == nullptr) return;

  std::string label;
  std::int32_t width = 27;
  if (shown < 0) {
    label = std::string(extension(settings_.extras.picture_format));
  } else {
    label = std::to_string(shown) + "%";
    width = static_cast<std::int32_t>(label.size()) * 9;
  }
  const std::string small = to_small_text(label);
  const bool mark = shown < 0 && picture_mode(settings_.extras) == PictureMode::classic_bmp;

  const ui::CursorPause pause(*desk_);
  ui::Canvas& canvas = desk_->canvas();
  for (int window = 0; window < map_views(); ++window) {
    if (only != -1 && window != only) continue;
    const std::int32_t column = panel_geometry(window).column;
    const std::int32_t c = column + kLabelLeft;
    if (c < 0 || c >= canvas_.width() || kLabelBottom >= canvas_.height()) continue;
    const std::uint8_t ground = canvas_.at({c, kLabelGroundRow});
    canvas.box(c, kLabelTop, column + kLabelRight, kLabelBottom, ground);
    const std::int32_t x = c + (kLabelSpan - width) / 2;
    ui::draw_text8(canvas, *font, small, x, kLabelTextRow, kLabelColour, false);
    if (!mark) continue;
    for (std::int32_t row = 0; row < 4; ++row) {
      for (std::int32_t col = 0; col < 3; ++col) {
        if (kClassicMark[row][col] == 'X') canvas.pixel(x + width + col, kLabelGroundRow + row, kLabelColour);
      }
    }
  }
}

}  // namespace vlk::app
