// The DOS game's BMP export: window 29 of the window table shows the proposed name and offers
// rename (1000), write (1001) and leave (1002); windows 59 and 92 are the error banners that any
// input closes. The picture is an 8-bit paletted BMP, written bottom-up.
#include <vlk/app/windows/bmp_export.hpp>

#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/map_preview.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/stubs.hpp>
#include <vlk/app/windows/system_services.hpp>
#include <vlk/app/windows/text_input.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app {
namespace {

// Exports a picture of the game as a BMP file and shows the windows around that. A caller leaves a
// request in a single pending slot, the factory moves it into a new ExportWindow, and that window
// calls the request's write callback with the current name. Text input and the failure banner open
// on top of it, and on_resume decides afterwards whether it stays. encode_bmp and write_bmp form
// the separate file half: they turn a framebuffer rectangle and a palette into bytes and then into
// a file.
constexpr std::uint32_t kExportWindow = 29;
constexpr std::uint16_t kRename = 1000;
constexpr std::uint16_t kWrite = 1001;
constexpr std::uint16_t kLeave = 1002;
constexpr render::Size kExportSize{153, 80};
constexpr render::Point kExportFallback{244, 200};
constexpr render::Size kTextInputSize{240, 136};
constexpr render::Point kTextInputFallback{200, 172};
constexpr render::Point kNameAt{64, 13};
constexpr std::uint64_t kStemInput = 8;
constexpr std::uint8_t kTextColour = 187;
constexpr std::size_t kLogLimit = 64;
// Everything before the pixels: 14 bytes of file header, 40 of info header and 256 palette entries
// of 4 bytes, 14 + 40 + 1024 = 1078. It is also written as the pixel offset, so it holds only
// while the palette has 256 colours.
constexpr std::uint32_t kHeaderBytes = 1078;

std::optional<BmpExportRequest>& pending() {
  static std::optional<BmpExportRequest> request;
  return request;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The top six bits of a component followed by binary 10, as the DOS game widened its colours.
std::uint8_t bmp_component(std::uint8_t c) { return static_cast<std::uint8_t>((c & 252) + 2); }

class ExportWindow : public GameWindow {
 public:
  // request_ must stay declared before name_: members are initialised in declaration order, and
  // name_ copies from the stored request because the parameter has already been moved from.
  explicit ExportWindow(BmpExportRequest request) : request_(std::move(request)), name_(request_.name) {}

  Step open(WindowContext& ctx) override {
    if (request_.at) {
      at_ = *request_.at;
    } else if (SystemServices* sys = ctx.system()) {
      at_ = sys->menu_window_position(0, kExportSize);
    } else {
      at_ = kExportFallback;
    }
    set_hit_offset(at_);
    draw_fmt(ctx, kExportWindow, at_, 0);
    draw_name(ctx);
    return Step::keep;
  }

  Step on_event(WindowContext& ctx, std::uint16_t code) override {
    switch (code) {
      case kRename: {
        TextInputRequest input;
        if (request_.at) {
          // Right under the export window, which is 80 pixels high: a window at (200, 100) puts
          // the input at (112, 180).
          input.at = {at_.x - 88, at_.y + 80};
        } else if (SystemServices* sys = ctx.system()) {
          input.at = sys->menu_window_position(0, kTextInputSize);
        } else {
          input.at = kTextInputFallback;
        }
        input.text = name_;
        input.max_length = kStemInput;
        // The callback holds a pointer to this window, so the window must outlive the text input.
        // It only records the new name; the drawing waits for refresh in on_resume.
        input.on_accept = [this](const std::string& text) {
          name_ = text;
          renamed_ = true;
        };
        request_text_input(std::move(input));
        ctx.open_window("text_input");
        return Step::keep;
      }
      case kWrite: {
        VLK_LOG_INFO("app", "BMP export to '{}.BMP'", log::untrusted(name_, kLogLimit));
        // A request without a write callback takes the same path as a failed write.
        if (request_.write && request_.write(name_)) {
          // Set only to get past the early return in refresh; the name itself has not changed
          // here.
          renamed_ = true;
          refresh(ctx);
          return Step::keep;
        }
        VLK_LOG_WARN("app", "BMP export to '{}.BMP' failed", log::untrusted(name_, kLogLimit));
        // If the banner opens, this window stays beneath it and on_resume closes it later. If it
        // does not open, there is nothing to wait for and the window closes at once.
        failed_ = ctx.open_window("bmp_write_error");
        return failed_ ? Step::keep : Step::close;
      }
      case kLeave: return Step::close;
      default: return Step::keep;
    }
  }

  Step on_resume(WindowContext& ctx) override {
    // Reached after the text input as well as after the error banner; failed_ tells the two apart.
    refresh(ctx);
    return failed_ ? Step::close : Step::keep;
  }

 private:
  void draw_name(WindowContext& ctx) {
    ui::Desktop& desktop = ctx.desktop();
    if (const formats::BitmapFont* font = desktop.resources().fonts.asc16l) {
      ui::draw_text16(desktop.canvas(), *font, name_, at_.x + kNameAt.x, at_.y + kNameAt.y, kTextColour, false);
    }
  }

  void refresh(WindowContext& ctx) {
    // A cancelled text input leaves renamed_ false, so nothing is drawn again.
    if (!renamed_) return;
    renamed_ = false;
    ui::Desktop& desktop = ctx.desktop();
    const ui::CursorPause pause(desktop);
    desktop.hover().clear(desktop.canvas());
    // A copy, so setting the satellite stage leaves the desktop's defaults as they were. The
    // window is redrawn before the name so that a shorter name does not leave letters of a longer
    // one behind.
    ui::FmtDrawOptions options = desktop.window_defaults;
    options.satellite_stage = ctx.satellite_stage();
    (void)desktop.fmt().draw(desktop.canvas(), kExportWindow, at_.x, at_.y, options);
    draw_name(ctx);
  }

  BmpExportRequest request_;
  std::string name_;
  bool renamed_ = false;
  bool failed_ = false;
  render::Point at_{};
};

// A banner of the window table that any input closes.
class ErrorBanner : public GameWindow {
 public:
  ErrorBanner(std::uint32_t id, render::Size size) : id_(id), size_(size) {}

  Step open(WindowContext& ctx) override {
    SystemServices* sys = ctx.system();
    const render::Point at = sys != nullptr ? sys->menu_window_position(0, size_) : render::Point{0, 220};
    set_hit_offset(at);
    draw_fmt(ctx, id_, at, 0);
    // The hit table spans the whole screen, so a click outside the banner counts as input too.
    add_hit_table(sysui::whole_screen(ctx));
    return Step::keep;
  }

  CloseRule close_rule() const override { return CloseRule::any_event; }

 private:
  std::uint32_t id_;
  render::Size size_;
};

}  // namespace

// There is one slot: a second request replaces one that no window has taken yet.
void request_bmp_export(BmpExportRequest request) { pending() = std::move(request); }

// Replaces dots, slashes and blanks one for one, then cuts to 9 bytes: "CITY.MAP 01" becomes
// "CITY@MAP@01" and then "CITY@MAP@".
std::string bmp_file_stem(std::string name) {
  for (char& c : name) {
    if (c == '.' || c == '/' || c == ' ') c = '@';
  }
  if (name.size() > 9) name.resize(9);
  return name;
}

std::vector<std::uint8_t> encode_bmp(const render::Framebuffer8& fb, const render::Rect& rect,
                                     const formats::Palette& palette) {
  // A negative width or height counts as 0, and the result is then just the 1078 header bytes.
  const std::uint32_t w = rect.w > 0 ? static_cast<std::uint32_t>(rect.w) : 0;
  const std::uint32_t h = rect.h > 0 ? static_cast<std::uint32_t>(rect.h) : 0;
  // BMP rows are padded to a multiple of 4 bytes: a width of 153 gives a stride of 156.
  const std::uint32_t stride = (w + 3) / 4 * 4;
  const std::uint32_t pixel_bytes = stride * h;
  std::vector<std::uint8_t> out;
  out.reserve(kHeaderBytes + pixel_bytes);
  out.push_back('B');
  out.push_back('M');
  put32(out, kHeaderBytes + pixel_bytes);
  put32(out, 0);
  put32(out, kHeaderBytes);
  put32(out, 40);
  put32(out, w);
  put32(out, h);
  put16(out, 1);
  put16(out, 8);
  put32(out, 0);
  put32(out, pixel_bytes);
  // Both resolutions and both colour counts; a count of 0 stands for the full 256 colours at 8
  // bits.
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (const formats::Rgb& c : palette.colors) {
    // BMP palette entries run blue, green, red, then a zero byte. Widening turns 0 into 2 and 255
    // into 254.
    out.push_back(bmp_component(c.b));
    out.push_back(bmp_component(c.g));
    out.push_back(bmp_component(c.r));
    out.push_back(0);
  }
  const render::Rect inside{0, 0, fb.width(), fb.height()};
  for (std::uint32_t r = 0; r < h; ++r) {
    // The last row comes first. 64-bit arithmetic keeps a negative rect.y from wrapping against
    // the unsigned h: with rect.y -5 and h 10, y runs from 4 down to -5.
    const std::int64_t y = std::int64_t{rect.y} + h - 1 - r;
    for (std::uint32_t c = 0; c < w; ++c) {
      const std::int64_t x = std::int64_t{rect.x} + c;
      // Pixels outside the framebuffer become colour 0, so the picture keeps the requested size.
      const bool in = x >= 0 && y >= 0 && x < inside.w && y < inside.h;
      out.push_back(in ? fb.at({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}) : 0);
    }
    out.insert(out.end(), stride - w, 0);
  }
  return out;
}

bool write_bmp(const std::filesystem::path& path, const render::Framebuffer8& fb, const render::Rect& rect,
               const formats::Palette& palette) {
  const std::vector<std::uint8_t> bytes = encode_bmp(fb, rect, palette);
  try {
    // A bare file name has no parent path, and then there is no folder to make.
    if (path.has_parent_path()) files::make_folders(path.parent_path());
    // Through a temporary file: a failed write leaves an earlier picture of that name whole.
    files::write_file(path, bytes, files::Links::follow);
  } catch (const files::FileError& e) {
    VLK_LOG_WARN("app", "BMP export: cannot write {} ({} bytes, {}x{} at ({}, {})): {}", log::path_str(path),
                 bytes.size(), rect.w, rect.h, rect.x, rect.y, e.reason());
    return false;
  }
  VLK_LOG_INFO("app", "BMP export: {} written, {}x{} at ({}, {})", log::path_str(path), rect.w, rect.h, rect.x, rect.y);
  return true;
}

namespace factory {

void reset_bmp_export_request() { pending().reset(); }

std::unique_ptr<GameWindow> bmp_export(const WindowEntry& row) {
  if (row.fmt_id == 59) return std::make_unique<ErrorBanner>(59, render::Size{520, 40});
  if (row.fmt_id == 92) return std::make_unique<ErrorBanner>(92, render::Size{432, 40});
  std::optional<BmpExportRequest>& slot = pending();
  if (!slot) {
    VLK_LOG_WARN("app", "window '{}' opened without a request_bmp_export(); nothing to write", row.name);
    return make_silent_window(row);
  }
  // Moving out of the optional leaves it engaged, so the reset is what empties the slot. Without
  // it the next opening would find a used-up request instead of taking the warning path.
  auto window = std::make_unique<ExportWindow>(std::move(*slot));
  slot.reset();
  return window;
}

}  // namespace factory

}  // namespace vlk::app
